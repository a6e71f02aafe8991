// kv310sim: the simulated board as the platform's simulated hardware. The platform loads this
// module when HKLM "SOFTWARE\KV310Platform" "SimulatedHardware" names it, and calls its
// registration entry once, before the first port or device is opened.
//
// Settings, all optional, under the same key:
//   "SimulatedComPort"        DWORD, the COM port number of the serial board (default 1)
//   "SimulatedSerialPacing"   DWORD, 1 = bytes take their time at the port's bit rate (default 0)
//   "SimulatedFirmware"       REG_SZ, the version text of the application in the board's flash
//                             (default: the board model's)
//   "SimulatedUsbPullFile"    REG_SZ, a file whose appearance pulls the USB board's cable: the
//                             board leaves the bus for good (a process test pulls it by creating
//                             the file; none by default)
//   "SimulatedBusyFile"       REG_SZ, a file whose presence hangs the board's firmware busy:
//                             while it exists the board refuses each oscilloscope measurement
//                             (0x11) and holds every other request behind busy replies that allow
//                             no abort, so a link that recovers from the refusal is held in its
//                             first request; once it is removed the board answers again (none by
//                             default)
// and the board's scenario (PluginSettings.h).
#include "PluginSettings.h"

#include <platform/hardware.h>
#include <platform/kernel/KernelHost.h>
#include <platform/registry.h>
#include <platform/serial.h>
#include <platform/unique.h>

#include <sim/BoardModel.h>
#include <sim/SerialBoard.h>
#include <sim/UsbBoard.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

// The one simulated board of the process and the transports that reach it.
struct SimulatedHardware {
  sim::BoardModel model;
  std::shared_ptr<sim::SerialBoard> serialBoard;
  std::shared_ptr<sim::UsbBoard> usbBoard;
};

DWORD SettingDword(const char* name, DWORD fallback) {
  kvp::UniqueHKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kvp::kPlatformSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return fallback;
  DWORD value = fallback, size = sizeof value, type = 0;
  if (RegQueryValueEx(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    value = fallback;
  return value;
}

std::string SettingText(const char* name) {
  kvp::UniqueHKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kvp::kPlatformSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};
  char text[64] = {};
  DWORD size = sizeof text - 1, type = 0;
  const LONG rc = RegQueryValueEx(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : std::string();
}

bool RegisterSerialBoard(SimulatedHardware& hw) {
  sim::SerialBoardConfig config;
  const std::string version = SettingText("SimulatedFirmware");
  config.flashVersion = version.empty()
                            ? std::string(hw.model.Scenario().hwSwInfo.firmwareText,
                                          strnlen(hw.model.Scenario().hwSwInfo.firmwareText, 9))
                            : version;
  hw.serialBoard = std::make_shared<sim::SerialBoard>(hw.model, config);
  const int port = static_cast<int>(SettingDword("SimulatedComPort", 1));
  return kvp::RegisterVirtualComPort(port, hw.serialBoard,
                                     kvp::VirtualPortOptions{SettingDword("SimulatedSerialPacing", 0) == 1});
}

// The board on the kernel host's USB bus, served by the driver qrtdrv. It powers up in LOADER
// mode: the USB link loads its firmware into RAM.
bool RegisterUsbBoard(SimulatedHardware& hw) {
  kvp::kernel::KernelHost& host = kvp::kernel::KernelHost::EnsureActive();
  host.RegisterDriver("qrtdrv", sim::kUsbHardwareId, "qrtdrv.dll");
  hw.usbBoard = std::make_shared<sim::UsbBoard>(hw.model);
  hw.usbBoard->Plug(host);
  host.WaitIdle();  // present before the first enumeration
  return true;
}

// The scenario of the settings, and the request-log file when one is named.
bool ApplySettings(SimulatedHardware& hw) {
  const simplugin::SettingsSource settings = simplugin::RegistrySettings();
  hw.model.Update([&](sim::BoardScenario& scenario) {
    for (const std::string& message : simplugin::ApplyScenarioSettings(settings, scenario)) {
      std::fprintf(stderr, "kv310sim: %s\n", message.c_str());
    }
  });
  const std::optional<std::string> log = settings.text("SimulatedRequestLog");
  if (!log || log->empty()) return true;
  std::FILE* file = std::fopen(log->c_str(), "a");
  if (!file) {
    std::fprintf(stderr, "kv310sim: cannot open the request log %s\n", log->c_str());
    return true;
  }
  hw.model.SetRequestObserver([file](const sim::LoggedRequest& request) {
    std::string line = simplugin::FormatRequestLine(request);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
  });
  return true;
}

// With "SimulatedUsbPullFile" or "SimulatedBusyFile" set, a thread looks for the files every 10 ms.
// The pull acts once, when its file appears (the board leaves the bus for good). The hang lasts
// while its file exists: when the file goes, the board's firmware is itself again, with the busy
// plans and the refusals it had before, and the request it was holding is answered at its next
// poll, as a board that finished its work answers it. The hardware lives as long as the process,
// so the thread may outlive everything else that uses the board.
constexpr uint8_t kMeasurementCommand = 0x11;

// The board's firmware hung busy, and what it was before.
class BusyHang {
 public:
  void Begin(sim::BoardModel& model) {
    model.Update([this](sim::BoardScenario& scenario) {
      busy_ = scenario.busy;
      const auto fault = scenario.commandFaults.find(kMeasurementCommand);
      measurementFault_ = fault != scenario.commandFaults.end() ? std::optional<sim::CommandFault>(fault->second)
                                                                 : std::nullopt;
      for (sim::BusyPlan& plan : scenario.busy) plan = sim::BusyPlan{std::numeric_limits<int>::max(), false};
      scenario.commandFaults[kMeasurementCommand] = sim::CommandFault{sim::Fault{sim::FaultKind::Nack}, -1};
    });
  }
  void End(sim::BoardModel& model) {
    model.UpdateBoard([this](sim::BoardScenario& scenario, sim::BoardState& state) {
      scenario.busy = busy_;
      if (measurementFault_) {
        scenario.commandFaults[kMeasurementCommand] = *measurementFault_;
      } else {
        scenario.commandFaults.erase(kMeasurementCommand);
      }
      // Only the hang holds a request without allowing its abort.
      if (state.busyPending && !state.abortable) state.pollsLeft = 0;
    });
  }

 private:
  std::array<sim::BusyPlan, 256> busy_{};
  std::optional<sim::CommandFault> measurementFault_;
};

bool WatchTriggerFiles(SimulatedHardware& hw) {
  const simplugin::SettingsSource settings = simplugin::RegistrySettings();
  const std::string pull = settings.text("SimulatedUsbPullFile").value_or("");
  const std::string busy = settings.text("SimulatedBusyFile").value_or("");
  if (pull.empty() && busy.empty()) return true;
  std::thread([&hw, pull, busy] {
    bool pulled = pull.empty();
    bool hung = false;
    BusyHang hang;
    while (!pulled || !busy.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!pulled && access(pull.c_str(), F_OK) == 0) {
        hw.usbBoard->Unplug();
        pulled = true;
      }
      if (busy.empty()) continue;
      const bool busyFile = access(busy.c_str(), F_OK) == 0;
      if (busyFile && !hung) hang.Begin(hw.model);
      if (!busyFile && hung) hang.End(hw.model);
      hung = busyFile;
    }
  }).detach();
  return true;
}

// Every transport of the board registers itself here; a new one adds its line.
using Registrar = bool (*)(SimulatedHardware&);
constexpr Registrar kRegistrars[] = {
    ApplySettings,
    RegisterSerialBoard,
    RegisterUsbBoard,
    WatchTriggerFiles,
};

}  // namespace

KV_EXPORT BOOL RegisterSimulatedHardware(void) {
  // Lives as long as the process: the platform never unloads its simulated hardware.
  static SimulatedHardware* hardware = new SimulatedHardware;
  bool ok = true;
  for (Registrar registrar : kRegistrars) ok = registrar(*hardware) && ok;
  return ok ? TRUE : FALSE;
}
