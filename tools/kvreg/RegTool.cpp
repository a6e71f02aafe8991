#include "RegTool.h"

#include <algorithm>
#include <vector>

namespace kvreg {

namespace {

std::string KeyName(HKEY root, const std::string& path) {
  return std::string(RootLongName(root)) + (path.empty() ? "" : "\\" + path);
}

enum class Doing { kReading, kWriting };

// What failed with its code, and what is wrong with the store when the store itself is the cause
// (locked by another process, damaged, and for a write read-only to this user).
std::string Failure(const std::string& what, LONG code, HKEY root, Doing doing) {
  std::string text = what + " (error " + std::to_string(code) + ")";
  const std::string problem =
      doing == Doing::kWriting ? kvp::RegistryStoreWriteProblem(root) : kvp::RegistryStoreProblem(root);
  if (!problem.empty()) text += ": " + problem;
  return text;
}

// Deletes a key with all its subkeys; a missing key is no failure. `deleted` is set once anything
// was deleted.
LONG DeleteTree(HKEY root, const std::string& path, bool& deleted) {
  HKEY key = 0;
  LONG r = RegOpenKeyEx(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (r == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (r != ERROR_SUCCESS) return r;
  std::vector<std::string> children;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    r = RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (r != ERROR_SUCCESS) break;
    children.push_back(name);
  }
  RegCloseKey(key);
  if (r != ERROR_NO_MORE_ITEMS) return r;
  for (const std::string& child : children)
    if ((r = DeleteTree(root, path + "\\" + child, deleted)) != ERROR_SUCCESS) return r;
  if (path.empty()) return ERROR_SUCCESS;
  r = RegDeleteKey(root, path.c_str());
  if (r == ERROR_SUCCESS) deleted = true;
  return r;
}

// What applying one value did.
enum class ValueDone { kNothing, kSet, kDeleted };

LONG ApplyValue(HKEY key, const RegValueChange& v, const ImportOptions& options, ValueDone& done) {
  done = ValueDone::kNothing;
  if (v.remove) {
    if (options.missingOnly) return ERROR_SUCCESS;
    const LONG r = RegDeleteValue(key, v.name.c_str());
    if (r == ERROR_SUCCESS) done = ValueDone::kDeleted;
    return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
  }
  if (options.missingOnly) {
    const LONG r = RegQueryValueEx(key, v.name.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_SUCCESS) return ERROR_SUCCESS;
    if (r != ERROR_FILE_NOT_FOUND) return r;
  }
  const LONG r = RegSetValueEx(key, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                               static_cast<DWORD>(v.data.size()));
  if (r == ERROR_SUCCESS) done = ValueDone::kSet;
  return r;
}

std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the lines before a failure wrote, key by key, for the message that reports the failure.
class WrittenLog {
 public:
  void KeyDeleted(const RegKeyChange& k, bool partly = false) {
    entries_.push_back({k.line, "-" + KeyName(k.root, k.path), false, 0, 0, partly ? "partly deleted" : "deleted"});
  }
  void KeyOpened(const RegKeyChange& k, bool created) {
    entries_.push_back({k.line, KeyName(k.root, k.path), created, 0, 0, nullptr});
  }
  void Value(ValueDone done) {
    if (done == ValueDone::kSet) ++entries_.back().set;
    if (done == ValueDone::kDeleted) ++entries_.back().deleted;
  }
  // A second line for the failure: "Written before it: line 2 HKEY_...\A (created, 2 values
  // set), ... The rest of the file was not imported.", or that nothing was written.
  std::string Report() const {
    std::string text;
    for (const Entry& e : entries_) {
      std::vector<std::string> what;
      if (e.removed) what.push_back(e.removed);
      if (e.created) what.push_back("created");
      if (e.set) what.push_back(Count(e.set, "value set", "values set"));
      if (e.deleted) what.push_back(Count(e.deleted, "value deleted", "values deleted"));
      if (what.empty()) continue;
      std::string done;
      for (const std::string& w : what) done += (done.empty() ? "" : ", ") + w;
      text += (text.empty() ? "" : ", ") + ("line " + std::to_string(e.line) + " " + e.key + " (" + done + ")");
    }
    if (text.empty()) return "\nNothing was written.";
    return "\nWritten before it: " + text + ". The rest of the file was not imported.";
  }

 private:
  struct Entry {
    int line;
    std::string key;
    bool created;
    int set, deleted;
    const char* removed;  // "deleted" or "partly deleted" for a key deleted with its subkeys
  };
  std::vector<Entry> entries_;
};

// Whether the store behind `root` takes writes: opening its top with the right to create keys
// runs a write transaction that changes nothing (and creates an empty store where none was).
LONG ProbeRoot(HKEY root) {
  HKEY key = 0;
  const LONG r = RegCreateKeyEx(root, "", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (r == ERROR_SUCCESS) RegCloseKey(key);
  return r;
}

// Whether applying the key change opens its store for writing: every key to create (opened so
// even when only what is missing is added), a key to delete that is there.
bool Writes(const RegKeyChange& k, const ImportOptions& options) {
  if (!k.remove) return true;
  if (options.missingOnly) return false;
  HKEY key = 0;
  const LONG r = RegOpenKeyEx(k.root, k.path.c_str(), 0, KEY_READ, &key);
  if (r == ERROR_SUCCESS) RegCloseKey(key);
  return r != ERROR_FILE_NOT_FOUND;  // a store that cannot be read is checked, so its problem is named
}

}  // namespace

bool CheckChanges(const std::vector<RegKeyChange>& keys, const ImportOptions& options, std::string& error) {
  // The keys that write, each root once, in file order; HKEY_CLASSES_ROOT last, as opening its top
  // creates the machine store's SOFTWARE\Classes, which no other root's refusal may leave behind.
  std::vector<const RegKeyChange*> writers;
  for (const RegKeyChange& k : keys) {
    if (!Writes(k, options)) continue;
    const auto sameRoot = [&](const RegKeyChange* w) { return w->root == k.root; };
    if (std::none_of(writers.begin(), writers.end(), sameRoot)) writers.push_back(&k);
  }
  std::stable_partition(writers.begin(), writers.end(),
                        [](const RegKeyChange* k) { return k->root != HKEY_CLASSES_ROOT; });
  for (const RegKeyChange* k : writers) {
    if (const LONG r = ProbeRoot(k->root); r != ERROR_SUCCESS) {
      error = Failure("line " + std::to_string(k->line) + ": " + KeyName(k->root, k->path) +
                          (k->remove ? ": cannot delete the key" : ": cannot create the key"),
                      r, k->root, Doing::kWriting) +
              "\nNothing was written.";
      return false;
    }
  }
  return true;
}

bool ApplyChanges(const std::vector<RegKeyChange>& keys, const ImportOptions& options, std::string& error) {
  WrittenLog written;
  for (const RegKeyChange& k : keys) {
    const std::string where = "line " + std::to_string(k.line) + ": " + KeyName(k.root, k.path);
    if (k.remove) {
      if (options.missingOnly) continue;
      bool deleted = false;
      if (const LONG r = DeleteTree(k.root, k.path, deleted); r != ERROR_SUCCESS) {
        if (deleted) written.KeyDeleted(k, true);
        error = Failure(where + ": cannot delete the key", r, k.root, Doing::kWriting) + written.Report();
        return false;
      }
      if (deleted) written.KeyDeleted(k);
      continue;
    }
    HKEY key = 0;
    DWORD disposition = 0;
    if (const LONG r =
            RegCreateKeyEx(k.root, k.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition);
        r != ERROR_SUCCESS) {
      error = Failure(where + ": cannot create the key", r, k.root, Doing::kWriting) + written.Report();
      return false;
    }
    written.KeyOpened(k, disposition == REG_CREATED_NEW_KEY);
    for (const RegValueChange& v : k.values) {
      ValueDone done;
      const LONG r = ApplyValue(key, v, options, done);
      written.Value(done);
      if (r != ERROR_SUCCESS) {
        error = Failure("line " + std::to_string(v.line) + ": cannot write \"" + v.name + "\" under " +
                            KeyName(k.root, k.path), r, k.root, Doing::kWriting) + written.Report();
        RegCloseKey(key);
        return false;
      }
    }
    RegCloseKey(key);
  }
  return true;
}

bool ExportKey(HKEY root, const std::string& path, std::string& out, std::string& error) {
  HKEY key = 0;
  if (const LONG r = RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key); r != ERROR_SUCCESS) {
    error = Failure("cannot open " + KeyName(root, path), r, root, Doing::kReading);
    return false;
  }
  out += "[" + KeyName(root, path) + "]\n";
  LONG r;
  std::vector<char> name(16384);
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size()), type = 0, dataSize = 0;
    r = RegEnumValue(key, i, name.data(), &nameSize, nullptr, &type, nullptr, &dataSize);
    if (r != ERROR_SUCCESS) break;
    std::string data(dataSize, '\0');
    nameSize = static_cast<DWORD>(name.size());
    r = RegEnumValue(key, i, name.data(), &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &dataSize);
    if (r != ERROR_SUCCESS) break;
    data.resize(dataSize);
    out += FormatValue(std::string(name.data(), nameSize), type, data) + "\n";
  }
  std::vector<std::string> children;
  if (r == ERROR_NO_MORE_ITEMS) {
    for (DWORD i = 0;; ++i) {
      DWORD nameSize = static_cast<DWORD>(name.size());
      r = RegEnumKeyEx(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
      if (r != ERROR_SUCCESS) break;
      children.emplace_back(name.data(), nameSize);
    }
  }
  RegCloseKey(key);
  if (r != ERROR_NO_MORE_ITEMS) {
    error = Failure("cannot read " + KeyName(root, path), r, root, Doing::kReading);
    return false;
  }
  out += "\n";
  for (const std::string& child : children)
    if (!ExportKey(root, path.empty() ? child : path + "\\" + child, out, error)) return false;
  return true;
}

}  // namespace kvreg
