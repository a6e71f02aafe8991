// The kernel host: drivers, the plug-and-play worker with the bus's plug and unplug sequences,
// system power, the device-interface registry and the active-host rule.
#include "HostInternal.h"

#include <platform/module.h>

#include "sync/SyncObjects.h"

#include <algorithm>
#include <future>

namespace kvp::kernel {

namespace {

// The live hosts, newest last, and their lock. Both live as long as the process: so do its own
// host and that host's threads, which still run while static destructors do.
std::mutex& ActiveMu() {
  // Allocated with new and never freed, so the lock and list stay usable while static destructors
  // run and a host's threads still call in.
  static auto* mu = new std::mutex;
  return *mu;
}
std::vector<KernelHost*>& Hosts() {
  static auto* hosts = new std::vector<KernelHost*>;
  return *hosts;
}
NoticeSink& DefaultSink() {
  static auto* sink = new NoticeSink;
  return *sink;
}

// Every major function of a new driver object starts here. The request is completed at once with
// Information zero, so a driver that fills only some MajorFunction slots still answers the others.
NTSTATUS InvalidDeviceRequest(PDEVICE_OBJECT, PIRP irp) {
  irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_INVALID_DEVICE_REQUEST;
}

// The host pointer is how driver callbacks find their host.
void InitDriverObject(DRIVER_OBJECT& driver, KernelHost::Impl* host) {
  for (auto& f : driver.MajorFunction) f = InvalidDeviceRequest;
  driver.Host = host;
}

}  // namespace

// The newest live host is the active one; with no host alive it returns null.
KernelHost* KernelHost::Active() {
  std::lock_guard lock(ActiveMu());
  return Hosts().empty() ? nullptr : Hosts().back();
}

// The lock is released before constructing because the constructor takes ActiveMu itself to add
// the host to the list.
KernelHost& KernelHost::EnsureActive() {
  {
    std::lock_guard lock(ActiveMu());
    if (!Hosts().empty()) return *Hosts().back();
  }
  new KernelHost;  // the process's own host lives until the process ends
  std::lock_guard lock(ActiveMu());
  return *Hosts().back();
}

// Each host is pinned by raising its flushers count under timerMu while ActiveMu is held. A host
// removed from the list can therefore gain no new pin, and its destructor waits until every pin
// taken here is dropped by UnpinHost.
std::vector<KernelHost::Impl*> PinLiveHosts() {
  std::lock_guard lock(ActiveMu());
  std::vector<KernelHost::Impl*> hosts;
  for (KernelHost* h : Hosts()) {
    std::lock_guard timers(h->impl()->timerMu);
    ++h->impl()->flushers;
    hosts.push_back(h->impl());
  }
  return hosts;
}

// The destructor waits on dpcIdleCv for flushers to reach zero, so each unpin wakes it.
void UnpinHost(KernelHost::Impl* host) {
  std::lock_guard lock(host->timerMu);
  --host->flushers;
  host->dpcIdleCv.notify_all();
}

void SetDefaultNoticeSink(NoticeSink sink) {
  std::lock_guard lock(ActiveMu());
  DefaultSink() = std::move(sink);
}

// The host is added to the live list last, so Active and PinLiveHosts never see it before its
// worker and DPC threads exist.
KernelHost::KernelHost() : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  {
    std::lock_guard lock(ActiveMu());
    // The sink is copied from the process default when the host is built; later calls to
    // SetDefaultNoticeSink do not reach this host, but SetNoticeSink does.
    impl_->sink = DefaultSink();
  }
  impl_->busDriver = std::make_unique<DRIVER_OBJECT>();
  InitDriverObject(*impl_->busDriver, impl_.get());
  InitBusDriver(*impl_->busDriver);
  impl_->timerWake = std::make_shared<sync::EventObject>(false, false);
  impl_->worker = std::thread([this] { impl_->WorkerLoop(); });
  impl_->dpcThread = std::thread([this] { impl_->DpcLoop(); });
  // Read after the thread is started, because get_id of a default thread would not identify the
  // DPC thread.
  impl_->dpcThreadId = impl_->dpcThread.get_id();
  std::lock_guard lock(ActiveMu());
  Hosts().push_back(this);
}

// Teardown runs in order: unplug and remove each device on the worker, unload the loaded drivers,
// stop and join the worker, stop and join the DPC thread, leave the live list, wait for pins, then
// free device records.
KernelHost::~KernelHost() {
  // Remove what is still plugged, then unload the drivers.
  std::vector<std::string> plugged;
  {
    std::lock_guard lock(impl_->mu);
    // The ids are copied under mu and the nodes looked up again on the worker, since each unplug
    // changes the node list.
    for (auto& n : impl_->nodes) plugged.push_back(n->instanceId);
  }
  for (auto& id : plugged) {
    impl_->Run([&] {
      if (auto node = impl_->FindNode(id)) {
        impl_->DoUnplug(id);
        if (!node->removed) impl_->DoRemove(node);
      }
    });
  }
  impl_->Run([&] {
    for (auto& d : impl_->drivers)
      if (d->loaded) impl_->UnloadDriverLocked(*d);
  });
  {
    std::lock_guard lock(impl_->workMu);
    // WorkerLoop returns only once the queue is empty, so any job already posted still runs before
    // the join.
    impl_->stopping = true;
  }
  impl_->workCv.notify_all();
  impl_->worker.join();
  {
    std::lock_guard lock(impl_->timerMu);
    impl_->dpcStop = true;
  }
  impl_->WakeTimers();
  impl_->dpcThread.join();
  {
    std::lock_guard lock(ActiveMu());
    Hosts().erase(std::remove(Hosts().begin(), Hosts().end(), this), Hosts().end());
  }
  {
    // A flush that found this host still looks at it.
    std::unique_lock lock(impl_->timerMu);
    // Removal from the list came first, so the count can only fall from here.
    impl_->dpcIdleCv.wait(lock, [&] { return impl_->flushers == 0; });
  }
  std::lock_guard lock(impl_->mu);
  // Any record still in devices is freed here, whatever its reference count.
  for (auto* d : impl_->devices) delete d;  // records kept alive by files that outlived the host
  impl_->devices.clear();
}

// ------------------------------------------------------------------------------------------------
// Worker

void KernelHost::Impl::Post(std::function<void()> job) {
  {
    std::lock_guard lock(workMu);
    work.push_back(std::move(job));
  }
  workCv.notify_all();
}

// On the worker the job runs inline; posting it and waiting would block the worker on itself. From
// other threads the job captures by reference safely because this call waits for it to finish.
void KernelHost::Impl::Run(std::function<void()> job) {
  if (std::this_thread::get_id() == worker.get_id()) {
    job();
    return;
  }
  std::promise<void> done;
  auto future = done.get_future();
  Post([&] {
    job();
    done.set_value();
  });
  future.wait();
}

// Jobs run with workMu released, so Post from inside a job does not deadlock.
void KernelHost::Impl::WorkerLoop() {
  std::unique_lock lock(workMu);
  for (;;) {
    workCv.wait(lock, [&] { return stopping || !work.empty(); });
    // Reached with an empty queue only when stopping is set.
    if (work.empty()) return;
    auto job = std::move(work.front());
    work.pop_front();
    // workBusy lets WaitIdle tell a running job from an empty queue; without it WaitIdle could
    // return while the last popped job still runs.
    workBusy = true;
    lock.unlock();
    job();
    // Notices queued by the job are delivered after it, on the worker thread.
    FlushNotices();
    lock.lock();
    workBusy = false;
    workCv.notify_all();
  }
}

void KernelHost::WaitIdle() {
  std::unique_lock lock(impl_->workMu);
  impl_->workCv.wait(lock, [&] { return impl_->work.empty() && !impl_->workBusy; });
}

// The queue is swapped out and the sink copied under mu, then called without the lock so a sink
// may call back into the host. With no sink set, the swapped-out notices are dropped.
void KernelHost::Impl::FlushNotices() {
  std::vector<InterfaceNotice> notices;
  NoticeSink target;
  {
    std::lock_guard lock(mu);
    notices.swap(pendingNotices);
    target = sink;
  }
  if (notices.empty() || !target) return;
  for (auto& n : notices) target(n);
  // One NodesChanged follows each non-empty batch, after its individual notices.
  target(InterfaceNotice{InterfaceNotice::NodesChanged, {}, {}});
}

void KernelHost::SetNoticeSink(NoticeSink sink) {
  std::lock_guard lock(impl_->mu);
  impl_->sink = std::move(sink);
}

// ------------------------------------------------------------------------------------------------
// Drivers

void KernelHost::RegisterDriver(const std::string& service, const std::string& hardwareId,
                                const std::string& module) {
  auto d = std::make_unique<DriverRecord>();
  d->service = service;
  d->hardwareId = hardwareId;
  d->module = module;
  std::lock_guard lock(impl_->mu);
  impl_->drivers.push_back(std::move(d));
}

void KernelHost::RegisterDriver(const std::string& service, const std::string& hardwareId,
                                PDRIVER_INITIALIZE entry) {
  auto d = std::make_unique<DriverRecord>();
  d->service = service;
  d->hardwareId = hardwareId;
  d->entry = entry;
  std::lock_guard lock(impl_->mu);
  impl_->drivers.push_back(std::move(d));
}

// Hardware ids are matched without regard to case, and the first registered match wins.
DriverRecord* KernelHost::Impl::DriverFor(const std::string& hardwareId) {
  std::lock_guard lock(mu);
  for (auto& d : drivers)
    if (Lower(d->hardwareId) == Lower(hardwareId)) return d.get();
  return nullptr;
}

// A record given an entry point uses it directly; otherwise the module is loaded and its
// DriverEntry export looked up. On any failure the record is left unloaded with no object,
// extension or module.
NTSTATUS KernelHost::Impl::LoadDriver(DriverRecord& d) {
  if (d.loaded) return STATUS_SUCCESS;
  PDRIVER_INITIALIZE entry = d.entry;
  if (!entry) {
    d.handle.reset(LoadLibrary(d.module.c_str()));
    if (!d.handle) return STATUS_OBJECT_NAME_NOT_FOUND;
    entry = reinterpret_cast<PDRIVER_INITIALIZE>(reinterpret_cast<void*>(GetProcAddress(d.handle.get(), "DriverEntry")));
    if (!entry) {
      d.handle.reset();
      return STATUS_OBJECT_NAME_NOT_FOUND;
    }
  }
  d.object = std::make_unique<DRIVER_OBJECT>();
  d.extension = std::make_unique<DRIVER_EXTENSION>();
  InitDriverObject(*d.object, this);
  d.extension->DriverObject = d.object.get();
  d.object->DriverExtension = d.extension.get();
  d.name = ToUtf16("\\Driver\\" + d.service);
  d.object->DriverName = {static_cast<USHORT>(d.name.size() * 2), static_cast<USHORT>(d.name.size() * 2 + 2),
                          d.name.data()};
  d.registryPath = ToUtf16("\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\" + d.service);
  UNICODE_STRING path{static_cast<USHORT>(d.registryPath.size() * 2),
                      static_cast<USHORT>(d.registryPath.size() * 2 + 2), d.registryPath.data()};
  // The registry path is built on this stack frame, so it is valid only during this call.
  const NTSTATUS status = entry(d.object.get(), &path);
  if (!NT_SUCCESS(status)) {
    d.object.reset();
    d.extension.reset();
    d.handle.reset();
    return status;
  }
  d.loaded = true;
  return STATUS_SUCCESS;
}

// Called on the worker; the driver's unload routine, if any, runs before its object is freed.
void KernelHost::Impl::UnloadDriverLocked(DriverRecord& d) {
  if (d.object->DriverUnload) d.object->DriverUnload(d.object.get());
  d.object.reset();
  d.extension.reset();
  d.handle.reset();
  d.loaded = false;
}

bool KernelHost::UnloadDriver(const std::string& service) {
  bool done = false;
  impl_->Run([&] {
    for (auto& d : impl_->drivers) {
      if (d->service != service || !d->loaded) continue;
      // A loaded driver that still owns a device object is left loaded, and the call returns
      // false.
      if (d->object->DeviceObject) return;  // devices are removed through plug and play first
      impl_->UnloadDriverLocked(*d);
      done = true;
    }
  });
  return done;
}

bool KernelHost::DriverLoaded(const std::string& service) {
  std::lock_guard lock(impl_->mu);
  for (auto& d : impl_->drivers)
    if (d->service == service) return d->loaded;
  return false;
}

// ------------------------------------------------------------------------------------------------
// Plug and play

std::shared_ptr<DeviceNode> KernelHost::Impl::FindNode(const std::string& instanceId) {
  std::lock_guard lock(mu);
  for (auto& n : nodes)
    if (n->instanceId == instanceId) return n;
  return nullptr;
}

void KernelHost::PlugUsbDevice(std::shared_ptr<ISimUsbDevice> device, const std::string& hardwareId,
                               const std::string& instanceId) {
  impl_->Post([this, device, hardwareId, instanceId] { impl_->DoPlug(device, hardwareId, instanceId); });
}

void KernelHost::UnplugUsbDevice(const std::string& instanceId) {
  impl_->Post([this, instanceId] { impl_->DoUnplug(instanceId); });
}

namespace {
void SetInterfacesOf(KernelHost::Impl& host, PDEVICE_OBJECT pdo, const GUID& cls, bool enable) {
  std::lock_guard lock(host.mu);
  for (auto& i : host.interfaces) {
    if (i.pdo != pdo || !IsEqualGUID(i.interfaceClass, cls) || i.enabled == enable) continue;
    i.enabled = enable;
    host.pendingNotices.push_back(
        {enable ? InterfaceNotice::Arrival : InterfaceNotice::RemoveComplete, i.interfaceClass, i.link});
  }
}
}  // namespace

void KernelHost::Impl::DoPlug(std::shared_ptr<ISimUsbDevice> usb, const std::string& hardwareId,
                              const std::string& instanceId) {
  // A second plug with the same instance id is ignored.
  if (FindNode(instanceId)) return;
  auto node = std::make_shared<DeviceNode>();
  node->instanceId = instanceId;
  node->hardwareId = hardwareId;
  node->usb = std::move(usb);
  {
    std::lock_guard lock(mu);
    nodes.push_back(node);
  }
  // The bus device interface is registered here but stays disabled until the device starts.
  PDEVICE_OBJECT pdo = CreateBusPdo(*this, node);
  IoRegisterDeviceInterface(pdo, &kGuidDevInterfaceUsbDevice, nullptr, nullptr);

  // Without a function driver the device runs raw: its bus interface still comes up.
  DriverRecord* driver = DriverFor(hardwareId);
  // With no matching driver, or one that fails to load, the start request goes to the bus PDO
  // alone.
  if (driver && NT_SUCCESS(LoadDriver(*driver))) {
    const NTSTATUS added = driver->object->DriverExtension->AddDevice(driver->object.get(), pdo);
    // If AddDevice fails or attaches nothing, the node stays listed with its PDO but is never
    // started.
    if (!NT_SUCCESS(added) || !pdo->AttachedDevice) return;
    pdo->AttachedDevice->Flags &= ~DO_DEVICE_INITIALIZING;
  }
  if (NT_SUCCESS(DoPnp(node, IRP_MN_START_DEVICE))) {
    node->started = true;
    SetInterfacesOf(*this, pdo, kGuidDevInterfaceUsbDevice, true);
  }
}

void KernelHost::Impl::DoUnplug(const std::string& instanceId) {
  auto node = FindNode(instanceId);
  // The gone flag makes a second unplug of the same device do nothing.
  if (!node || node->gone) return;
  {
    // Setting gone under busMu lets bus code that holds the lock see either a live device or a
    // gone one, never a change midway.
    std::unique_lock bus(node->busMu);
    node->gone = true;
    node->usb->Disconnected();
  }
  // A device already removed gets no surprise removal.
  if (!node->removed) {
    DoPnp(node, IRP_MN_SURPRISE_REMOVAL);
    node->surpriseRemoved = true;
  }
  {
    std::lock_guard lock(mu);
    for (auto& i : interfaces) {
      if (i.pdo != node->pdo || !i.enabled) continue;
      i.enabled = false;
      pendingNotices.push_back({InterfaceNotice::RemoveComplete, i.interfaceClass, i.link});
    }
  }
  FlushNotices();  // the notices go out after the driver has handled the surprise removal
  bool filesOpen;
  {
    std::lock_guard lock(mu);
    // While files stay open the remove is deferred to FileClosed, which posts it when the last one
    // closes.
    filesOpen = node->openFiles > 0;
    node->removeWhenClosed = filesOpen;
  }
  if (!filesOpen) DoRemove(node);
}

void KernelHost::Impl::DoRemove(const std::shared_ptr<DeviceNode>& node) {
  // The removed flag makes this safe to reach from unplug, SendPnp and the destructor alike.
  if (node->removed) return;
  DoPnp(node, IRP_MN_REMOVE_DEVICE);
  node->removed = true;
  node->started = false;
  {
    std::lock_guard lock(mu);
    for (auto& i : interfaces) {
      if (i.pdo == node->pdo && i.enabled)
        pendingNotices.push_back({InterfaceNotice::RemoveComplete, i.interfaceClass, i.link});
    }
    // Interface records of the PDO are dropped whether enabled or not; notices went out only for
    // the enabled ones.
    std::erase_if(interfaces, [&](const InterfaceRecord& i) { return i.pdo == node->pdo; });
    std::erase(nodes, node);
  }
  // A remove sent without an unplug still marks the device gone and tells the simulated device it
  // is disconnected.
  if (!node->gone) {
    std::unique_lock bus(node->busMu);
    node->gone = true;
    node->usb->Disconnected();
  }
  // The PDO is deleted last, after the stack has handled the remove and no interface or node
  // refers to it.
  IoDeleteDevice(node->pdo);
}

void KernelHost::Impl::FileClosed(const std::shared_ptr<DeviceNode>& node) {
  bool remove = false;
  {
    std::lock_guard lock(mu);
    // For example, with two files open after an unplug, the first close leaves one and does
    // nothing; the second reaches zero and triggers the remove exactly once, since the flag is
    // cleared here.
    if (--node->openFiles == 0 && node->removeWhenClosed) {
      node->removeWhenClosed = false;
      remove = true;
    }
  }
  // The remove is posted to the worker, where the other plug-and-play steps run.
  if (remove) Post([this, node] { DoRemove(node); });
}

// The request goes to the top of the device's stack.
NTSTATUS KernelHost::Impl::DoPnp(const std::shared_ptr<DeviceNode>& node, UCHAR minor) {
  PDEVICE_OBJECT top = TopOfStack(node->pdo);
  DEVICE_CAPABILITIES caps{};
  return SendAndWait(
      top,
      [&](PIO_STACK_LOCATION sp) {
        sp->MajorFunction = IRP_MJ_PNP;
        sp->MinorFunction = minor;
        // caps is a local; it remains valid because SendAndWait does not return until the request
        // is done.
        if (minor == IRP_MN_QUERY_CAPABILITIES) {
          caps.Size = sizeof caps;
          caps.Version = 1;
          sp->Parameters.DeviceCapabilities.Capabilities = &caps;
        }
      },
      nullptr, nullptr, nullptr, STATUS_NOT_SUPPORTED);
}

NTSTATUS KernelHost::SendPnp(const std::string& instanceId, UCHAR minor) {
  NTSTATUS status = STATUS_NO_SUCH_DEVICE;
  impl_->Run([&] {
    auto node = impl_->FindNode(instanceId);
    if (!node) return;
    // A remove request goes through DoRemove so the node, its interfaces and its PDO are cleaned
    // up too, and it always reports success.
    if (minor == IRP_MN_REMOVE_DEVICE) {
      status = STATUS_SUCCESS;
      impl_->DoRemove(node);
      return;
    }
    status = impl_->DoPnp(node, minor);
    // Start and stop also switch the bus interface on or off; a failed start or stop leaves the
    // node's state as it was.
    if (minor == IRP_MN_START_DEVICE && NT_SUCCESS(status)) {
      node->started = true;
      SetInterfacesOf(*impl_, node->pdo, kGuidDevInterfaceUsbDevice, true);
    } else if (minor == IRP_MN_STOP_DEVICE && NT_SUCCESS(status)) {
      node->started = false;
      SetInterfacesOf(*impl_, node->pdo, kGuidDevInterfaceUsbDevice, false);
    } else if (minor == IRP_MN_SURPRISE_REMOVAL) {
      node->surpriseRemoved = true;
    }
  });
  return status;
}

namespace {
// The started nodes with an attached driver are collected under mu and then sent the power request
// without it. The first failure is returned at once, and the nodes after it receive no request.
NTSTATUS SystemPower(KernelHost::Impl& host, UCHAR minor, SYSTEM_POWER_STATE state) {
  std::vector<std::shared_ptr<DeviceNode>> started;
  {
    std::lock_guard lock(host.mu);
    for (auto& n : host.nodes)
      if (n->started && n->pdo->AttachedDevice) started.push_back(n);
  }
  for (auto& node : started) {
    const NTSTATUS status = host.SendAndWait(
        TopOfStack(node->pdo),
        [&](PIO_STACK_LOCATION sp) {
          sp->MajorFunction = IRP_MJ_POWER;
          sp->MinorFunction = minor;
          sp->Parameters.Power.Type = SystemPowerState;
          sp->Parameters.Power.State.SystemState = state;
        },
        nullptr, nullptr, nullptr, STATUS_NOT_SUPPORTED);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}
}  // namespace

NTSTATUS KernelHost::QuerySystemPower(SYSTEM_POWER_STATE state) {
  NTSTATUS status = STATUS_SUCCESS;
  impl_->Run([&] { status = SystemPower(*impl_, IRP_MN_QUERY_POWER, state); });
  return status;
}

NTSTATUS KernelHost::SetSystemPower(SYSTEM_POWER_STATE state) {
  NTSTATUS status = STATUS_SUCCESS;
  impl_->Run([&] { status = SystemPower(*impl_, IRP_MN_SET_POWER, state); });
  return status;
}

DEVICE_POWER_STATE KernelHost::DevicePowerState(const std::string& instanceId) {
  auto node = impl_->FindNode(instanceId);
  // The power state is read under mu; an unknown instance id gives PowerDeviceUnspecified.
  std::lock_guard lock(impl_->mu);
  return node ? node->devicePower : PowerDeviceUnspecified;
}

std::vector<DeviceInterfaceInfo> KernelHost::EnabledInterfaces(const GUID& cls) {
  std::vector<DeviceInterfaceInfo> out;
  std::lock_guard lock(impl_->mu);
  for (auto& i : impl_->interfaces)
    if (i.enabled && IsEqualGUID(i.interfaceClass, cls)) out.push_back({i.interfaceClass, i.link, i.instanceId});
  return out;
}

std::vector<std::string> KernelHost::DeviceNames() {
  std::vector<std::string> out;
  std::lock_guard lock(impl_->mu);
  for (auto* d : impl_->devices)
    if (!d->deleted && !d->name.empty()) out.push_back(d->name);
  return out;
}

// Gives 2 while the host lives, counting the worker and DPC threads.
size_t KernelHost::ThreadCount() {
  return (impl_->worker.joinable() ? 1 : 0) + (impl_->dpcThread.joinable() ? 1 : 0);
}

void KernelHost::RefuseAttach(bool refuse) {
  std::lock_guard lock(impl_->mu);
  impl_->refuseAttach = refuse;
}

// The caller holds mu. A record is freed only once it is both deleted and unreferenced.
void KernelHost::Impl::FreeDeviceIfUnused(DeviceRecord* record) {
  if (!record->deleted || record->refs > 0) return;
  std::erase(devices, record);
  delete record;
}

// Dropping the last reference to a deleted record frees it here.
void KernelHost::Impl::ReleaseDeviceRef(DeviceRecord* record) {
  std::lock_guard lock(mu);
  --record->refs;
  FreeDeviceIfUnused(record);
}

DWORD Win32ErrorFromStatus(NTSTATUS status) {
  const ULONG s = static_cast<ULONG>(status);
  // For example 0xE0000001 has this bit set and is returned as is.
  if (s & 0x20000000u) return s;  // a customer status passes through unchanged
  static const struct {
    ULONG status;
    DWORD error;
  } kMap[] = {
      {0xC000009Au, 1450},  // insufficient resources -> ERROR_NO_SYSTEM_RESOURCES
      {0xC0000056u, 5},     // delete pending -> ERROR_ACCESS_DENIED
      {0xC0000001u, 31},    // unsuccessful -> ERROR_GEN_FAILURE
      {0xC000000Du, 87},    // invalid parameter
      {0xC0000120u, 995},   // cancelled -> ERROR_OPERATION_ABORTED
      {0x80000011u, 170},   // device busy -> ERROR_BUSY
      {0xC0000034u, 2},     // object name not found -> ERROR_FILE_NOT_FOUND
      {0xC0000010u, 1},     // invalid device request -> ERROR_INVALID_FUNCTION
      {0xC000009Du, 1167},  // device not connected
      {0xC000000Eu, 1167},  // no such device
      {0x00000102u, 1460},  // time-out (only reached as an error by callers that ask)
  };
  for (auto& m : kMap)
    if (m.status == s) return m.error;
  // Any status neither flagged nor in the table, success codes included, yields 31, the same as
  // unsuccessful.
  return 31;
}

}  // namespace kvp::kernel
