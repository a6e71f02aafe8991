// One registry store (the machine's or the user's): a SQLite database shared between processes.
//
// Keys form a tree of rows (id, parent, name); the store's root has id 0 and no row. Names are
// kept as written, for enumeration and export, and folded to upper case for lookup, so that
// "Software\KELO\Kv310" and "SOFTWARE\KELO\KV310" are one key. Every write is one transaction;
// the database runs in WAL mode with full syncs, so a process that dies mid-write leaves the
// previous state, and other processes read while one writes.
//
// Every operation returns a Windows result code. A store whose file is missing reads as empty
// and is created by the first write; a file that is not a store of ours gives ERROR_BADDB and is
// left as it is. A store that another process keeps locked gives ERROR_SHARING_VIOLATION after a
// bounded wait; once that happened, operations wait only briefly until one gets through again.
// After each write the write-ahead log is folded into the database file (and at exit, when the
// connections close), so the file alone holds the values: a copy of it is whole.
//
// A store this process may not write (its file or its folder is read-only to it) is read all the
// same, under the locks of the processes that may write it; every write to it fails with
// ERROR_ACCESS_DENIED and changes nothing.
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace kvp::registry {

using KeyId = int64_t;
constexpr KeyId kRootKey = 0;

enum class StoreKind { Machine, User };

struct ValueData {
  std::string name;
  DWORD type = 0;
  std::string bytes;
};

class RegistryStore {
 public:
  static RegistryStore& Of(StoreKind kind);

  // The file this store lives in now (environment variables are read each time).
  std::string Path() const;

  LONG FindKey(KeyId parent, const std::vector<std::string>& path, KeyId& key);
  LONG CreateKey(KeyId parent, const std::vector<std::string>& path, KeyId& key, bool& created);
  // ERROR_SUCCESS, or ERROR_KEY_DELETED for a key removed since it was opened.
  LONG CheckKey(KeyId key);
  // Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some) with its values.
  LONG DeleteKey(KeyId key);

  LONG GetValue(KeyId key, const std::string& name, ValueData& value);
  LONG SetValue(KeyId key, const std::string& name, DWORD type, const std::string& bytes);
  LONG DeleteValue(KeyId key, const std::string& name);

  // Subkeys in the order of their folded names; values in the order they were first set.
  LONG EnumKey(KeyId key, DWORD index, std::string& name);
  LONG EnumValue(KeyId key, DWORD index, ValueData& value);

  // Reads the store and says why it cannot be used, in a sentence naming its file (locked by
  // another process, damaged, ...); empty when it can, also when its file does not exist yet.
  std::string Problem();
  // Why the store cannot take writes: the problem above, or that this process may not write its
  // file or folder; empty when it can.
  std::string WriteProblem();

  // Closes the connections of both stores; the next operation opens again.
  static void CloseAll();

 private:
  // What an operation does with the store: reads it, writes a store that is there, or writes and
  // creates the store where there is none.
  enum class Use { kRead, kWrite, kCreate };

  explicit RegistryStore(StoreKind kind) : kind_(kind) {}
  // Opens (or reopens, after a fork or a change of location) the database. A missing file gives
  // nullptr with ERROR_SUCCESS unless the use creates it: the store reads as empty. A store this
  // process may not write is opened to read only; a write to it gives ERROR_ACCESS_DENIED.
  sqlite3* Open(Use use, LONG& error);
  // Opens a store this process may not write, to read it (see the source for how).
  sqlite3* OpenToRead(const std::string& path, LONG& error);
  // Runs a reading step on the store: `whenEmpty` is its result for a store with no file yet. A step
  // on a store read without SQLite's locks runs again when another process opened or changed the
  // store meanwhile.
  template <class Step>
  LONG Read(LONG whenEmpty, const Step& step);
  void Close();
  static void BeforeFork();
  static void AfterFork();
  LONG Fail(int sqliteCode);
  // The steps inside return a negative SQLite code for database failures; this turns it into the
  // Windows code.
  LONG Result(LONG r);
  int BusyTimeoutMs() const;

  StoreKind kind_;
  std::mutex lock_;
  sqlite3* db_ = nullptr;
  std::string openPath_;
  int openPid_ = 0;
  bool lockedOut_ = false;  // the last operation found the store locked beyond the bound
  // db_ only reads, for one operation: this process may not write the store.
  bool readOnly_ = false;
  // db_ reads the file as it is, without SQLite's locks: lockFd_ holds a reader's shared lock on
  // the file in their place, and `alone_` is what the file looked like once that lock was taken.
  bool immutable_ = false;
  int lockFd_ = -1;
  std::string alone_;
};

// Folds a name for lookup: ASCII and the Western European letters of the code page to upper case.
std::string FoldName(const std::string& name);

}  // namespace kvp::registry
