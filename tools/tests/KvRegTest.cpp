// kv-reg as a program: import, export, --missing-only, malformed files.
#include <platform/registry.h>

#include <kvtest/FileRights.h>

#include "RegText.h"
#include "RegTool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Runs kv-reg with the given arguments; returns its exit code, stderr in `errors`.
int KvReg(const std::string& args, std::string* errors = nullptr) {
  const std::string command = std::string(getenv("KV_BIN_DIR")) + "/kv-reg " + args + " 2> kvreg.err";
  const int status = system(command.c_str());
  if (errors) *errors = Slurp("kvreg.err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string QueryString(HKEY root, const char* key, const char* name) {
  HKEY k = 0;
  if (RegOpenKeyEx(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char buf[256];
  DWORD size = sizeof buf, type = 0;
  const LONG r = RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS && type == REG_SZ ? std::string(buf) : "<none>";
}

class KvRegTest : public ::testing::Test {
 protected:
  void SetUp() override { UseStores("a"); }
  // Points this process and the kv-reg runs at fresh stores.
  static void UseStores(const std::string& tag) {
    const std::string base = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + tag;
    for (const char* s : {".machine.db", ".user.db"})
      for (const char* extra : {"", "-wal", "-shm"}) unlink((base + s + extra).c_str());
    setenv("KV_REGISTRY_MACHINE", (base + ".machine.db").c_str(), 1);
    setenv("KV_REGISTRY_USER", (base + ".user.db").c_str(), 1);
  }
};

const char* const kInstallation =
    "REGEDIT4\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KELO\\KV310]\n"
    "\"Path\"=\"/opt/kv310/bin/\"\n"
    "\"DLL name\"=\"ZLINKUSB.dll\"\n"
    "\"SerialBlockSize\"=dword:00000040\n"
    "\"Firmware\"=hex:de,ad,be,ef\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KELO\\KV310\\Link]\n"
    "@=\"default\"\n"
    "\n";

TEST_F(KvRegTest, ExportGivesBackWhatWasImported) {
  Write("install.reg", kInstallation);
  ASSERT_EQ(KvReg("import install.reg"), 0);
  // kv-reg has ended: its values are in the store's file, the write-ahead log is gone.
  const std::string store = getenv("KV_REGISTRY_MACHINE");
  EXPECT_FALSE(Exists(store + "-wal"));
  EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "software\\kelo\\kv310", "dll name"), "ZLINKUSB.dll");

  ASSERT_EQ(KvReg("export 'HKLM\\SOFTWARE\\KELO\\KV310' out.reg"), 0);
  EXPECT_EQ(Slurp("out.reg"), kInstallation);

  // The export imported into fresh stores exports the same again.
  UseStores("b");
  ASSERT_EQ(KvReg("import out.reg"), 0);
  ASSERT_EQ(KvReg("export HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\KELO\\\\KV310 again.reg"), 0);
  EXPECT_EQ(Slurp("again.reg"), kInstallation);
}

TEST_F(KvRegTest, MissingOnlyNeverOverwritesOrDeletes) {
  Write("user.reg",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KELO\\KV310]\n\"DLL name\"=\"ZLINKSER.dll\"\n\"Extra\"=\"mine\"\n");
  ASSERT_EQ(KvReg("import user.reg"), 0);
  Write("install.reg", std::string(kInstallation) +
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KELO\\KV310]\n\"Extra\"=-\n"
                           "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\KELO\\KV310\\Link]\n");

  ASSERT_EQ(KvReg("import --missing-only install.reg"), 0);
  const std::pair<const char*, const char*> expected[] = {
      {"DLL name", "ZLINKSER.dll"},  // the user's value stays
      {"Path", "/opt/kv310/bin/"},   // a missing one is added
      {"Extra", "mine"},             // not deleted
  };
  for (const auto& [name, value] : expected)
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\KELO\\KV310", name), value) << name;
  EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\KELO\\KV310\\Link", ""), "default");

  // Without the option the file has its way.
  ASSERT_EQ(KvReg("import install.reg"), 0);
  EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\KELO\\KV310", "DLL name"), "ZLINKUSB.dll");
  EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\KELO\\KV310", "Extra"), "<none>");
  EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\KELO\\KV310\\Link", ""), "<no key>");
}

TEST_F(KvRegTest, AMalformedFileChangesNothing) {
  Write("bad.reg",
        "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\KELO\\KV310]\n\"Good\"=\"value\"\n\"Path\"=\"C:\\KV310\"\n");
  std::string errors;
  EXPECT_EQ(KvReg("import bad.reg", &errors), 1);
  EXPECT_NE(errors.find("bad.reg: line 4:"), std::string::npos) << errors;
  EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "SOFTWARE\\KELO\\KV310", "Good"), "<no key>");

  EXPECT_EQ(KvReg("export HKLM\\\\NOWHERE", &errors), 2);
  EXPECT_NE(errors.find("cannot open HKEY_LOCAL_MACHINE\\NOWHERE"), std::string::npos) << errors;
  EXPECT_EQ(KvReg("frobnicate"), 1);
}

// What is not a registry file at all is said so without a line that is not there: an empty file
// lacks its header on line 1, and a folder cannot be read as a file. Nothing is written.
TEST_F(KvRegTest, AnEmptyFileOrAFolderIsRefusedForWhatItIs) {
  Write("empty.reg", "");
  mkdir("folder.reg", 0755);
  const std::pair<const char*, std::string> cases[] = {
      {"empty.reg",
       "kv-reg: empty.reg: line 1: not a registry file (expected \"REGEDIT4\" or \"Windows Registry Editor Version "
       "5.00\")\n"},
      {"folder.reg", "kv-reg: cannot read folder.reg: Is a directory\n"},
  };
  for (const auto& [file, expected] : cases) {
    std::string errors;
    EXPECT_EQ(KvReg(std::string("import ") + file, &errors), 1) << file;
    EXPECT_EQ(errors, expected);
  }
  EXPECT_FALSE(Exists(getenv("KV_REGISTRY_MACHINE")));
  EXPECT_FALSE(Exists(getenv("KV_REGISTRY_USER")));
  rmdir("folder.reg");
}

// A key that cannot be written fails the import before anything is written: the user's keys
// that come first in the file are not there afterwards, and the message names the line.
TEST_F(KvRegTest, AKeyThatCannotBeWrittenFailsTheImportWithNothingWritten) {
  struct Case {
    const char* name;
    bool damagedMachineStore;
    const char* laterKey;
    std::string failure;  // after "kv-reg: file.reg: "; %s: the machine store's file
  };
  const Case cases[] = {
      {"a root that holds no keys", false, "[HKEY_USERS\\.DEFAULT\\KV310]",
       "line 5: HKEY_USERS\\.DEFAULT\\KV310: cannot create the key (error 2)\n"},
      {"a damaged store", true, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KELO\\KV310]",
       "line 5: HKEY_LOCAL_MACHINE\\SOFTWARE\\KELO\\KV310: cannot create the key (error 1009): The registry store "
       "\"%s\" is damaged: it is not a registry store that can be read. It is left as it is.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseStores(c.name);
    const std::string machine = getenv("KV_REGISTRY_MACHINE");
    std::string failure = c.failure;
    if (const size_t at = failure.find("%s"); at != std::string::npos) failure.replace(at, 2, machine);
    if (c.damagedMachineStore) Write(machine, "not a registry store\n");
    Write("file.reg", std::string("REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\KELO\\KV310]\n\"Language\"=\"de\"\n\n") +
                          c.laterKey + "\n\"Path\"=\"/opt/kv310/\"\n");
    std::string errors;
    EXPECT_EQ(KvReg("import file.reg", &errors), 2);
    EXPECT_EQ(errors, "kv-reg: file.reg: " + failure + "Nothing was written.\n");
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "SOFTWARE\\KELO\\KV310", "Language"), "<no key>");
  }
}

// A failure that shows only while the file is applied (here the same root, without the check
// before) says what the lines before it wrote, key by key, and that the rest was not imported.
TEST_F(KvRegTest, AFailureWhileApplyingSaysWhatWasWrittenBeforeIt) {
  Write("old.reg", "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Old\\Sub]\n\"x\"=\"1\"\n"
                   "[HKEY_CURRENT_USER\\SOFTWARE\\KELO]\n\"Keep\"=\"1\"\n\"Drop\"=\"1\"\n");
  ASSERT_EQ(KvReg("import old.reg"), 0);
  std::vector<kvreg::RegKeyChange> keys;
  std::string error;
  ASSERT_TRUE(kvreg::ParseRegText("REGEDIT4\n"
                                  "[HKEY_CURRENT_USER\\SOFTWARE\\KELO\\KV310]\n"  // line 2
                                  "\"Language\"=\"de\"\n"
                                  "\"Units\"=dword:00000001\n"
                                  "[-HKEY_CURRENT_USER\\SOFTWARE\\Old]\n"  // line 5
                                  "[HKEY_CURRENT_USER\\SOFTWARE\\KELO]\n"  // line 6: nothing new
                                  "\"Drop\"=-\n"
                                  "[HKEY_USERS\\.DEFAULT\\KV310]\n"  // line 8
                                  "\"Path\"=\"/opt/kv310/\"\n",
                                  keys, error))
      << error;
  EXPECT_FALSE(kvreg::ApplyChanges(keys, kvreg::ImportOptions{}, error));
  EXPECT_EQ(error,
            "line 8: HKEY_USERS\\.DEFAULT\\KV310: cannot create the key (error 2)\nWritten before it: "
            "line 2 HKEY_CURRENT_USER\\SOFTWARE\\KELO\\KV310 (created, 2 values set), "
            "line 5 -HKEY_CURRENT_USER\\SOFTWARE\\Old (deleted), "
            "line 6 HKEY_CURRENT_USER\\SOFTWARE\\KELO (1 value deleted). The rest of the file was not imported.");

  // A failure on the first line that writes says nothing was written.
  ASSERT_TRUE(kvreg::ParseRegText("REGEDIT4\n[HKEY_USERS\\X]\n", keys, error));
  EXPECT_FALSE(kvreg::ApplyChanges(keys, kvreg::ImportOptions{}, error));
  EXPECT_EQ(error, "line 2: HKEY_USERS\\X: cannot create the key (error 2)\nNothing was written.");
}

// A store whose folder is read-only to the user (an installation's, a read-only mount) is
// exported as any other: reading it needs no write access. An import into it fails saying why,
// with nothing written.
TEST_F(KvRegTest, AStoreInAReadOnlyFolderIsExportedAndRefusesImports) {
  const std::string folder = "read-only";
  chmod(folder.c_str(), 0755);
  mkdir(folder.c_str(), 0755);
  const std::string store = folder + "/machine.db";
  for (const char* extra : {"", "-wal", "-shm"}) unlink((store + extra).c_str());
  setenv("KV_REGISTRY_MACHINE", store.c_str(), 1);
  Write("install.reg", kInstallation);
  ASSERT_EQ(KvReg("import install.reg"), 0);
  const std::string stored = Slurp(store);
  {
    kvtest::ProgramsWithoutRootRights rights;
    if (!rights.Ok()) GTEST_SKIP() << "programs cannot be started without root's rights here";
    chmod(folder.c_str(), 0555);
    std::string errors;
    EXPECT_EQ(KvReg("export 'HKLM\\SOFTWARE\\KELO\\KV310' out.reg", &errors), 0) << errors;
    EXPECT_EQ(Slurp("out.reg"), kInstallation);

    Write("change.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KELO\\KV310]\n\"Path\"=\"/usr/lib/kv310/\"\n");
    EXPECT_EQ(KvReg("import change.reg", &errors), 2);
    EXPECT_EQ(errors, "kv-reg: change.reg: line 2: HKEY_LOCAL_MACHINE\\SOFTWARE\\KELO\\KV310: cannot create the key "
                      "(error 5): The registry store \"" + store + "\" cannot be written: its folder \"" + folder +
                      "\" is read-only.\nNothing was written.\n");
  }
  EXPECT_EQ(Slurp(store), stored);
  EXPECT_FALSE(Exists(store + "-wal"));
  EXPECT_FALSE(Exists(store + "-shm"));
  chmod(folder.c_str(), 0755);
}

// A store that cannot be read is named with its problem, and left as it is.
TEST_F(KvRegTest, ADamagedStoreIsNamedWithItsProblem) {
  const std::string store = getenv("KV_REGISTRY_MACHINE");
  Write(store, "not a registry store\n");
  Write("install.reg", kInstallation);
  std::string errors;
  EXPECT_EQ(KvReg("import install.reg", &errors), 2);
  EXPECT_NE(errors.find("The registry store \"" + store + "\" is damaged"), std::string::npos) << errors;
  EXPECT_EQ(KvReg("export HKLM", &errors), 2);
  EXPECT_NE(errors.find("The registry store \"" + store + "\" is damaged"), std::string::npos) << errors;
  EXPECT_EQ(Slurp(store), "not a registry store\n");
}

}  // namespace
