#include "RegistryStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kvp::registry {

namespace {

constexpr int kSchemaVersion = 1;
// The longest one operation waits for another process's lock on the store. Our own transactions
// hold it for milliseconds; a store held longer is locked by someone else, and a start-up that
// reads a few dozen values must not wait that long for each of them.
constexpr int kBusyTimeoutMs = 3000;
// Once an operation has waited the whole bound in vain, the following ones only look again
// briefly until one gets through: the store is said to be locked, not waited for again and again.
constexpr int kBusyWhileLockedMs = 100;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  folded BLOB NOT NULL,"
    "  UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  key INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  folded BLOB NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, folded));";

// A prepared statement; the destructor finalizes it.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int i, int64_t v) {
    if (ok()) rc_ = sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Stmt& Bind(int i, const std::string& bytes) {
    if (!ok()) return *this;
    rc_ = bytes.empty() ? sqlite3_bind_zeroblob(stmt_, i, 0)
                        : sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() {
    if (!ok()) return rc_;
    rc_ = sqlite3_step(stmt_);
    return rc_;
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string Bytes(int col) const {
    const void* p = sqlite3_column_blob(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }
  int rc() const { return rc_; }

 private:
  bool ok() const { return rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE; }
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { rc_ = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); }
  ~Transaction() {
    if (rc_ == SQLITE_OK && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  int rc() const { return rc_; }
  int Commit() {
    done_ = true;
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* db_;
  int rc_;
  bool done_ = false;
};

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = getenv(name);
  return v && v[0] ? std::string(v) : fallback;
}

std::string Home() { return EnvOr("HOME", "/tmp"); }

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool MakeFolders(const std::string& filePath) {
  for (size_t slash = filePath.find('/', 1); slash != std::string::npos; slash = filePath.find('/', slash + 1)) {
    const std::string dir = filePath.substr(0, slash);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder that decides whether the store's file can be made there: its own, or the nearest one
// above it that is there (the first write makes the rest).
std::string NearestFolder(const std::string& path) {
  std::string folder = FolderOf(path);
  while (!FileExists(folder) && folder != "." && folder != "/") folder = FolderOf(folder);
  return folder;
}

bool MayWriteFolder(const std::string& folder) {
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Whether this process may write the store: SQLite writes its file and makes and removes the
// write-ahead log and its shared index beside it, in its folder. Asked with the process's
// effective rights, so a read-only mount counts as read-only too.
bool MayWrite(const std::string& path) {
  if (!MayWriteFolder(NearestFolder(path))) return false;
  return !FileExists(path) || faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// The file as an SQLite URI with the parameters; '%', '?' and '#' of the name escaped.
std::string FileUri(const std::string& path, const char* parameters) {
  std::string uri = path[0] == '/' ? "file://" : "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  return uri + "?" + parameters;
}

// The bytes of a database file that SQLite's readers and writers lock (os_unix.c): a reader holds
// a read lock on the SHARED range, taken while it holds one on the PENDING byte; a writer waiting
// to write the file holds a write lock on PENDING, and one writing it (or holding the database
// exclusively) a write lock on the whole SHARED range.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

bool LockRange(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Takes a reader's shared lock on the database file as SQLite does, waiting up to `timeoutMs` for
// a process that writes the file or holds the store exclusively; the descriptor that holds it, or
// -1 with the error. The lock belongs to the descriptor (an open-file-description lock), so SQLite's
// own descriptors of the file in this process neither see it nor let it go.
int TakeSharedLock(const std::string& path, int timeoutMs, LONG& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTOPEN;
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (LockRange(fd, F_RDLCK, kPendingByte, 1)) {
      const bool shared = LockRange(fd, F_RDLCK, kSharedFirst, kSharedSize);
      LockRange(fd, F_UNLCK, kPendingByte, 1);
      if (shared) return fd;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      error = ERROR_SHARING_VIOLATION;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// What changes when another process opens the store to write it (it makes the shared index) or
// writes its file: the file's identity, size and times, and whether the index is there.
std::string Look(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "gone";
  char look[160];
  snprintf(look, sizeof look, "%llu:%llu:%lld:%lld.%09ld:%lld.%09ld:%d", static_cast<unsigned long long>(st.st_dev),
           static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
           static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec, static_cast<long long>(st.st_ctim.tv_sec),
           st.st_ctim.tv_nsec, FileExists(path + "-shm") ? 1 : 0);
  return look;
}

LONG StepError(int rc) {
  switch (rc) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
      return ERROR_BADDB;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_SHARING_VIOLATION;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_FULL:
    case SQLITE_IOERR:
      return ERROR_CANTWRITE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Folds what the write-ahead log holds into the database file, as far as no reader of another
// process still needs the older state: the file alone then holds every value written, so a copy
// of it is whole. A checkpoint that cannot finish now is done by a later one or at the last close.
void Checkpoint(sqlite3* db) { sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); }

// Recognises the file before anything is written to it: its schema version (0 for a database
// without tables, which a first write makes a store), ERROR_BADDB for a foreign or damaged file
// (left as it is), or the error of a file that cannot be read.
LONG Recognise(sqlite3* db, int64_t& version) {
  int64_t tables = -1;
  version = -1;
  int rc;
  {
    Stmt v(db, "PRAGMA user_version");
    if ((rc = v.Step()) == SQLITE_ROW) version = v.Int(0);
  }
  if (rc == SQLITE_ROW) {
    Stmt t(db, "SELECT count(*) FROM sqlite_master");
    if ((rc = t.Step()) == SQLITE_ROW) tables = t.Int(0);
  }
  if (rc != SQLITE_ROW) return StepError(rc);
  if (version > kSchemaVersion || (version == 0 && tables != 0)) return ERROR_BADDB;
  return ERROR_SUCCESS;
}

// At exit the connections are closed; the last connection to a store folds the log into the
// database file and removes it.
struct CloseAtExit {
  ~CloseAtExit() { RegistryStore::CloseAll(); }
} closeAtExit;

}  // namespace

std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& ch : folded) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 0x20);
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) ch = static_cast<char>(c - 0x20);
    else if (c == 0x9A || c == 0x9C || c == 0x9E) ch = static_cast<char>(c - 0x10);
    else if (c == 0xFF) ch = static_cast<char>(0x9F);
  }
  return folded;
}

RegistryStore& RegistryStore::Of(StoreKind kind) {
  // Never destroyed: other modules' static destructors may still use the registry.
  static RegistryStore* machine = new RegistryStore(StoreKind::Machine);
  static RegistryStore* user = new RegistryStore(StoreKind::User);
  static const bool forkSafe = [] {
    pthread_atfork(&RegistryStore::BeforeFork, &RegistryStore::AfterFork, &RegistryStore::AfterFork);
    return true;
  }();
  (void)forkSafe;
  return kind == StoreKind::Machine ? *machine : *user;
}

// A database connection must not cross fork(): SQLite keeps per-process lock state that the child
// would inherit without the locks themselves. The connections are closed before the fork (with no
// operation in flight) and opened again by the next operation, in the parent and in the child.
void RegistryStore::BeforeFork() {
  for (RegistryStore* store : {&Of(StoreKind::Machine), &Of(StoreKind::User)}) {
    store->lock_.lock();
    store->Close();
  }
}

void RegistryStore::CloseAll() {
  for (RegistryStore* store : {&Of(StoreKind::Machine), &Of(StoreKind::User)}) {
    std::lock_guard guard(store->lock_);
    store->Close();
  }
}

void RegistryStore::AfterFork() {
  for (RegistryStore* store : {&Of(StoreKind::User), &Of(StoreKind::Machine)}) store->lock_.unlock();
}

std::string RegistryStore::Path() const {
  if (kind_ == StoreKind::Machine)
    return EnvOr("KV_REGISTRY_MACHINE", EnvOr("XDG_DATA_HOME", Home() + "/.local/share") + "/kv310/registry/machine.db");
  return EnvOr("KV_REGISTRY_USER", EnvOr("XDG_CONFIG_HOME", Home() + "/.config") + "/kv310/registry/user.db");
}

void RegistryStore::Close() {
  // A connection that came through a fork anyway (a fork by raw syscall) belongs to the parent:
  // it is dropped, never closed here.
  if (db_ && openPid_ == getpid()) sqlite3_close_v2(db_);
  if (lockFd_ >= 0) close(lockFd_);
  db_ = nullptr;
  openPath_.clear();
  readOnly_ = immutable_ = false;
  lockFd_ = -1;
  alone_.clear();
}

LONG RegistryStore::Result(LONG r) {
  const LONG error = r < 0 ? Fail(static_cast<int>(-r)) : r;
  // Only a lock that outlasted the bound counts; any other outcome got through the locks.
  const bool locked = error == ERROR_SHARING_VIOLATION;
  if (locked != lockedOut_) {
    lockedOut_ = locked;
    if (db_) sqlite3_busy_timeout(db_, BusyTimeoutMs());
  }
  return error;
}

int RegistryStore::BusyTimeoutMs() const { return lockedOut_ ? kBusyWhileLockedMs : kBusyTimeoutMs; }

LONG RegistryStore::Fail(int sqliteCode) {
  const LONG error = StepError(sqliteCode);
  // After damage is found, reopen next time (the file may have been replaced meanwhile).
  if (error == ERROR_BADDB) Close();
  return error;
}

sqlite3* RegistryStore::Open(Use use, LONG& error) {
  error = ERROR_SUCCESS;
  const std::string path = Path();
  if (db_ && (path != openPath_ || openPid_ != getpid())) Close();
  // A connection that only reads serves one operation (see Read).
  if (db_ && readOnly_) Close();
  if (db_) return db_;
  if (!FileExists(path)) {
    if (use != Use::kCreate) return nullptr;
    if (!MakeFolders(path)) {
      error = ERROR_CANTOPEN;
      return nullptr;
    }
  }
  if (!MayWrite(path)) {
    if (use == Use::kRead) return OpenToRead(path, error);
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    error = ERROR_CANTOPEN;
    return nullptr;
  }
  sqlite3_busy_timeout(db, BusyTimeoutMs());

  // Recognise the file before anything is written to it: a foreign or damaged file stays as it is.
  int64_t version = -1;
  if ((error = Recognise(db, version)) != ERROR_SUCCESS) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  if (version == 0) {
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      Transaction tx(db);
      rc = tx.rc();
      if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) rc = tx.Commit();
    }
    if (rc == SQLITE_OK) Checkpoint(db);
    if (rc != SQLITE_OK) {
      sqlite3_close_v2(db);
      error = StepError(rc);
      return nullptr;
    }
  }
  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  db_ = db;
  openPath_ = path;
  openPid_ = getpid();
  return db_;
}

// A store this process may not write is read without making anything beside it. Where the shared
// index of the write-ahead log is there (a process that writes the store has it open), SQLite
// reads through it, under its locks, as any reader does. Where it is not, no process has the store
// open to write it and this one cannot make the index; the file then holds every value by itself
// (the last connection folds the log into it and removes both) and is read as it is (SQLite's
// "immutable"), under a reader's shared lock taken as SQLite takes it, which a process that holds
// the store exclusively or writes the file keeps off until the bound. A process that opens the
// store to write it meanwhile makes the index, and one that writes it changes the file: Read sees
// either and reads again.
sqlite3* RegistryStore::OpenToRead(const std::string& path, LONG& error) {
  error = ERROR_SUCCESS;
  if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  for (int attempt = 1;; ++attempt) {
    const bool indexed = FileExists(path + "-shm");
    int lockFd = -1;
    std::string look;
    if (!indexed) {
      if ((lockFd = TakeSharedLock(path, BusyTimeoutMs(), error)) < 0) return nullptr;
      // A log without its index while nobody holds the store was left by a process that ended
      // before it could fold it in: what it holds cannot be read without writing.
      struct stat log {};
      if (stat((path + "-wal").c_str(), &log) == 0 && log.st_size > 0) {
        close(lockFd);
        error = ERROR_CANTOPEN;
        return nullptr;
      }
      look = Look(path);
    }
    sqlite3* db = nullptr;
    const std::string uri = FileUri(path, indexed ? "mode=ro" : "mode=ro&immutable=1");
    int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    int64_t version = -1;
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, BusyTimeoutMs());
      error = Recognise(db, version);
    } else {
      error = ERROR_CANTOPEN;
    }
    if (error == ERROR_SUCCESS && version != 0) {
      db_ = db;
      openPath_ = path;
      openPid_ = getpid();
      readOnly_ = true;
      immutable_ = !indexed;
      lockFd_ = lockFd;
      alone_ = look;
      return db_;
    }
    sqlite3_close_v2(db);
    if (lockFd >= 0) close(lockFd);
    // A database without tables holds no key yet: the store reads as empty.
    if (error == ERROR_SUCCESS) return nullptr;
    // The process that had the index ended between the look and the open: read the file alone.
    if (indexed && attempt == 1 && !FileExists(path + "-shm")) continue;
    return nullptr;
  }
}

template <class Step>
LONG RegistryStore::Read(LONG whenEmpty, const Step& step) {
  for (int attempt = 1;; ++attempt) {
    LONG error;
    sqlite3* db = Open(Use::kRead, error);
    if (!db) return Result(error != ERROR_SUCCESS ? error : whenEmpty);
    if (!readOnly_) return Result(step(db));
    // A connection that only reads serves one operation: the next one looks again whether a
    // process that writes the store has it open, and the shared lock is not kept in between.
    const LONG r = step(db);
    const bool alone = !immutable_ || Look(openPath_) == alone_;
    Close();
    if (alone) return Result(r);
    // Written again and again while it was read: as good as locked.
    if (attempt == 3) return Result(ERROR_SHARING_VIOLATION);
  }
}

namespace {

// Looks up one child key; ERROR_FILE_NOT_FOUND when absent.
LONG FindChild(sqlite3* db, KeyId parent, const std::string& name, KeyId& child) {
  Stmt s(db, "SELECT id FROM reg_keys WHERE parent=? AND folded=?");
  s.Bind(1, parent).Bind(2, FoldName(name));
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    child = s.Int(0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : -rc;
}

LONG KeyExists(sqlite3* db, KeyId key) {
  if (key == kRootKey) return ERROR_SUCCESS;
  Stmt s(db, "SELECT 1 FROM reg_keys WHERE id=?");
  s.Bind(1, key);
  const int rc = s.Step();
  return rc == SQLITE_ROW ? ERROR_SUCCESS : rc == SQLITE_DONE ? ERROR_KEY_DELETED : -rc;
}

}  // namespace

LONG RegistryStore::FindKey(KeyId parent, const std::vector<std::string>& path, KeyId& key) {
  std::lock_guard guard(lock_);
  return Read(path.empty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND, [&](sqlite3* db) -> LONG {
    if (const LONG r = KeyExists(db, parent); r != ERROR_SUCCESS) return r;
    key = parent;
    for (const std::string& part : path) {
      if (const LONG r = FindChild(db, key, part, key); r != ERROR_SUCCESS) return r;
    }
    return ERROR_SUCCESS;
  });
}

LONG RegistryStore::CreateKey(KeyId parent, const std::vector<std::string>& path, KeyId& key, bool& created) {
  std::lock_guard guard(lock_);
  LONG error;
  sqlite3* db = Open(Use::kCreate, error);
  if (!db) return Result(error);
  return Result([&]() -> LONG {
    Transaction tx(db);
    if (tx.rc() != SQLITE_OK) return -tx.rc();
    if (const LONG r = KeyExists(db, parent); r != ERROR_SUCCESS) return r;
    key = parent;
    created = false;
    for (const std::string& part : path) {
      const LONG r = FindChild(db, key, part, key);
      if (r == ERROR_SUCCESS) {
        created = false;
        continue;
      }
      if (r != ERROR_FILE_NOT_FOUND) return r;
      Stmt insert(db, "INSERT INTO reg_keys(parent, name, folded) VALUES(?,?,?)");
      insert.Bind(1, key).Bind(2, part).Bind(3, FoldName(part));
      if (insert.Step() != SQLITE_DONE) return -insert.rc();
      key = sqlite3_last_insert_rowid(db);
      created = true;
    }
    const int rc = tx.Commit();
    if (rc != SQLITE_OK) return -rc;
    Checkpoint(db);
    return ERROR_SUCCESS;
  }());
}

LONG RegistryStore::CheckKey(KeyId key) {
  std::lock_guard guard(lock_);
  return Read(key == kRootKey ? ERROR_SUCCESS : ERROR_KEY_DELETED, [&](sqlite3* db) { return KeyExists(db, key); });
}

LONG RegistryStore::DeleteKey(KeyId key) {
  if (key == kRootKey) return ERROR_ACCESS_DENIED;
  std::lock_guard guard(lock_);
  LONG error;
  sqlite3* db = Open(Use::kWrite, error);
  if (!db) return Result(error != ERROR_SUCCESS ? error : ERROR_FILE_NOT_FOUND);
  return Result([&]() -> LONG {
    Transaction tx(db);
    if (tx.rc() != SQLITE_OK) return -tx.rc();
    if (const LONG r = KeyExists(db, key); r != ERROR_SUCCESS) return r == ERROR_KEY_DELETED ? ERROR_FILE_NOT_FOUND : r;
    Stmt children(db, "SELECT 1 FROM reg_keys WHERE parent=? LIMIT 1");
    children.Bind(1, key);
    const int rc = children.Step();
    if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
    if (rc != SQLITE_DONE) return -rc;
    Stmt values(db, "DELETE FROM reg_values WHERE key=?");
    if (values.Bind(1, key).Step() != SQLITE_DONE) return -values.rc();
    Stmt row(db, "DELETE FROM reg_keys WHERE id=?");
    if (row.Bind(1, key).Step() != SQLITE_DONE) return -row.rc();
    const int commit = tx.Commit();
    if (commit != SQLITE_OK) return -commit;
    Checkpoint(db);
    return ERROR_SUCCESS;
  }());
}

LONG RegistryStore::GetValue(KeyId key, const std::string& name, ValueData& value) {
  std::lock_guard guard(lock_);
  return Read(key == kRootKey ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED, [&](sqlite3* db) -> LONG {
    if (const LONG r = KeyExists(db, key); r != ERROR_SUCCESS) return r;
    Stmt s(db, "SELECT name, type, data FROM reg_values WHERE key=? AND folded=?");
    s.Bind(1, key).Bind(2, FoldName(name));
    const int rc = s.Step();
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return -rc;
    value = ValueData{s.Bytes(0), static_cast<DWORD>(s.Int(1)), s.Bytes(2)};
    return ERROR_SUCCESS;
  });
}

LONG RegistryStore::SetValue(KeyId key, const std::string& name, DWORD type, const std::string& bytes) {
  std::lock_guard guard(lock_);
  LONG error;
  sqlite3* db = Open(Use::kCreate, error);
  if (!db) return Result(error);
  return Result([&]() -> LONG {
    Transaction tx(db);
    if (tx.rc() != SQLITE_OK) return -tx.rc();
    if (const LONG r = KeyExists(db, key); r != ERROR_SUCCESS) return r;
    // An existing value keeps its spelling and its place in the enumeration order.
    Stmt s(db,
           "INSERT INTO reg_values(key, name, folded, type, data) VALUES(?,?,?,?,?) "
           "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data");
    s.Bind(1, key).Bind(2, name).Bind(3, FoldName(name)).Bind(4, static_cast<int64_t>(type)).Bind(5, bytes);
    if (s.Step() != SQLITE_DONE) return -s.rc();
    const int rc = tx.Commit();
    if (rc != SQLITE_OK) return -rc;
    Checkpoint(db);
    return ERROR_SUCCESS;
  }());
}

LONG RegistryStore::DeleteValue(KeyId key, const std::string& name) {
  std::lock_guard guard(lock_);
  LONG error;
  sqlite3* db = Open(Use::kWrite, error);
  if (!db) return Result(error != ERROR_SUCCESS ? error : key == kRootKey ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED);
  return Result([&]() -> LONG {
    Transaction tx(db);
    if (tx.rc() != SQLITE_OK) return -tx.rc();
    if (const LONG r = KeyExists(db, key); r != ERROR_SUCCESS) return r;
    Stmt s(db, "DELETE FROM reg_values WHERE key=? AND folded=?");
    s.Bind(1, key).Bind(2, FoldName(name));
    if (s.Step() != SQLITE_DONE) return -s.rc();
    if (sqlite3_changes(db) == 0) return ERROR_FILE_NOT_FOUND;
    const int rc = tx.Commit();
    if (rc != SQLITE_OK) return -rc;
    Checkpoint(db);
    return ERROR_SUCCESS;
  }());
}

LONG RegistryStore::EnumKey(KeyId key, DWORD index, std::string& name) {
  std::lock_guard guard(lock_);
  return Read(key == kRootKey ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED, [&](sqlite3* db) -> LONG {
    if (const LONG r = KeyExists(db, key); r != ERROR_SUCCESS) return r;
    Stmt s(db, "SELECT name FROM reg_keys WHERE parent=? ORDER BY folded LIMIT 1 OFFSET ?");
    s.Bind(1, key).Bind(2, static_cast<int64_t>(index));
    const int rc = s.Step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return -rc;
    name = s.Bytes(0);
    return ERROR_SUCCESS;
  });
}

LONG RegistryStore::EnumValue(KeyId key, DWORD index, ValueData& value) {
  std::lock_guard guard(lock_);
  return Read(key == kRootKey ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED, [&](sqlite3* db) -> LONG {
    if (const LONG r = KeyExists(db, key); r != ERROR_SUCCESS) return r;
    Stmt s(db, "SELECT name, type, data FROM reg_values WHERE key=? ORDER BY id LIMIT 1 OFFSET ?");
    s.Bind(1, key).Bind(2, static_cast<int64_t>(index));
    const int rc = s.Step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return -rc;
    value = ValueData{s.Bytes(0), static_cast<DWORD>(s.Int(1)), s.Bytes(2)};
    return ERROR_SUCCESS;
  });
}

std::string RegistryStore::Problem() {
  std::lock_guard guard(lock_);
  const LONG error = Read(ERROR_SUCCESS, [](sqlite3* db) -> LONG {
    // Every key and value row is read, so a damaged table shows as well as a foreign file.
    Stmt s(db, "SELECT (SELECT count(*) FROM reg_keys) + (SELECT count(*) FROM reg_values)");
    const int rc = s.Step();
    return rc == SQLITE_ROW ? ERROR_SUCCESS : -rc;
  });
  const std::string store = "The registry store \"" + Path() + "\" ";
  switch (error) {
    case ERROR_SUCCESS: return {};
    case ERROR_SHARING_VIOLATION: return store + "is locked by another process.";
    case ERROR_BADDB: return store + "is damaged: it is not a registry store that can be read. It is left as it is.";
    case ERROR_ACCESS_DENIED: return store + "cannot be read: access is denied.";
    case ERROR_CANTOPEN: return store + "cannot be opened.";
    case ERROR_CANTWRITE: return store + "cannot be read or written: the disk is full or failing.";
    default: return store + "cannot be used (error " + std::to_string(error) + ").";
  }
}

std::string RegistryStore::WriteProblem() {
  if (std::string problem = Problem(); !problem.empty()) return problem;
  const std::string path = Path();
  if (MayWrite(path)) return {};
  const std::string store = "The registry store \"" + path + "\" cannot be written: ";
  const std::string folder = NearestFolder(path);
  if (!MayWriteFolder(folder)) return store + "its folder \"" + folder + "\" is read-only.";
  return store + "the file is read-only.";
}

}  // namespace kvp::registry
