// CFile over a POSIX descriptor. Share modes are kept as open-file-description byte locks on a
// small lock file per file (named by device and inode in the per-user runtime folder), so they
// hold between handles of one process as between processes: each open takes a shared lock on a
// byte for every access it has and every access it denies, after checking under a gate lock that
// no earlier open denies its access or has an access it denies.
#include <platform/afxfile.h>
#include <platform/codepage.h>
#include <platform/files.h>

#include "files/FileErrors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kvp::afx {
namespace {

// Byte offsets in the lock file.
enum : off_t { kAccessRead = 0, kAccessWrite = 1, kDenyRead = 2, kDenyWrite = 3, kGate = 4 };

// Takes or drops a one-byte open-file-description lock on the lock file. With wait set it blocks
// until the byte is free; otherwise a conflicting lock makes it return false at once. Only EINTR
// is retried. Because the lock belongs to the open description, the locks go away when that
// descriptor is closed.
bool Lock(int fd, short type, off_t byte, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Whether another open holds the byte.
bool Held(int fd, off_t byte) {
  // Probing with a write-lock type makes F_OFD_GETLK report any shared or exclusive lock that
  // conflicts with it. Locks held through this same description never conflict, so only other
  // opens are seen.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// As every file function of the platform maps errno, except where the class library's own
// codes differ: a seek before the start, a file that exists.
LONG WindowsError(int err) {
  // Callers that can get EINVAL for reasons other than seeking swap it for another errno before
  // calling. SetLength, for example, passes EACCES instead.
  switch (err) {
    case EINVAL: return ERROR_NEGATIVE_SEEK;
    case EEXIST: return ERROR_FILE_EXISTS;
    default: return static_cast<LONG>(kvp::files::ErrorFromErrno(err));
  }
}

std::string LinuxPath(LPCSTR name) { return MapPath(name); }

}  // namespace
}  // namespace kvp::afx

using namespace kvp::afx;

// Several codes share one cause; for example, ERROR_PATH_NOT_FOUND and ERROR_FILENAME_EXCED_RANGE
// both give badPath. Any code not listed, such as ERROR_FILE_EXISTS or ERROR_INVALID_PARAMETER,
// becomes genericException.
int CFileException::OsErrorToException(LONG osError) {
  switch (osError) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILENAME_EXCED_RANGE: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    case ERROR_NEGATIVE_SEEK: return badSeek;
    default: return genericException;
  }
}

// helpContext is cleared even when the call fails. snprintf cuts a long message to size - 1
// characters and always ends it with a NUL.
BOOL CFileException::GetErrorMessage(LPSTR buffer, UINT size, UINT* helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!buffer || size == 0) return FALSE;
  const char* name = m_strFileName.IsEmpty() ? "an unnamed file" : m_strFileName.GetString();
  const char* pattern;
  switch (m_cause) {
    case fileNotFound: pattern = "The file '%s' was not found."; break;
    case badPath: pattern = "All or part of the path '%s' is not valid."; break;
    case tooManyOpenFiles: pattern = "Too many files are open to open '%s'."; break;
    case accessDenied: pattern = "Access to '%s' was denied."; break;
    case invalidFile: pattern = "An invalid file handle was used with '%s'."; break;
    case directoryFull: pattern = "The folder is full; '%s' cannot be created."; break;
    case badSeek: pattern = "Error moving the file position of '%s'."; break;
    case hardIO: pattern = "A hardware error occurred while accessing '%s'."; break;
    case sharingViolation: pattern = "A sharing violation occurred while accessing '%s'."; break;
    case lockViolation: pattern = "A locking violation occurred while accessing '%s'."; break;
    case diskFull: pattern = "The disk is full while accessing '%s'."; break;
    case endOfFile: pattern = "An attempt was made to access '%s' past its end."; break;
    case none: pattern = "No error occurred with '%s'."; break;
    default: pattern = "An unexpected error occurred while accessing '%s'."; break;
  }
  snprintf(buffer, size, pattern, name);
  return TRUE;
}

// ------------------------------------------------------------------------------------------------

CFile::CFile(LPCSTR fileName, UINT openFlags) {
  // The error is gathered into a local object first, then rethrown as a heap copy, so the catcher
  // receives a CFileException pointer.
  CFileException error;
  if (!Open(fileName, openFlags, &error)) {
    throw new CFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
  }
}

// Abort ignores close errors, so destruction never throws.
CFile::~CFile() {
  if (m_hFile != hFileNull) Abort();
}

BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
  // Fills the caller's exception when one is given, sets the thread's last error, and always
  // yields FALSE, so each failure path can simply return it.
  auto fail = [&](LONG osError) {
    if (error) {
      error->m_lOsError = osError;
      error->m_cause = CFileException::OsErrorToException(osError);
      error->m_strFileName = fileName ? fileName : "";
    }
    SetLastError(static_cast<DWORD>(osError));
    return FALSE;
  };
  // An object that is already open is refused rather than reopened, so its descriptor and share
  // locks are not lost.
  if (m_hFile != hFileNull || !fileName || !fileName[0]) return fail(ERROR_INVALID_PARAMETER);
  const UINT access = openFlags & 3;
  // Any share value other than exclusive, deny-read or deny-write denies nothing.
  const UINT share = openFlags & 0x70;
  const bool read = access == modeRead || access == modeReadWrite;
  const bool write = access == modeWrite || access == modeReadWrite;
  const bool denyRead = share == shareExclusive || share == shareDenyRead;
  const bool denyWrite = share == shareExclusive || share == shareDenyWrite;

  const std::string path = LinuxPath(fileName);
  int flags = O_CLOEXEC | (access == modeRead ? O_RDONLY : access == modeWrite ? O_WRONLY : O_RDWR);
  if (openFlags & modeCreate) flags |= O_CREAT;  // truncated below, once the sharing allows it
  const int fd = open(path.c_str(), flags, 0666);
  // For a missing file, the code checks whether the folder exists, to tell a bad path from a
  // missing file. "/a/b/c.txt" with no "/a/b" gives ERROR_PATH_NOT_FOUND; with "/a/b" present, the
  // errno mapping is used. A name directly under "/" skips the check because slash is 0.
  if (fd < 0) {
    const int e = errno;
    const size_t slash = path.rfind('/');
    struct stat folder;
    if (e == ENOENT && slash != std::string::npos && slash > 0 &&
        stat(path.substr(0, slash).c_str(), &folder) != 0) {
      return fail(ERROR_PATH_NOT_FOUND);
    }
    return fail(WindowsError(e));
  }
  struct stat st;
  // A directory opens under POSIX but cannot be a CFile, so it is refused as access denied.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return fail(ERROR_ACCESS_DENIED);
  }

  // Naming by device and inode lets every path or link to one file meet at the same lock file. The
  // longest name is "/share-" plus two 16-digit hex numbers, a dash and a NUL, which is 41 bytes
  // and fits in 64.
  char lockName[64];
  snprintf(lockName, sizeof lockName, "/share-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
           static_cast<unsigned long long>(st.st_ino));
  const int lockFd = open((kvp::RuntimeDir() + lockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) {
    close(fd);
    return fail(ERROR_ACCESS_DENIED);
  }
  // The exclusive gate byte makes checking and taking the share bytes one step. Without it, two
  // opens could both see no conflict and both take their bytes.
  Lock(lockFd, F_WRLCK, kGate, true);
  // Example: an open for reading with shareDenyWrite holds kAccessRead and kDenyWrite. A later
  // open for writing finds kDenyWrite held and fails. A later read-only open with no deny flags
  // finds nothing held and succeeds.
  const bool conflict = (read && Held(lockFd, kDenyRead)) || (write && Held(lockFd, kDenyWrite)) ||
                        (denyRead && Held(lockFd, kAccessRead)) || (denyWrite && Held(lockFd, kAccessWrite));
  if (!conflict) {
    // The bytes are taken as shared locks so any number of compatible opens can hold them
    // together. No one takes a write lock on these bytes, so these calls do not need to wait.
    if (read) Lock(lockFd, F_RDLCK, kAccessRead, false);
    if (write) Lock(lockFd, F_RDLCK, kAccessWrite, false);
    if (denyRead) Lock(lockFd, F_RDLCK, kDenyRead, false);
    if (denyWrite) Lock(lockFd, F_RDLCK, kDenyWrite, false);
  }
  // The gate is released on both paths, but the share bytes stay held until lockFd is closed.
  Lock(lockFd, F_UNLCK, kGate, false);
  if (conflict) {
    close(lockFd);
    close(fd);
    return fail(ERROR_SHARING_VIOLATION);
  }
  // Truncation runs only after the sharing check, so a refused open never empties a file that
  // another open is using. If it fails, closing lockFd releases the share bytes just taken.
  if ((openFlags & modeCreate) && !(openFlags & modeNoTruncate) && ftruncate(fd, 0) != 0) {
    const int e = errno;
    close(lockFd);
    close(fd);
    return fail(WindowsError(e));
  }
  m_hFile = fd;
  // shareLock_ must stay open for as long as m_hFile does, because closing it ends this open's
  // share locks.
  shareLock_ = lockFd;
  m_strFileName = fileName;
  return TRUE;
}

void CFile::ThrowErrno(int err) const {
  const LONG os = WindowsError(err);
  throw new CFileException(CFileException::OsErrorToException(os), os, m_strFileName);
}

// Loops until count bytes are read or end of file is reached, so a short result means end of file.
// A zero count returns before the buffer is checked.
UINT CFile::Read(void* buffer, UINT count) {
  if (m_hFile == hFileNull) throw new CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  if (count == 0) return 0;
  if (!buffer) throw new CFileException(CFileException::genericException, ERROR_INVALID_PARAMETER, m_strFileName);
  UINT done = 0;
  while (done < count) {
    ssize_t n = read(m_hFile, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno == EBADF ? EACCES : errno);  // EBADF: not opened for reading
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  if (m_hFile == hFileNull) throw new CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  if (count == 0) return;
  if (!buffer) throw new CFileException(CFileException::genericException, ERROR_INVALID_PARAMETER, m_strFileName);
  UINT done = 0;
  while (done < count) {
    ssize_t n = write(m_hFile, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno == EBADF ? EACCES : errno);
    // A write that makes no progress would loop forever, so it is reported as a full disk.
    if (n == 0) ThrowErrno(ENOSPC);
    done += static_cast<UINT>(n);
  }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (m_hFile == hFileNull) throw new CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  // Any from other than begin, current or end gives -1 and is rejected as a bad seek.
  const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : from == end ? SEEK_END : -1;
  if (whence < 0) throw new CFileException(CFileException::badSeek, ERROR_INVALID_PARAMETER, m_strFileName);
  off_t at = lseek(m_hFile, static_cast<off_t>(offset), whence);
  // Every lseek failure is reported as a negative seek, whatever its errno. For example, Seek(-10,
  // begin) fails with EINVAL and becomes badSeek.
  if (at < 0) {
    throw new CFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName);
  }
  return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetPosition() const {
  if (m_hFile == hFileNull) throw new CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  // A zero move from SEEK_CUR reports the position without changing it.
  off_t at = lseek(m_hFile, 0, SEEK_CUR);
  if (at < 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetLength() const {
  if (m_hFile == hFileNull) throw new CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  struct stat st;
  if (fstat(m_hFile, &st) != 0) ThrowErrno(errno);
  // The size is read through fstat, so the file position is not disturbed.
  return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG length) {
  if (m_hFile == hFileNull) throw new CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  // EINVAL is turned into EACCES so it maps to access denied instead of the negative-seek code
  // that WindowsError gives EINVAL.
  if (ftruncate(m_hFile, static_cast<off_t>(length)) != 0) ThrowErrno(errno == EINVAL ? EACCES : errno);
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  // EINVAL means the descriptor does not support syncing, and it is ignored. Flush on a closed
  // file does nothing.
  if (fsync(m_hFile) != 0 && errno != EINVAL) ThrowErrno(errno);
}

void CFile::Close() {
  if (m_hFile == hFileNull) return;
  const int fd = m_hFile;
  // The handle is cleared before closing, so even if close throws, the object counts as closed and
  // the destructor does not close the descriptor again.
  m_hFile = hFileNull;
  if (shareLock_ >= 0) close(shareLock_);
  shareLock_ = -1;
  if (close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
}

// Like Close, but errors are ignored and nothing is thrown, which is why the destructor can use
// it.
void CFile::Abort() {
  if (m_hFile == hFileNull) return;
  close(m_hFile);
  m_hFile = hFileNull;
  if (shareLock_ >= 0) close(shareLock_);
  shareLock_ = -1;
}

CString CFile::GetFileName() const {
  const std::string& path = m_strFileName.str();
  // Both separators are accepted, so "C:\\data\\a.txt" and "/data/a.txt" both give "a.txt". A name
  // with no separator is returned whole.
  const size_t cut = path.find_last_of("\\/");
  return CString(cut == std::string::npos ? path : path.substr(cut + 1));
}
