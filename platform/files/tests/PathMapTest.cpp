// The path mapping, and every call of the platform that takes a file name going through it.
#include <platform/afxfile.h>
#include <platform/fileio.h>
#include <platform/files.h>
#include <platform/process.h>
#include <platform/storage.h>
#include <platform/wholefile.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(PathMapTest, WindowsPathsBecomeLinuxPaths) {
  setenv("KV_DRIVE_C", "/srv/c", 1);
  setenv("KV_DRIVE_D", "/media/d/", 1);
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\NORVIK\\Dravix\\KV310\\CustomSet.dat", "/srv/c/NORVIK/Dravix/KV310/CustomSet.dat"},
      {"c:\\", "/srv/c/"},
      {"D:\\Firmware\\kv.hex", "/media/d/Firmware/kv.hex"},
      {"\\NORVIK\\Dravix\\KV310\\CustomSet.dat", "/srv/c/NORVIK/Dravix/KV310/CustomSet.dat"},
      {"Colors.ini", "Colors.ini"},
      {"texts\\de\\manual.pdf", "texts/de/manual.pdf"},
      // A Linux root (from the folder functions) keeps its place, appended parts are mapped.
      {"/home/u/.local/share\\NORVIK\\Dravix", "/home/u/.local/share/NORVIK/Dravix"},
      // Names in the code page reach Linux as UTF-8 (0xB5 is the micro sign).
      {"C:\\Messung \xB5s.osg", "/srv/c/Messung \xC2\xB5s.osg"},
  };
  for (const auto& [windows, linux] : cases) EXPECT_EQ(kvp::MapPath(windows), linux) << windows;
  unsetenv("KV_DRIVE_C");
  EXPECT_EQ(kvp::MapPath("C:\\tmp\\x"), "/tmp/x");
  unsetenv("KV_DRIVE_D");
}

std::u16string Wide(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out += static_cast<char16_t>(c);
  return out;
}

// Every entry below the folder whose name holds a backslash.
std::vector<std::string> BackslashNames(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find('\\') != std::string::npos) found.push_back(entry.path().string());
  return found;
}

// The system builds its names on the folder functions' Linux root with Windows separators
// ("<appdata>\NORVIK\Dravix\KV310\CustomSet.dat"). Every call that takes a file name reaches the
// file in the folders below the root, the same file for writers and readers.
TEST(PathMapTest, EveryFileCallMapsTheSystemsNamesBelowALinuxRoot) {
  const fs::path root = fs::absolute("linux-root");
  fs::remove_all(root);
  struct Case {
    const char* call;
    // Makes the file `name` ("<root>\<call>\sub\file"); false when the call failed.
    std::function<bool(const std::string& name)> make;
    // Reads it back through the platform; false when the call did not find it.
    std::function<bool(const std::string& name)> find;
  };
  const Case cases[] = {
      {"StgCreateDocfile",
       [](const std::string& name) {
         IStorage* stg = nullptr;
         if (FAILED(StgCreateDocfile(Wide(name).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg)))
           return false;
         return stg->Release() == 0;
       },
       [](const std::string& name) {
         IStorage* stg = nullptr;
         if (FAILED(StgOpenStorage(Wide(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg)))
           return false;
         stg->Release();
         return true;
       }},
      {"CFile",
       [](const std::string& name) {
         CFile file;
         if (!file.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite)) return false;
         file.Write("x", 1);
         return true;
       },
       [](const std::string& name) {
         CFile file;
         return file.Open(name.c_str(), CFile::modeRead) != FALSE;
       }},
      {"CreateFile",
       [](const std::string& name) {
         HANDLE h = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
         return h != INVALID_HANDLE_VALUE && CloseHandle(h);
       },
       [](const std::string& name) {
         HANDLE h = CreateFile(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
         return h != INVALID_HANDLE_VALUE && CloseHandle(h);
       }},
      {"ReplaceFile",
       [](const std::string& name) { return kvp::ReplaceFile(name.c_str(), "x", 1).Ok(); },
       [](const std::string& name) {
         std::vector<uint8_t> bytes;
         return kvp::ReadWholeFile(name.c_str(), 16, bytes).Ok() && bytes.size() == 1;
       }},
      {"WritePrivateProfileString",
       [](const std::string& name) { return WritePrivateProfileString("s", "k", "v", name.c_str()) != FALSE; },
       [](const std::string& name) {
         char value[8] = {};
         return GetPrivateProfileString("s", "k", "", value, sizeof value, name.c_str()) == 1 && value[0] == 'v';
       }},
      {"CopyFile",
       [&root](const std::string& name) {
         std::ofstream((root / "source").string()) << "x";
         return CopyFile((root / "source").string().c_str(), name.c_str(), TRUE) != FALSE;
       },
       [](const std::string& name) { return DeleteFile(name.c_str()) != FALSE; }},
      {"ResolveProgram",
       [&root](const std::string&) {
         const fs::path program = root / "ResolveProgram" / "sub" / "file";
         std::ofstream(program) << "#!/bin/sh\n";
         return chmod(program.c_str(), 0755) == 0;
       },
       [&root](const std::string& name) {
         return kvp::ResolveProgram(name) == (root / "ResolveProgram" / "sub" / "file").string();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    fs::create_directories(root / c.call);
    const std::string name = (root / c.call).string() + "\\sub\\file";
    ASSERT_NE(CreateDirectory((root / c.call).string().append("\\sub").c_str(), nullptr), FALSE);
    EXPECT_TRUE(c.make(name));
    EXPECT_TRUE(fs::is_regular_file(root / c.call / "sub" / "file"));
    EXPECT_TRUE(c.find(name));
  }
  EXPECT_EQ(BackslashNames(root), std::vector<std::string>{});
}

}  // namespace
