// CEngineControlPanelDevice: the real library behind the control panel's IControlPanelDevice, the
// acquisition engine's bound oscilloscope interfaces.
#pragma once

#include <scope/pane/ControlPanelDevice.h>

// A forward declaration is enough here, because the class holds the engine only by reference.
class CMeasureEngine;

namespace scope {

// Overrides every call of IControlPanelDevice; since that interface's destructor is protected, a
// device is destroyed as this type, never through the interface pointer.
class CEngineControlPanelDevice : public IControlPanelDevice {
 public:
  // Stores only a reference, so the engine must outlive this device.
  explicit CEngineControlPanelDevice(CMeasureEngine& engine) : m_Engine(engine) {}
  void WaitLinkIdle() override;
  int ReadProbeList(int channel, std::vector<ProbeEntry>& list) override;
  void SelectProbeId(int channel, const ProbeEntry& probe) override;
  int GetSelectedChannel() override;
  void SetSelectedChannel(int channel) override;
  void Synchronise(bool toggle) override;
  int GetLinkState() override;
  int GetAcquisitionMode(bool engineTester, int& mode) override;
  int SetAcquisitionMode(bool engineTester, int mode) override;
  int StartContinuous(bool engineTester) override;
  int SendChangedSettings() override;
  int StopContinuous(bool engineTester, int& samples) override;
  int GetProbeOption(int channel, int& option) override;
  int SetProbeOption(int channel, int option) override;
  void Sleep(int ms) override;

 private:
  // The engine is not owned, and as a reference member it rules out copy assignment.
  CMeasureEngine& m_Engine;
};

}  // namespace scope
