// CMeasureEngine: the one process-wide acquisition engine. It owns the binding of the measurement
// library, the working copies of the interface pointers, the meter services' records and the
// acquisition thread that drives the oscilloscope: on RUN it asks the scope pane (IOscClbck) for
// the settings, sends the changed ones, starts a measurement, waits for the link's idle event,
// reads the record and hands it to the pane, until STOP.
//
// Threads: the GUI thread calls Run/Stop, StartMeasurement/StopMeasurement, the meter services and
// StopAcquisitionThread; the start-up worker OpenMeasuringDevice, ReadChannelInfo and
// StartAcquisitionThread; the acquisition thread everything it reads and starts. Fields that
// cross threads are atomic or sit under the engine's locks.
#pragma once

#include <core/DeviceStartup.h>
#include <core/EngineRecords.h>
#include <core/GlobalProps.h>
#include <core/KeloDll.h>
#include <core/OscCallback.h>
#include <core/RecordRings.h>

#include <platform/sync.h>
#include <platform/unique.h>
#include <platform/window.h>
#include <platform/worker.h>

#include <atomic>
#include <functional>
#include <mutex>

class CMeasureEngine : public IDeviceStartup {
 public:
  enum {
    MAX_SAMPLES = 1000,
    START_TRIES = 10,
    PROBE_TRIES = 10,
    STOP_WAIT_MS = 5000,
    LINK_IDLE_BOUND_MS = 3000,
    LINK_HOLD_OFF_MS = 4000
  };
  // Ohmmeter modes.
  enum { OHM_AUTO = 0, OHM_FIXED = 1, OHM_DIODE = 2 };

  CMeasureEngine();
  ~CMeasureEngine() override;
  CMeasureEngine(const CMeasureEngine&) = delete;
  CMeasureEngine& operator=(const CMeasureEngine&) = delete;

  // ---- opening (start-up worker) ---------------------------------------------------------------
  // First-run copy of "CustomSet.dat", language, library, pointers, link, identity, board status.
  // Returns the device-present flag. A library that cannot be bound shows text 10059 and returns 0
  // with IsStartupFatal() set (the start-up then ends the program with exit code 0).
  int OpenMeasuringDevice(HWND owner) override;
  // The first run's copy of "CustomSet.dat" from the program's folder (with its trailing
  // separator) into the user's application-data folder, never over an existing file. "Copy_settings"
  // missing or 1 allows it; it becomes 0 once a file was there to copy. Never fails the start-up.
  static void CopyCustomSettings(const char* programFolder);
  // Acquisition mode of the oscilloscope in use (slot 41 on the engine tester, else slot 31).
  BOOL SetAcquisitionMode(int mode) override;
  BOOL ReadChannelInfo(CMeasureProps& settings, CStringArrayEx& lines) override;
  int StartAcquisitionThread() override;
  BOOL IsStartupFatal() const { return m_bStartupFatal.load(); }

  // ---- the thread ------------------------------------------------------------------------------
  // Stop event, a wait that serves the thread's sends and boxes; after 5000 ms the thread is
  // abandoned (never killed). Once asked to stop, the thread makes no link work of its own (no
  // recovery, no wait for the link), so it leaves at once unless the library holds it. Nothing
  // here asks the link anything: the link's state lock may be held for seconds by its worker
  // (a late reply), and the bound starts with the stop. Returns 1.
  int StopAcquisitionThread();
  // Store the command (0 stop, non-zero run) and wake the thread. Harmless without a thread.
  int Run(int command);
  int Stop();
  // The last command given by Run (0 stop), read under its lock.
  int CurrentCommand();
  // Stops the thread, clears the copies, unloads the library (unless a thread given up may still be
  // inside it: its own, its link retry, or any other abandoned thread that still runs) and frees
  // the language library. Idempotent.
  void CoreShutdown();
  BOOL IsThreadRunning() const { return m_bRunning.load(); }
  BOOL IsThreadAbandoned() const { return m_bAbandoned.load(); }
  // Whether the thread procedure is still executing (also after the thread was abandoned).
  BOOL IsThreadInside() const { return m_bThreadInside.load(); }

  // The scope pane registers itself; ClearOscCallback takes out only that callback and returns
  // once a callback in flight has returned.
  void SetOscCallback(IOscClbck* callback);
  void ClearOscCallback(IOscClbck* callback);
  IOscClbck* GetOscCallback() const { return m_pCallback.load(); }

  // Targets of the refusal of a high-voltage measurement (code 34): skipped while 0.
  void SetMainWindow(HWND hwnd) { m_hMainWnd.store(hwnd); }
  void SetEngineTesterWindow(HWND hwnd) { m_hEngineTesterWnd.store(hwnd); }

  // ---- link ------------------------------------------------------------------------------------
  // Brings the link back to "started" before a new request; each loop is bounded (3000 ms). While
  // the link is reserved it waits for the release instead and never ends the pending read. On the
  // acquisition thread asked to stop it only asks a pending read to end: it neither waits nor
  // recovers, and a loop it is in ends on the stop.
  void WaitLinkIdle();
  // A request in two halves (the leak test: the board records for seconds after the start, and
  // only then is the recording read) owns the link from before its first half until after its
  // second; nobody else may send in between. WaitLinkIdle waits for the release for at most
  // `boundMs` after the reservation (the request's own duration); past that, the link is left to
  // the library's busy handling. The token is for ReleaseLink; a release with a token other than
  // the standing reservation's changes nothing. Any thread.
  unsigned ReserveLink(DWORD boundMs);
  void ReleaseLink(unsigned token);
  BOOL IsLinkReserved() const;
  int GetLinkState();
  // ICommunication_1::Recover for every recovery the program makes. A recovery that leaves the link
  // in error (the board held the restart's block-size request until the link gave it up, or the
  // restart failed) makes the link count as held for LINK_HOLD_OFF_MS: meanwhile a recovery makes
  // no request and answers kLinkBusy, and the meter services and the engine-tester readers ask
  // nothing of the board and report its time-out at once. So a board that stays busy costs a
  // pane that polls on the GUI thread one bounded attempt per hold-off, not one per tick, and the
  // first recovery after the hold-off finds a board that answers again. Any thread.
  int RecoverLink();
  int RecoverLink(ICommunication_1* communication);
  // The link counts as held during the hold-off, and after it for as long as a recovery that tries
  // the held link again is under way (the library is busy with it meanwhile).
  BOOL IsLinkHeld() const;
  // For a pane that polls on the GUI thread, before each tick's requests: once the hold-off of a
  // held link is over, the recovery that tries the board again runs on a thread of its own instead
  // of in the tick's next request, so the GUI thread never waits out a board that stays busy. A
  // board that answers again ends the hold, and the pane's next tick reads; one that stays busy
  // holds the link for another hold-off. Returns IsLinkHeld(). GUI thread.
  BOOL RetryHeldLinkOffThread();
  // The same for a pane that talks to the board through a link of its own (the engine-tester
  // panels, which may be given their interfaces): that link is the one tried again.
  BOOL RetryHeldLinkOffThread(ICommunication_1* communication);
  // A recovery that tries the held link again is under way (on whichever thread).
  BOOL IsHeldLinkRetrying() const { return m_nHeldRetries.load() > 0 ? TRUE : FALSE; }
  // Appends the text, then Recover; a failing Recover appends the SYSTEM ERROR line. The
  // acquisition thread asked to stop recovers nothing: the link is stopped and closed after it.
  // With `failedRestart` (one per batch of requests, 0 at its start), a link whose restart failed
  // in the batch with "not started" (the board is gone) is not restarted again: the line says the
  // same code without a new attempt.
  void AddError(CStringArrayEx& lines, const char* text, int* failedRestart = nullptr);

  // ---- the oscilloscope requests ---------------------------------------------------------------
  BOOL ApplyDeviceSettings(CMeasureProps& settings, CStringArrayEx& lines);
  int StartMeasurementCmd(CMeasureProps& settings, CStringArrayEx& lines);
  BOOL ReadBoardSignals(AcquisitionRecord& record, CStringArrayEx& lines);
  BOOL ReadEngineSignals(int highVoltageChannel, AcquisitionRecord& record, CStringArrayEx& lines);
  BOOL ReadEngineCylinderSignals(AcquisitionRecord& record, CStringArrayEx& lines);
  BOOL GetChannelRange(int channel, CChannelProps& props, CStringArrayEx& lines);
  // 1 when a value or -1 was stored.
  int ReadChannelMeasurement(double& value);
  int ReadEngineSpeed(double& value);
  // The shorter channel signal resized to the longer one's count.
  static void EqualizeChannelSignals(AcquisitionRecord& record);
  // The engine-tester oscilloscope's rate table (sample or angle rates) into the settings.
  int ReadSampleRateTable(GlobalProps& settings, CStringArrayEx& lines);
  // Acquisition mode of the board oscilloscope (slot 31) / engine-tester oscilloscope (slot 41).
  BOOL SetOscAcquisitionMode(int mode);
  BOOL SetMTOscAcquisitionMode(int mode);

  // ---- meter services (GUI thread) -------------------------------------------------------------
  MeterResult& ReadVoltmeterProbes();
  MeterResult& MeasureVoltage();
  MeterResult& ReadOhmmeterRanges();
  MeterResult& ConfigureOhmmeter();
  MeterResult& MeasureResistance();
  MeterResult& GetVoltmeterResult() { return m_VoltResult; }
  MeterResult& GetOhmmeterResult() { return m_OhmResult; }
  MeterReading& GetMeterReading(int channel) { return m_Readings[channel == 1 ? 1 : 0]; }
  COhmReading& GetOhmReading() { return m_OhmReading; }
  int m_nSelectedVoltChannel = 0;  // 0 voltmeter, 1 ammeter channel
  int m_nOhmMode = OHM_AUTO;
  SHORT m_nFixedRangeIndex = -1;

  // ---- high-voltage channel and re-arm check ---------------------------------------------------
  SHORT GetCurrentChannelMode();
  void SetSelectedChannel(SHORT channel);
  void ResetRearmCheck();
  RearmRecord GetRearmRecord();
  SHORT GetCylinderCount() const { return m_nCylinderCount.load(); }

  // ---- recorder feed ---------------------------------------------------------------------------
  // Sets (clears) the feed flag; StopRecorderFeed returns once no sample is being appended, so
  // the recorder may clear its list right after.
  void StartRecorderFeed(IRecordRings* rings);
  void StopRecorderFeed();
  BOOL IsRecorderFed() const { return m_bRecorderFeed.load(); }

  // ---- state for the panes ---------------------------------------------------------------------
  BOOL IsDevicePresent() const { return m_bDevicePresent.load(); }
  BOOL IsReducedVariant() const { return m_bReduced.load(); }
  BOOL IsMeasuring() const { return m_bMeasuring.load(); }
  // The thread has taken a run command (or goes on after a record) and has not yet ended the start
  // that follows: the link is about to carry a measurement although none is pending yet. Who takes
  // the board for itself after a Stop waits until this is over.
  BOOL IsStartPending() const { return m_bStartPending.load(); }
  CString GetBoardName() const;
  CString GetMotortesterName() const;
  CString GetVersionText() const;
  void SetMeasureTitle(const char* title);
  CString GetMeasureTitle() const;
  // The error lines and status of the last acquisition wake-up (info and meter panes).
  MeterResult GetLastAcquisitionResult() const;

  // The library binding (tests name a stand-in module before opening).
  CKelo_DLL& GetBinding() { return m_Kelo; }
  // The owner of the boxes the thread shows.
  void SetOwnerWindow(HWND hwnd) { m_hOwner.store(hwnd); }

 private:
  // The acquisition thread's loop, run by m_Worker until `stop` (the worker's stop event) is set.
  void AcquisitionThreadProc(HANDLE stop);
  // The path picked for every request: the engine-tester oscilloscope when its board is ready.
  bool UseEngineTester() const;
  void CopyInterfaces();
  void ClearCopies();
  void StartSequence(AcquisitionRecord& record, MeterResult& result, int& measuringWait);
  bool ReadRecord(AcquisitionRecord& record, CStringArrayEx& lines);
  // Waits for the release of a standing reservation, serving sends; false when it still stands at
  // its bound.
  bool WaitLinkReleased();
  // The calling thread is the acquisition thread and its stop has been asked for.
  bool ThreadLeaving() const;
  // A pause of `ms` between two looks at the link; on the acquisition thread it ends when the
  // thread is asked to stop (false then).
  bool PauseOnLink(DWORD ms);
  bool CallQuerySettings(CMeasureProps& settings, int command, int& answer);
  bool CallData(AcquisitionRecord& record, int& answer);
  void CallError(MeterResult& result);
  void ShowBox(int textId, UINT icon);
  // Says in a box each registry store that cannot be used (locked by another process, damaged);
  // true when the machine's store is one of them.
  bool ShowRegistryProblems();
  void RefuseHighVoltage();
  // The samples of one channel of a part, as a reader hands them to the recorder; none when the
  // part holds none of the channel (switched off, not read).
  struct PartSamples {
    const int16_t* samples = nullptr;
    int n = 0;
  };
  // Appends a part measured with `part` (its own settings) to the rings of the recorder's records:
  // each channel's samples to the record of that channel (negated when the record is inverted,
  // with the gap markers after them when asked). The records of the channels in `channelsRead`
  // (bit 0 A, bit 1 B) get the part all together or not at all: only when each of them is read
  // back at the part's rate and its channel's range and the part holds samples of its channel.
  void FeedRings(const CMeasureProps& part, const PartSamples (&channels)[2], int channelsRead, bool markers);
  // The command, as the thread takes it to start a measurement: a run command marks a start as
  // pending (IsStartPending) in the same lock a Stop goes through, so that once Stop() has returned
  // the thread either does not start or is known to be about to.
  int TakeCommandToStart();
  BOOL ReadEngineSamples(int cylinder, bool cylinderRead, AcquisitionRecord& record, CStringArrayEx& lines);
  // The description ApplyProbeInfo makes of the channel's probe record, into `description`; made
  // again only when the record differs from the one before on that channel.
  void DescribeProbe(int channel, const ProbeDescriptor& probe, CNxDoubleArray& description);
  // The channel's description from its probe record, into `description`; a changed probe re-reads
  // the ranges and sets the range-changed mark.
  void UpdateDescription(int channel, CChannelProps& props, const ProbeDescriptor& probe, CNxDoubleArray& description,
                         CStringArrayEx& lines);
  void RearmCheck(int16_t peak);
  int ReadProbeDescriptor(bool engineTester, int channel, ProbeDescriptor& probe);
  void ReadMeterRanges(bool engineTester, int channel, MeterReading& reading);
  // Engine-tester path: has the voltmeter's current channel read a clamp (the one already
  // selected when it is a clamp, else the first clamp input); nothing when no input holds one.
  void SelectCurrentClamp();
  void ApplyMeterProbe(bool engineTester, int channel, MeterReading& reading, const ProbeDescriptor& probe);
  void MeterFailure(MeterResult& result, int status, int code);
  // While the link is held (IsLinkHeld): the result says the board's time-out, and true.
  bool MeterLinkHeld(MeterResult& result);
  // Both ohmmeter interfaces (resistance and diode) of the path in use are bound.
  bool HasOhmInterfaces(bool mt) const;
  void Recover();

  std::atomic<int> m_nLinkState{-1};
  std::atomic<int> m_bLinkHeld{0};        // a recovery left the link in error ...
  std::atomic<DWORD> m_nLinkHeldAt{0};    // ... at this tick (platform clock)
  std::atomic<int> m_nHeldRetries{0};     // recoveries of a held link under way
  kvp::Worker m_LinkRetry;                // RetryHeldLinkOffThread's recovery (GUI thread: start, join)
  // The recovery itself, whatever the hold; a retry of a held link keeps it held while it runs.
  int RecoverLinkNow(ICommunication_1* communication);
  // Waits for a recovery started by RetryHeldLinkOffThread (it is bounded by the link's own
  // time-outs); false when it was given up at the bound and may still be inside the library.
  bool JoinLinkRetry();
  MeterResult m_VoltResult;
  MeterResult m_OhmResult;
  std::atomic<int> m_bDevicePresent{0};
  std::atomic<int> m_bRunning{0};
  std::atomic<int> m_bMeasuring{0};
  std::atomic<int> m_bStartPending{0};  // set under m_csCommand by the thread, see IsStartPending
  std::atomic<int> m_bReduced{0};
  CKelo_DLL m_Kelo;
  ICommunication_1* m_pCommunication = nullptr;
  IOscilloscope_2* m_pOscilloscope = nullptr;
  IMTOscilloscope_7* m_pMTOscilloscope = nullptr;
  IVoltmeter_3* m_pVoltmeter = nullptr;
  IMTVoltmeter_8* m_pMTVoltmeter = nullptr;
  IOhmmeter_4* m_pOhmmeter = nullptr;
  IMTOhmmeter_9* m_pMTOhmmeter = nullptr;
  IDiodeTest_5* m_pDiodeTest = nullptr;
  IMTDiodeTest_10* m_pMTDiodeTest = nullptr;
  IMotortester_6* m_pMotortester = nullptr;
  IMTAdvancemeter_11* m_pMTAdvancemeter = nullptr;
  IMTTemperaturemeter_12* m_pMTTemperaturemeter = nullptr;
  IMTDwellanglemeter_13* m_pMTDwellanglemeter = nullptr;
  kvp::Worker m_Worker;  // the acquisition thread (GUI thread: start and stop)
  std::atomic<IOscClbck*> m_pCallback{nullptr};
  std::atomic<int> m_bAppend{0};
  MeterReading m_Readings[2];
  COhmReading m_OhmReading;
  std::atomic<SHORT> m_nCylinderCount{0};
  CString m_strTitle;
  std::atomic<int> m_bRecorderFeed{0};
  kvp::UniqueHandle m_hCommandEvent;
  HANDLE m_hIdleEvent = 0;
  CRITICAL_SECTION m_csCommand;
  CRITICAL_SECTION m_csChannel;  // selected high-voltage channel and re-arm record
  int m_nCommand = 0;
  SHORT m_nSelectedChannel = 1;
  RearmRecord m_Rearm;
  CString m_strMotortesterName;
  CString m_strBoardName;
  CString m_strVersion;
  CNxDoubleArray m_Values;
  // The last description made from each channel's probe record, with that record. The library
  // reports the same probe with every record, and a description's label is formatted text: made
  // once per probe rather than once per record. The acquisition thread reads them; a thread given
  // up inside the library may still be reading when the next one starts, so both go through the
  // lock, which is held for nothing but the copy (and the making of a new description).
  struct ProbeLook {
    bool valid = false;
    ProbeDescriptor probe{};
    CNxDoubleArray description;
  };
  std::mutex m_probeLookLock;
  ProbeLook m_ProbeLooks[2];

  mutable std::mutex m_textLock;     // identity texts, title, last result
  MeterResult m_LastResult;
  std::mutex m_feedLock;             // held while samples are appended to the recorder's rings
  IRecordRings* m_pRings = nullptr;
  std::mutex m_callbackLock;         // the callback pointer and the calls in flight
  int m_nCallbacksInFlight = 0;
  kvp::UniqueHandle m_hCallbacksIdle;  // manual-reset, set while no callback is in flight
  std::atomic<DWORD> m_nThreadId{0};
  std::atomic<int> m_bStopping{0};
  kvp::UniqueHandle m_hStopping;     // manual-reset, set with m_bStopping: ends the thread's pauses
  std::atomic<int> m_bAbandoned{0};
  std::atomic<int> m_bThreadInside{0};
  std::atomic<int> m_bStartupFatal{0};
  std::atomic<int> m_bShutDown{0};
  std::atomic<int> m_bOpened{0};
  std::atomic<HWND> m_hMainWnd{0};
  std::atomic<HWND> m_hEngineTesterWnd{0};
  std::atomic<HWND> m_hOwner{0};
  mutable std::mutex m_reserveLock;  // the link reservation: token, start and bound
  unsigned m_nReservation = 0;       // the standing reservation's token, 0 none
  unsigned m_nLastToken = 0;
  DWORD m_nReservedAt = 0;
  DWORD m_nReservedFor = 0;
  kvp::UniqueHandle m_hLinkFree;     // manual-reset, set while no reservation stands
};

// The process-wide engine, built by static construction; registered as the start-up's device.
CMeasureEngine& GetMeasureEngine();

// The RUN and STOP entry points of the user interface (GUI thread): change bit 0x10, the command,
// the running flag of the settings and the notification kRunStarted (as the control panel) /
// kRunStopped (as the engine's stop). Without an engine they drive the process-wide one; a pane
// built on another engine passes its own.
void StartMeasurement(CMeasureEngine& engine);
void StopMeasurement(CMeasureEngine& engine);
void StartMeasurement();
void StopMeasurement();

// Before the program ends: stop the thread and unload the library in order.
void CoreShutdown();

// Fills a value-array description from a library probe record (kind, unit, full scale, multiplier,
// range window, scale factor, decimals, label).
void ApplyProbeInfo(CNxDoubleArray& target, const ProbeDescriptor& probe);

// The factor a channel's range values are multiplied by to read in the probe's units, the one
// rule of every reader of a channel (the meter tabs, the scope and the recorder, the engine
// tester's voltage-and-current page): the probe multiplier of the description. The engine-tester
// module is told which clamp its current channel (the voltmeter's channel 1, the oscilloscope's
// channel B) reads only for the 50 A and the 500 A clamp, and delivers those two alike on the 50 A
// clamp's scale, so on that channel those clamps take the description's scale factor (1.25)
// instead; any other probe (the 5 A clamp among them) arrives on its own multiplier.
double RangeFactor(const CNxDoubleArray& description, bool engineTesterCurrentChannel);

