// Default behaviour of a file object and the completion of overlapped requests.
#include "FileObject.h"

#include "sync/SyncObjects.h"

#include <platform/sync.h>

namespace kvp {

DWORD FileObject::Read(void*, DWORD, OVERLAPPED*, DWORD* bytes) {
  *bytes = 0;
  return ERROR_INVALID_FUNCTION;
}

DWORD FileObject::Write(const void*, DWORD, OVERLAPPED*, DWORD* bytes) {
  *bytes = 0;
  return ERROR_INVALID_FUNCTION;
}

DWORD FileObject::IoControl(DWORD, const void*, DWORD, void*, DWORD, OVERLAPPED*, DWORD* bytes) {
  *bytes = 0;
  return ERROR_INVALID_FUNCTION;
}

DWORD FileObject::Flush() { return ERROR_SUCCESS; }

DWORD FileObject::Cancel(OVERLAPPED*) { return ERROR_NOT_FOUND; }

void FileObject::OnHandleClosed() {
  Cancel(nullptr);
  OnClose();
}

void FileObject::Complete(OVERLAPPED* ov, DWORD error, DWORD bytes) {
  // Looked up before the wait lock is taken: the handle table has a lock of its own.
  const std::shared_ptr<sync::EventObject> event =
      ov->hEvent ? HandleTable::Instance().GetAs<sync::EventObject>(ov->hEvent) : nullptr;
  {
    // The event is set and the result published in one hold of the wait lock, the event first: a
    // caller that has seen the result (GetOverlappedResult looks without a lock) may reuse the
    // OVERLAPPED and its event at once, and no late setting of this request's event can reach the
    // next one. A thread waiting on the event is woken when the lock is let go, with the result in
    // place, so it never wakes to a lock this thread still holds.
    std::lock_guard lock(WaitLock());
    if (event) event->SetLocked();
    __atomic_store_n(&ov->InternalHigh, static_cast<ULONG_PTR>(bytes), __ATOMIC_RELAXED);
    __atomic_store_n(&ov->Internal, static_cast<ULONG_PTR>(error), __ATOMIC_RELEASE);
  }
  // A caller in WaitCompleted has either seen the result or sleeps by now.
  { std::lock_guard lock(completionMu_); }
  completionCv_.notify_all();
}

void FileObject::WaitCompleted(OVERLAPPED* ov) {
  std::unique_lock lock(completionMu_);
  completionCv_.wait(lock, [ov] { return HasOverlappedIoCompleted(ov); });
}

bool FileObject::IsCompleted(OVERLAPPED* ov) { return HasOverlappedIoCompleted(ov); }

}  // namespace kvp
