// The kernel host's I/O manager and services, with small drivers written inside the test.
#include <platform/clock.h>
#include <platform/kernel/KernelHost.h>
#include <platform/sync.h>

#include <gtest/gtest.h>
#include <kvtest/ClockDrive.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <future>
#include <thread>
#include <vector>

namespace {

using kvp::kernel::KernelHost;

// A driver of the test: records what reaches it and answers as the test says.
struct Probe {
  // Each test driver function appends here in call order; SetUp clears it, since the static
  // members outlive each test.
  static inline std::vector<std::string> log;
  // The status LowerDispatch completes a request with when it does not pend.
  static inline NTSTATUS lowerStatus = STATUS_SUCCESS;
  // When set, LowerDispatch marks the request pending, keeps it in pended and returns
  // STATUS_PENDING, so the test itself completes it later.
  static inline bool lowerPends = false;
  static inline PIRP pended = nullptr;
};

// SetUp puts this in every major function slot, so every request to either device of the test
// driver ends here.
NTSTATUS LowerDispatch(PDEVICE_OBJECT, PIRP irp) {
  Probe::log.push_back("lower");
  if (Probe::lowerPends) {
    IoMarkIrpPending(irp);
    Probe::pended = irp;
    return STATUS_PENDING;
  }
  irp->IoStatus.Status = Probe::lowerStatus;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return Probe::lowerStatus;
}

// The log shows whether a device was passed in and whether PendingReturned was set. A non-null
// context (keepIrp) returns STATUS_MORE_PROCESSING_REQUIRED, which stops the completion walk and
// leaves the IRP with the test to free.
NTSTATUS UpperDone(PDEVICE_OBJECT device, PIRP irp, PVOID context) {
  Probe::log.push_back(std::string("upper routine ") + (device ? "device" : "null") +
                       (irp->PendingReturned ? " pending" : ""));
  return context ? STATUS_MORE_PROCESSING_REQUIRED : STATUS_SUCCESS;
}

struct Stack {
  DRIVER_OBJECT driver{};
  PDEVICE_OBJECT upper = nullptr;
  PDEVICE_OBJECT lower = nullptr;
};

// Two devices of one test driver attached to each other.
class IoManagerTest : public ::testing::Test {
 protected:
  // The Probe members are static, so each test starts from these defaults.
  void SetUp() override {
    Probe::log.clear();
    Probe::lowerStatus = STATUS_SUCCESS;
    Probe::lowerPends = false;
    Probe::pended = nullptr;
    for (auto& f : stack_.driver.MajorFunction) f = LowerDispatch;
    // Ties the test driver, and so its devices, to this fixture's host.
    stack_.driver.Host = host_.impl();
    ASSERT_EQ(IoCreateDevice(&stack_.driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &stack_.lower),
              STATUS_SUCCESS);
    ASSERT_EQ(IoCreateDevice(&stack_.driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &stack_.upper),
              STATUS_SUCCESS);
    // The lower device has nothing attached yet, so attaching returns the lower device itself as
    // the device the upper sits on.
    ASSERT_EQ(IoAttachDeviceToDeviceStack(stack_.upper, stack_.lower), stack_.lower);
  }
  void TearDown() override {
    // Detaching before deleting undoes SetUp in reverse order.
    IoDetachDevice(stack_.lower);
    IoDeleteDevice(stack_.upper);
    IoDeleteDevice(stack_.lower);
  }

  // What the upper driver does: sets its routine, passes the request down.
  NTSTATUS SendThroughUpper(PIRP irp, bool keepIrp) {
    // An IRP of two locations starts at 3. Stepping to 2 stands in for a call to the upper device;
    // IoCallDriver then steps to 1 for the lower one.
    irp->CurrentLocation--;  // the upper device's own location
    IoGetCurrentIrpStackLocation(irp)->DeviceObject = stack_.upper;
    // The copy comes first because it rewrites the next location; the routine is then set on that
    // copy.
    IoCopyCurrentIrpStackLocationToNext(irp);
    // All three flags are TRUE, so the routine runs whatever the outcome. Passing the irp as
    // context is only a non-null marker for UpperDone.
    IoSetCompletionRoutine(irp, UpperDone, keepIrp ? irp : nullptr, TRUE, TRUE, TRUE);
    return IoCallDriver(stack_.lower, irp);
  }

  KernelHost host_;
  Stack stack_;
};

TEST_F(IoManagerTest, StackSizeGrowsWithTheStack) {
  EXPECT_EQ(stack_.lower->StackSize, 1);
  // The upper device gets its stack size from the lower one plus one, since it sits above it.
  EXPECT_EQ(stack_.upper->StackSize, 2);
}

TEST_F(IoManagerTest, CompletionRunsUpwardAndPropagatesPending) {
  Probe::lowerPends = true;
  PIRP irp = IoAllocateIrp(2, FALSE);
  EXPECT_EQ(SendThroughUpper(irp, true), STATUS_PENDING);
  ASSERT_EQ(Probe::pended, irp);
  // The test completes the pended request in place of the lower driver. The routine sees
  // PendingReturned because LowerDispatch marked the IRP pending.
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  EXPECT_EQ(Probe::log, (std::vector<std::string>{"lower", "upper routine device pending"}));
  IoFreeIrp(irp);
  // Freeing the IRP must leave no pool blocks under any tag.
  EXPECT_EQ(kvp::kernel::PoolBlocksAll(), 0u);
}

// One row: the status the lower driver completes with, whether Cancel is set first, the three
// invoke flags, and whether the routine should run.
struct RoutineCase {
  NTSTATUS status;
  bool cancel;
  BOOLEAN onSuccess, onError, onCancel;
  bool invoked;
};

NTSTATUS CountingRoutine(PDEVICE_OBJECT, PIRP, PVOID context) {
  // Returning STATUS_MORE_PROCESSING_REQUIRED keeps the IRP for the IoFreeIrp that follows.
  ++*static_cast<int*>(context);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

TEST_F(IoManagerTest, CompletionRoutineFlagsTable) {
  // Row two is a success with only the error and cancel flags set, so the routine is skipped. Row
  // five is an error with only onSuccess set. Row six runs on onCancel alone.
  const RoutineCase cases[] = {
      {STATUS_SUCCESS, false, TRUE, FALSE, FALSE, true},
      {STATUS_SUCCESS, false, FALSE, TRUE, TRUE, false},
      {STATUS_TIMEOUT, false, TRUE, FALSE, FALSE, true},                     // success class
      {static_cast<NTSTATUS>(0xA0000102), false, FALSE, TRUE, FALSE, true},  // a warning is not success
      {STATUS_UNSUCCESSFUL, false, TRUE, FALSE, FALSE, false},
      {STATUS_CANCELLED, true, FALSE, FALSE, TRUE, true},
  };
  for (const auto& c : cases) {
    int calls = 0;
    // With one location, the routine lands on the lower device's own location, as an originator's
    // routine would.
    PIRP irp = IoAllocateIrp(1, FALSE);
    IoSetCompletionRoutine(irp, CountingRoutine, &calls, c.onSuccess, c.onError, c.onCancel);
    Probe::lowerStatus = c.status;
    irp->Cancel = c.cancel;
    IoCallDriver(stack_.lower, irp);
    // The status is printed in hex to tell which row failed.
    EXPECT_EQ(calls, c.invoked ? 1 : 0) << std::hex << c.status;
    IoFreeIrp(irp);
  }
}

TEST_F(IoManagerTest, MoreProcessingRequiredStopsTheWalk) {
  // Worked through: CurrentLocation goes 3, then 2 for the upper device, then 1 for the lower.
  // Completion moves back to 2, where UpperDone's STATUS_MORE_PROCESSING_REQUIRED stops it.
  PIRP irp = IoAllocateIrp(2, FALSE);
  SendThroughUpper(irp, true);
  // The request is back with its owner: completing it again finishes the walk above the routine.
  EXPECT_EQ(irp->CurrentLocation, 2);
  IoFreeIrp(irp);
}

void CancelPended(PDEVICE_OBJECT, PIRP irp) {
  // A cancel routine is entered holding the cancel spin lock and releases it at the saved
  // CancelIrql before completing.
  IoReleaseCancelSpinLock(irp->CancelIrql);
  irp->IoStatus.Status = STATUS_CANCELLED;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

TEST_F(IoManagerTest, CancelCallsTheCancelRoutineOnce) {
  Probe::lowerPends = true;
  int calls = 0;
  PIRP irp = IoAllocateIrp(1, FALSE);
  IoSetCompletionRoutine(irp, CountingRoutine, &calls, TRUE, TRUE, TRUE);
  EXPECT_EQ(IoCallDriver(stack_.lower, irp), STATUS_PENDING);
  // Set after the pend, as a driver that queues a request would set it.
  IoSetCancelRoutine(irp, CancelPended);
  EXPECT_TRUE(IoCancelIrp(irp));
  EXPECT_FALSE(IoCancelIrp(irp)) << "the routine is taken by the first cancel";
  // Completing with STATUS_CANCELLED ran the completion routine exactly once, through its onCancel
  // flag.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(irp->IoStatus.Status, STATUS_CANCELLED);
  IoFreeIrp(irp);
}

// A driver loaded by the host that registers nothing for reads: the I/O manager refuses them.
NTSTATUS BareAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo);
NTSTATUS PassPnp(PDEVICE_OBJECT device, PIRP irp);
// Set by BareAddDevice to the device its FDO attached onto; PassPnp forwards there.
PDEVICE_OBJECT gBareLower = nullptr;

// Serves create, close and cleanup, so a file can be opened and closed on the device.
NTSTATUS BareCreate(PDEVICE_OBJECT, PIRP irp) {
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}
NTSTATUS PassPnp(PDEVICE_OBJECT, PIRP irp) {
  // Skipping passes the lower device the same stack location unchanged.
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(gBareLower, irp);
}
NTSTATUS BareAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  PDEVICE_OBJECT fdo = nullptr;
  // The status of IoCreateDevice is not checked here.
  IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
  gBareLower = IoAttachDeviceToDeviceStack(fdo, pdo);
  return STATUS_SUCCESS;
}
// IRP_MJ_READ is left unset, and the read in the test relies on that.
NTSTATUS BareEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->MajorFunction[IRP_MJ_CREATE] = BareCreate;
  driver->MajorFunction[IRP_MJ_CLOSE] = BareCreate;
  driver->MajorFunction[IRP_MJ_CLEANUP] = BareCreate;
  driver->MajorFunction[IRP_MJ_PNP] = PassPnp;
  driver->DriverExtension->AddDevice = BareAddDevice;
  return STATUS_SUCCESS;
}

// Gives no descriptors and drops every transfer. The test only needs the device to be plugged in
// under its hardware ID.
class NullUsb : public kvp::kernel::ISimUsbDevice {
 public:
  bool DeviceDescriptor(std::vector<uint8_t>&) override { return false; }
  bool ConfigurationDescriptor(uint8_t, std::vector<uint8_t>&) override { return false; }
  NTSTATUS InterfaceFeature(bool, uint16_t, uint16_t) override { return STATUS_SUCCESS; }
  NTSTATUS ResetPipe(uint8_t) override { return STATUS_SUCCESS; }
  void Submit(std::shared_ptr<kvp::kernel::SimUsbTransfer>) override {}
  void Cancel(const std::shared_ptr<kvp::kernel::SimUsbTransfer>&) override {}
  void Disconnected() override {}
};

// The process's own host and its threads live until the process ends, and threads still run
// while static destructors do (the host's own, one given up): there the host is still the active
// one (bin/tests/platform_exit_peer asks from an exit handler that runs after the platform's).
TEST(KernelHostTest, TheProcessHostIsStillActiveWhileStaticDestructorsRun) {
  // Without KV_BIN_DIR the path is relative to the working directory.
  const char* bin = std::getenv("KV_BIN_DIR");
  const std::string peer = std::string(bin ? bin : "bin") + "/tests/platform_exit_peer";
  // 0 only when the peer exits with 0. Its other exit codes, 1 to 4, mark which of its checks
  // failed.
  EXPECT_EQ(std::system(peer.c_str()), 0);
}

TEST(KernelHostTest, UnhandledMajorFunctionIsAnInvalidDeviceRequest) {
  KernelHost host;
  host.RegisterDriver("bare", "USB\\VID_1234&PID_0001", BareEntry);
  host.PlugUsbDevice(std::make_shared<NullUsb>(), "USB\\VID_1234&PID_0001", "1&1");
  // WaitIdle lets the plug's work finish before the interfaces are listed.
  host.WaitIdle();
  auto list = host.EnabledInterfaces(kvp::kernel::kGuidDevInterfaceUsbDevice);
  ASSERT_EQ(list.size(), 1u);
  // Worked example: the hardware ID "USB\VID_1234&PID_0001" becomes "usb#vid_1234&pid_0001",
  // followed by "#1&1" for the instance and the interface GUID, all lower case.
  EXPECT_EQ(list.front().symbolicLink, "\\\\?\\usb#vid_1234&pid_0001#1&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  auto file = host.Open("\\\\?\\USB#VID_1234&PID_0001#1&1#{A5DCBF10-6530-11D2-901F-00C04FB951ED}", &status);
  ASSERT_TRUE(file) << "paths are looked up without regard to case";
  char buffer[4];
  ULONG_PTR info = 0;
  EXPECT_EQ(file->Read(buffer, 4, &info), STATUS_INVALID_DEVICE_REQUEST);
  // The file is closed before the unplug.
  file.reset();
  host.UnplugUsbDevice("1&1");
  host.WaitIdle();
  EXPECT_TRUE(host.EnabledInterfaces(kvp::kernel::kGuidDevInterfaceUsbDevice).empty());
}

TEST(KernelHostTest, StatusToWin32Table) {
  const struct {
    ULONG status;
    DWORD error;
  } cases[] = {
      {0xC000009A, 1450}, {0xC0000056, 5}, {0xC0000001, 31}, {0xC000000D, 87},
      {0xC0000120, 995},  {0x80000011, 170}, {0xA0000102, 0xA0000102}, {0xE0001234, 0xE0001234},
  };
  // The last two statuses have no mapping in the table and come back as themselves.
  for (auto& c : cases) EXPECT_EQ(kvp::kernel::Win32ErrorFromStatus(static_cast<NTSTATUS>(c.status)), c.error);
}

TEST(KernelHostTest, PoolCountsPerTag) {
  const ULONG a = PoolTag("Tst1"), b = PoolTag("Tst2");
  void* x = ExAllocatePoolWithTag(NonPagedPool, 100, a);
  void* y = ExAllocatePoolWithTag(NonPagedPool, 30, a);
  void* z = ExAllocatePoolWithTag(NonPagedPool, 7, b);
  // 100 + 30 = 130 bytes in two blocks under tag a.
  EXPECT_EQ(kvp::kernel::PoolBytes(a), 130u);
  EXPECT_EQ(kvp::kernel::PoolBlocks(a), 2u);
  EXPECT_EQ(kvp::kernel::PoolBlocks(b), 1u);
  // A free without a tag still comes off a's count: 130 − 100 leaves 30.
  ExFreePool(x);
  ExFreePoolWithTag(z, b);
  EXPECT_EQ(kvp::kernel::PoolBytes(a), 30u);
  EXPECT_EQ(kvp::kernel::PoolBlocks(b), 0u);
  ExFreePool(y);
  EXPECT_EQ(kvp::kernel::PoolBlocksAll(), 0u);
}

TEST(KernelHostTest, UnicodeStringsCountBytes) {
  char16_t storage[32];
  // MaximumLength is in bytes: 32 char16_t give 64.
  UNICODE_STRING s{0, sizeof storage, storage};
  UNICODE_STRING prefix;
  RtlInitUnicodeString(&prefix, u"\\Device\\OsciDev");
  // Worked number: fifteen characters of two bytes each make 30, with no terminator counted.
  EXPECT_EQ(prefix.Length, 30);
  EXPECT_EQ(RtlAppendUnicodeStringToString(&s, &prefix), STATUS_SUCCESS);
  char16_t digits[8];
  UNICODE_STRING number{0, sizeof digits, digits};
  EXPECT_EQ(RtlIntegerToUnicodeString(12, 10, &number), STATUS_SUCCESS);
  EXPECT_EQ(RtlAppendUnicodeStringToString(&s, &number), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(s.Buffer, s.Length / 2), u"\\Device\\OsciDev12");
  UNICODE_STRING tiny{0, 4, digits};
  // tiny holds two char16_t (4 bytes), and "123" needs three.
  EXPECT_EQ(RtlIntegerToUnicodeString(123, 10, &tiny), STATUS_BUFFER_TOO_SMALL);
}

TEST(KernelHostTest, WaitTimesOutOnTheVirtualClockAndEventsAreShared) {
  // Time moves only through ClockAdvance until this is reset, after the host has gone out of
  // scope.
  kvp::ClockUseVirtual(true);
  {
    KernelHost host;
    KEVENT event;
    KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    LARGE_INTEGER limit;
    // A negative value is relative and counted in 100 ns units: 1000 ms × 10000 = 10^7.
    limit.QuadPart = -1000 * 10000LL;  // 1000 ms
    auto waiter = std::async(std::launch::async,
                             [&] { return KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &limit); });
    while (kvp::ClockTimedWaiters() == 0) std::this_thread::yield();
    kvp::ClockAdvance(999);
    // At 999 ms, one short of the limit, the waiter still has not returned after 20 real ms. The
    // next 1 ms reaches the limit.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    kvp::ClockAdvance(1);
    EXPECT_EQ(waiter.get(), STATUS_TIMEOUT);

    // A user-mode event referenced by handle is the same object: KeSetEvent wakes user waiters.
    HANDLE user = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    PVOID object = nullptr;
    ASSERT_EQ(ObReferenceObjectByHandle(user, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr),
              STATUS_SUCCESS);
    CloseHandle(user);  // the reference keeps the object
    KeSetEvent(static_cast<PKEVENT>(object), IO_NO_INCREMENT, FALSE);
    // The event was already set, so this wait returns STATUS_SUCCESS without a timeout.
    EXPECT_EQ(KeWaitForSingleObject(object, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    ObDereferenceObject(object);
    // A handle that was never made is refused.
    EXPECT_NE(ObReferenceObjectByHandle(0x12345, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr),
              STATUS_SUCCESS);
  }
  kvp::ClockUseVirtual(false);
}

struct TimerProbe {
  // Atomic because the DPC runs on the host's thread while the test reads the count.
  std::atomic<int> ticks{0};
};
void TickDpc(PKDPC, PVOID context, PVOID, PVOID) {
  EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
  ++static_cast<TimerProbe*>(context)->ticks;
}

TEST(KernelHostTest, PeriodicTimerRunsItsDpcOnTheVirtualClock) {
  kvp::ClockUseVirtual(true);
  {
    KernelHost host;
    TimerProbe probe;
    KTIMER timer;
    KDPC dpc;
    KeInitializeTimer(&timer);
    KeInitializeDpc(&dpc, TickDpc, &probe);
    LARGE_INTEGER due;
    due.QuadPart = -10000000LL;
    // Due 1 s from now, then every 1000 ms. It returns FALSE because the timer was not already
    // set.
    EXPECT_FALSE(KeSetTimerEx(&timer, due, 1000, &dpc));
    // Each step once the host's timer thread has queued what the step before brought.
    kvtest::AdvanceAtRest(3500);
    // The flush lets the queued DPCs finish before they are counted.
    KeFlushQueuedDpcs();
    EXPECT_EQ(probe.ticks.load(), 3);
    // TRUE because the periodic timer was still set. The 5000 ms after it add no ticks.
    EXPECT_TRUE(KeCancelTimer(&timer));
    KeFlushQueuedDpcs();
    kvtest::AdvanceAtRest(5000);
    KeFlushQueuedDpcs();
    EXPECT_EQ(probe.ticks.load(), 3);
  }
  kvp::ClockUseVirtual(false);
}

// A routine still running on an older host holds the flush, whichever host is the newest.
struct HeldDpc {
  // started tells the test the routine is running; release holds it there until the test lets go.
  std::promise<void> started;
  std::promise<void> release;
};
void HoldDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* held = static_cast<HeldDpc*>(context);
  held->started.set_value();
  held->release.get_future().wait();
}

TEST(KernelHostTest, FlushWaitsForTheTimersOwnHost) {
  KernelHost older;
  HeldDpc held;
  KTIMER timer;
  KDPC dpc;
  KeInitializeTimer(&timer);  // on the host active now: the older one
  KeInitializeDpc(&dpc, HoldDpc, &held);
  KernelHost newer;
  // Creating the newer host made it the active one.
  ASSERT_EQ(KernelHost::Active(), &newer);
  LARGE_INTEGER now;
  now.QuadPart = 0;
  // A due time of 0 fires at once, on the timer's own older host.
  KeSetTimerEx(&timer, now, 0, &dpc);
  held.started.get_future().wait();

  // The flush runs on its own thread because it is expected to block while HoldDpc is held.
  auto flushed = std::async(std::launch::async, [] { KeFlushQueuedDpcs(); });
  EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the flush returned while the routine still ran";
  held.release.set_value();
  // Once the routine is released, the flush can return.
  flushed.get();
}

}  // namespace
