// The stores as files: their locations, sharing between processes, a store another process keeps
// locked, damaged files, and the database file holding every value by itself.
#include <platform/registry.h>

#include <kvtest/FileRights.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kKey = "SOFTWARE\\KELO\\KV310";

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

LONG WriteDword(HKEY root, const std::string& key, const std::string& name, DWORD v) {
  HKEY k = 0;
  LONG r = RegCreateKey(root, key.c_str(), &k);
  if (r != ERROR_SUCCESS) return r;
  r = RegSetValueEx(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(k);
  return r;
}

LONG ReadDword(HKEY root, const std::string& key, const std::string& name, DWORD& v) {
  HKEY k = 0;
  LONG r = RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &k);
  if (r != ERROR_SUCCESS) return r;
  DWORD size = sizeof v;
  r = RegQueryValueEx(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(k);
  return r;
}

TEST(RegistryStoreTest, StoresLiveInTheXdgFoldersAndAreMadeByTheFirstWrite) {
  unsetenv("KV_REGISTRY_MACHINE");
  unsetenv("KV_REGISTRY_USER");
  const std::string machine = std::string(getenv("XDG_DATA_HOME")) + "/kv310/registry/machine.db";
  const std::string user = std::string(getenv("XDG_CONFIG_HOME")) + "/kv310/registry/user.db";
  for (const std::string& f : {machine, user}) unlink(f.c_str());

  DWORD v = 0;
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", v), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(Exists(machine));  // reading does not make a store

  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", 64), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kKey, "Copy_settings", 0), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(machine));
  EXPECT_TRUE(Exists(user));
}

TEST(RegistryStoreTest, AValueWrittenByOneProcessIsSeenByAnother) {
  setenv("KV_REGISTRY_MACHINE", "shared.machine.db", 1);
  unlink("shared.machine.db");
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, "FromParent", 1), ERROR_SUCCESS);

  // Both processes write at once into the same store; nothing is lost.
  constexpr int kWrites = 50;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DWORD v = 0;
    bool ok = ReadDword(HKEY_LOCAL_MACHINE, kKey, "FromParent", v) == ERROR_SUCCESS && v == 1;
    for (int i = 0; i < kWrites; ++i)
      ok = WriteDword(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Child", "v" + std::to_string(i), i) == ERROR_SUCCESS && ok;
    _exit(ok ? 0 : 1);
  }
  for (int i = 0; i < kWrites; ++i)
    EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Parent", "v" + std::to_string(i), i), ERROR_SUCCESS);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  for (const char* side : {"\\Child", "\\Parent"}) {
    for (int i = 0; i < kWrites; ++i) {
      DWORD v = 0xFFFF;
      EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, std::string(kKey) + side, "V" + std::to_string(i), v), ERROR_SUCCESS);
      EXPECT_EQ(v, DWORD(i));
    }
  }
}

TEST(RegistryStoreTest, AProcessKilledWhileWritingLeavesAReadableStore) {
  setenv("KV_REGISTRY_MACHINE", "killed.machine.db", 1);
  for (const char* f : {"killed.machine.db", "killed.machine.db-wal", "killed.machine.db-shm"}) unlink(f);
  const std::string deep = std::string(kKey) + "\\Deep";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    for (int i = 0;; ++i) {
      WriteDword(HKEY_LOCAL_MACHINE, deep + "\\k" + std::to_string(i), "n", i);
      if (i == 20 && write(ready[1], "x", 1) != 1) _exit(1);
    }
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);  // somewhere in the middle of a write
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);

  // Everything written before the kill is there, and the store still takes writes.
  for (int i = 0; i <= 20; ++i) {
    DWORD v = 0xFFFF;
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, deep + "\\k" + std::to_string(i), "n", v), ERROR_SUCCESS);
    EXPECT_EQ(v, DWORD(i));
  }
  EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, "After", 1), ERROR_SUCCESS);
}

std::string ForeignDatabase() {
  const char* path = "foreign.db";
  unlink(path);
  sqlite3* db = nullptr;
  sqlite3_open(path, &db);
  sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine')", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return Slurp(path);
}

TEST(RegistryStoreTest, ADamagedStoreGivesAnErrorAndIsKeptAsItIs) {
  std::string header(100, '\x7f');
  memcpy(header.data(), "SQLite format 3", 16);
  const std::pair<const char*, std::string> cases[] = {
      {"text", "this is not a registry store, just text\n"},
      {"bad header", header + std::string(4000, '\x55')},
      {"someone else's database", ForeignDatabase()},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const std::string path = std::string("damaged-") + what + ".db";
    std::ofstream(path, std::ios::binary) << bytes;
    setenv("KV_REGISTRY_MACHINE", path.c_str(), 1);

    DWORD v = 0;
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", v), ERROR_BADDB);
    EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", 64), ERROR_BADDB);
    EXPECT_EQ(kvp::RegistryStoreProblem(HKEY_LOCAL_MACHINE),
              "The registry store \"" + path + "\" is damaged: it is not a registry store that can be read. "
              "It is left as it is.");
    EXPECT_EQ(Slurp(path), bytes);
  }
  // A store that is not there yet is no problem: it reads as empty.
  setenv("KV_REGISTRY_MACHINE", "not-yet.machine.db", 1);
  unlink("not-yet.machine.db");
  EXPECT_EQ(kvp::RegistryStoreProblem(HKEY_LOCAL_MACHINE), "");
  EXPECT_FALSE(Exists("not-yet.machine.db"));
}

// Another process holds the store in an exclusive lock (as a database tool or a backup may):
// reads and writes give up with ERROR_SHARING_VIOLATION instead of hanging, the problem names the
// store, and once the lock is let go everything works again.
TEST(RegistryStoreTest, AStoreLockedByAnotherProcessIsSaidToBeLocked) {
  const std::string path = "locked.machine.db";
  for (const std::string& f : {path, path + "-wal", path + "-shm"}) unlink(f.c_str());
  setenv("KV_REGISTRY_MACHINE", path.c_str(), 1);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", 64), ERROR_SUCCESS);

  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(locked[0]);
    close(release[1]);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM reg_keys;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = write(locked[1], ok ? "y" : "n", 1) == 1 && ok;
    char c;
    ok = read(release[0], &c, 1) == 1 && ok;  // holds the lock until told
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(ok ? 0 : 1);
  }
  close(locked[1]);
  close(release[0]);
  char answer = 0;
  ASSERT_EQ(read(locked[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  DWORD v = 0;
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", v), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", 32), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(kvp::RegistryStoreProblem(HKEY_LOCAL_MACHINE),
            "The registry store \"" + path + "\" is locked by another process.");
  EXPECT_EQ(kvp::RegistryStoreProblem(HKEY_CURRENT_USER), "");  // the other store is not touched

  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(locked[0]);
  close(release[1]);
  EXPECT_EQ(kvp::RegistryStoreProblem(HKEY_LOCAL_MACHINE), "");
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 64u);
  EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", 32), ERROR_SUCCESS);
}

// Another process that opens the store with SQLite, runs `sql` on it and keeps it open until the
// object ends.
class OtherProcess {
 public:
  OtherProcess(const std::string& path, const char* sql) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release_[1]);
      sqlite3* db = nullptr;
      bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
      ok = write(ready[1], ok ? "y" : "n", 1) == 1 && ok;
      char c;
      ok = read(release_[0], &c, 1) == 1 && ok;
      sqlite3_close(db);
      _exit(ok ? 0 : 1);
    }
    close(ready[1]);
    close(release_[0]);
    char answer = 0;
    ready_ = pid_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
  }
  ~OtherProcess() {
    if (pid_ <= 0) return;
    if (write(release_[1], "x", 1) != 1) kill(pid_, SIGKILL);
    close(release_[1]);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool Ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool ready_ = false;
};

// A store this process may not write (its folder or its file read-only to it, as an installation's
// machine store or a read-only mount may be) is read as any other and refuses every write, saying
// why, with nothing written beside it. Its reads keep to the locks of a process that may write it:
// a value that one has written into the log is read, and one that holds the store exclusively
// keeps them off until the bound.
TEST(RegistryStoreTest, AStoreThisProcessMayNotWriteIsReadButNeverWritten) {
  {
    kvtest::WithoutFileRights rights;
    if (!rights.Ok()) GTEST_SKIP() << "root's rights to pass by file permissions cannot be given up here";
  }
  const std::string folder = "read-only", path = folder + "/machine.db";
  chmod(folder.c_str(), 0755);
  for (const std::string& f : {path, path + "-wal", path + "-shm"}) unlink(f.c_str());
  mkdir(folder.c_str(), 0755);
  setenv("KV_REGISTRY_MACHINE", path.c_str(), 1);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", 64), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Link", "Port", 3), ERROR_SUCCESS);
  // Another store is used, so this one's connection closes and its file alone holds it.
  setenv("KV_REGISTRY_MACHINE", "elsewhere.machine.db", 1);
  EXPECT_EQ(kvp::RegistryStoreProblem(HKEY_LOCAL_MACHINE), "");
  setenv("KV_REGISTRY_MACHINE", path.c_str(), 1);
  const std::string stored = Slurp(path);

  struct Case {
    const char* name;
    mode_t folderMode, fileMode;
    std::string problem;
  };
  const Case cases[] = {
      {"a read-only folder", 0555, 0644, "its folder \"" + folder + "\" is read-only."},
      {"a read-only file", 0755, 0444, "the file is read-only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chmod(path.c_str(), c.fileMode);
    chmod(folder.c_str(), c.folderMode);
    kvtest::WithoutFileRights rights;
    ASSERT_TRUE(rights.Ok());
    DWORD v = 0;
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 64u);
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    char name[64];
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "Link");
    EXPECT_EQ(kvp::RegistryStoreProblem(HKEY_LOCAL_MACHINE), "");

    EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", 32), ERROR_ACCESS_DENIED);
    EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", "v", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(key, "SerialBlockSize"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key, "Link"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    EXPECT_EQ(kvp::RegistryStoreWriteProblem(HKEY_LOCAL_MACHINE),
              "The registry store \"" + path + "\" cannot be written: " + c.problem);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 64u);
    EXPECT_EQ(Slurp(path), stored);
    EXPECT_FALSE(Exists(path + "-wal"));
    EXPECT_FALSE(Exists(path + "-shm"));
  }

  // The other processes below make the log and its index beside the store, and remove them when
  // they end, while the folder may be written; this process reads in between, when it may not.
  chmod(path.c_str(), 0644);
  chmod(folder.c_str(), 0755);
  {
    // A process that may write the store has written a value that is in the log only.
    OtherProcess writer(path, "PRAGMA wal_autocheckpoint=0; UPDATE reg_values SET data=x'20000000' "
                              "WHERE folded=CAST('SERIALBLOCKSIZE' AS BLOB)");
    ASSERT_TRUE(writer.Ready());
    chmod(folder.c_str(), 0555);
    {
      kvtest::WithoutFileRights rights;
      ASSERT_TRUE(rights.Ok());
      DWORD v = 0;
      EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", v), ERROR_SUCCESS);
      EXPECT_EQ(v, 32u) << "read through the other process's log";
    }
    chmod(folder.c_str(), 0755);
  }
  {
    OtherProcess holder(path, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM reg_keys;");
    ASSERT_TRUE(holder.Ready());
    chmod(folder.c_str(), 0555);
    {
      kvtest::WithoutFileRights rights;
      ASSERT_TRUE(rights.Ok());
      DWORD v = 0;
      EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", v), ERROR_SHARING_VIOLATION);
      EXPECT_EQ(kvp::RegistryStoreProblem(HKEY_LOCAL_MACHINE),
                "The registry store \"" + path + "\" is locked by another process.");
    }
    chmod(folder.c_str(), 0755);
  }
  chmod(folder.c_str(), 0555);
  {
    kvtest::WithoutFileRights rights;
    DWORD v = 0;
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kKey, "SerialBlockSize", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 32u);
  }
  chmod(folder.c_str(), 0755);
}

// What a write leaves is in the database file itself once the call returns, not only in the
// write-ahead log beside it: a copy of the file alone is a whole store.
TEST(RegistryStoreTest, ACopyOfTheStoreFileAloneHoldsEveryValueWritten) {
  const std::string path = "copied.machine.db", copy = "copy.machine.db";
  for (const std::string& base : {path, copy})
    for (const char* extra : {"", "-wal", "-shm"}) unlink((base + extra).c_str());
  setenv("KV_REGISTRY_MACHINE", path.c_str(), 1);
  for (DWORD i = 0; i < 5; ++i)
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\K" + std::to_string(i), "v", i), ERROR_SUCCESS);

  std::ofstream(copy, std::ios::binary) << Slurp(path);  // the store is still open here
  setenv("KV_REGISTRY_MACHINE", copy.c_str(), 1);
  for (DWORD i = 0; i < 5; ++i) {
    DWORD v = 99;
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\K" + std::to_string(i), "v", v), ERROR_SUCCESS);
    EXPECT_EQ(v, i);
  }
}

// Threads of one process share the stores and the key table (after the fork tests: no thread is
// alive when they fork).
TEST(RegistryStoreTest, ThreadsWriteAndReadAtOnce) {
  setenv("KV_REGISTRY_USER", "threads.user.db", 1);
  for (const char* f : {"threads.user.db", "threads.user.db-wal", "threads.user.db-shm"}) unlink(f);
  constexpr int kThreads = 4, kWrites = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const std::string key = std::string(kKey) + "\\T" + std::to_string(t);
      for (int i = 0; i < kWrites; ++i) {
        DWORD v = 0;
        if (WriteDword(HKEY_CURRENT_USER, key, "v" + std::to_string(i), i) != ERROR_SUCCESS ||
            ReadDword(HKEY_CURRENT_USER, key, "v" + std::to_string(i), v) != ERROR_SUCCESS || v != DWORD(i))
          ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
