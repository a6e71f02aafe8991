// The scope's files on disk: settings files, signal files chosen by extension, and the custom
// slots in their compound file, with every failure's message and the slot file's exclusive lock.
#include <scope/ScopeFiles.h>

#include <platform/afxfile.h>
#include <platform/storage.h>
#include <platform/wholefile.h>

#include <kvtest/PlatformGlobals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using scope::FileOutcome;
using scope::SettingsSnapshot;

class ScopeFilesTest : public kvtest::PlatformTest {
 protected:
  void SetUp() override {
    kvtest::PlatformTest::SetUp();
    const char* home = std::getenv("HOME");
    // Each test gets its own folder under HOME (or /tmp when HOME is unset), named after the test,
    // so tests never share files.
    m_dir = fs::path(home ? home : "/tmp") / ("scope_files_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears whatever an earlier run left, so checks on missing files and on folder contents start
    // from an empty folder.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  std::string Path(const std::string& name) const { return (m_dir / name).string(); }
  void WriteRaw(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // Writes the bytes as given, bypassing every encoder, to build short, cut or retagged files.
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call reads it.
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }
  fs::path m_dir;
};

// Starts from preset 13's snapshot and changes three fields, so a round trip shows that those
// fields were written and read back.
SettingsSnapshot UserSettings() {
  SettingsSnapshot s = scope::GetMeasureTypePreset(13).m_Snapshot;
  s.m_nLevel = 200;
  s.m_nInversion = 2;
  s.m_Board.m_Words[0] = 7;
  return s;
}

TEST_F(ScopeFilesTest, SettingsFileRoundTripsAndRefusesShortFiles) {
  const SettingsSnapshot s = UserSettings();
  ASSERT_TRUE(scope::WriteSettingsFile(Path("a.oss").c_str(), s).m_bOk);
  // Pins the encoded settings file at exactly 225 bytes; the short-file case below relies on this
  // length.
  EXPECT_EQ(fs::file_size(Path("a.oss")), 225u);
  SettingsSnapshot read;
  ASSERT_TRUE(scope::ReadSettingsFile(Path("a.oss").c_str(), read).m_bOk);
  EXPECT_EQ(read, s);

  // A 224-byte file fails with the read message and leaves the settings as they were.
  const scope::SettingsFileBytes full = scope::EncodeSettingsFile(s);
  // Drops the last byte, leaving 224 bytes.
  WriteRaw("short.oss", std::vector<uint8_t>(full.begin(), full.end() - 1));
  SettingsSnapshot untouched = scope::GetMeasureTypePreset(0).m_Snapshot;
  const FileOutcome shortRead = scope::ReadSettingsFile(Path("short.oss").c_str(), untouched);
  EXPECT_FALSE(shortRead.m_bOk);
  EXPECT_EQ(shortRead.m_strMessage, "Cannot read data from file!");
  EXPECT_EQ(shortRead.m_nIcon, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(untouched, scope::GetMeasureTypePreset(0).m_Snapshot);

  // Another tag loads like a good file.
  std::vector<uint8_t> tagged(full.begin(), full.end());
  // Only the first byte changes; the reader does not reject the file on that byte's value.
  tagged[0] = 0x42;
  WriteRaw("tag.oss", tagged);
  ASSERT_TRUE(scope::ReadSettingsFile(Path("tag.oss").c_str(), read).m_bOk);
  EXPECT_EQ(read, s);

  const FileOutcome missing = scope::ReadSettingsFile(Path("missing.oss").c_str(), read);
  EXPECT_FALSE(missing.m_bOk);
  // rfind at position 0 is a starts-with check. The next two lines require a reason after the
  // prefix and a message on a single line.
  EXPECT_EQ(missing.m_strMessage.rfind("Couldn't open file: ", 0), 0u) << missing.m_strMessage;
  EXPECT_GT(missing.m_strMessage.size(), std::string("Couldn't open file: ").size());
  EXPECT_EQ(missing.m_strMessage.find('\n'), std::string::npos);

  const FileOutcome noFolder = scope::WriteSettingsFile(Path("no/such/folder.oss").c_str(), s);
  EXPECT_FALSE(noFolder.m_bOk);
  EXPECT_EQ(noFolder.m_strMessage.rfind("Couldn't open file: ", 0), 0u);
}

// A save that fails (the disk full halfway, another open denying writers) keeps the old file
// whole and leaves no temporary file; the message says which step failed.
TEST_F(ScopeFilesTest, AFailedSaveKeepsTheOldFile) {
  const std::vector<uint8_t> old{'o', 'l', 'd'};
  struct Case {
    const char* name;
    bool diskFull;
    bool targetHeld;
    const char* messageStart;
  };
  const Case cases[] = {
      {"disk full", true, false, "Cannot write data to file!"},
      {"held by a reader", false, true, "Couldn't open file: "},
  };
  // Every case runs against both savers, so both share the keep-the-old-file behaviour.
  const std::function<FileOutcome(const std::string&)> savers[] = {
      [](const std::string& path) { return scope::WriteSettingsFile(path.c_str(), UserSettings()); },
      [](const std::string& path) { return scope::WriteOsgFile(path.c_str(), scope::SignalFile{}); },
  };
  for (const Case& c : cases) {
    for (const auto& save : savers) {
      SCOPED_TRACE(c.name);
      // Rewritten on each pass because the previous pass may have left it changed.
      WriteRaw("old.bin", old);
      // Set on every pass, so the held-reader case does not inherit the disk-full setting from the
      // pass before it.
      kvp::testing::FailReplaceFileWritesAfter(c.diskFull ? 1 : -1);
      CFile reader;
      if (c.targetHeld) {
        // shareDenyWrite makes the saver's open for writing fail, which yields the open message
        // rather than the write message.
        ASSERT_TRUE(reader.Open(Path("old.bin").c_str(), CFile::modeRead | CFile::shareDenyWrite));
      }
      const FileOutcome saved = save(Path("old.bin"));
      // Releases the reader's handle before old.bin is read back and before the next pass rewrites
      // it.
      reader.Abort();
      EXPECT_FALSE(saved.m_bOk);
      EXPECT_EQ(saved.m_strMessage.rfind(c.messageStart, 0), 0u) << saved.m_strMessage;
      EXPECT_EQ(saved.m_nIcon, static_cast<UINT>(MB_ICONEXCLAMATION));
      std::ifstream in(Path("old.bin"), std::ios::binary);
      EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), old);
      // The save's temporary file sits beside the target with a .part suffix and must be gone even
      // after a failure.
      EXPECT_FALSE(fs::exists(Path("old.bin.part")));
    }
  }
}

// A name longer than the file system takes is refused with the system's reason for it, by every
// saver and reader.
TEST_F(ScopeFilesTest, ATooLongNameIsSaidToBeTooLong) {
  // A 300-character name: 296 letters plus ".osg".
  const std::string tooLong = Path(std::string(296, 'n') + ".osg");
  const std::string expected = "The filename or extension is too long.";
  SettingsSnapshot settings;
  scope::SignalFile signals;
  // All four calls run while the array is initialised. Only ReadSignalFile uses the "source"
  // wording in its prefix.
  const std::pair<const char*, FileOutcome> outcomes[] = {
      {"Couldn't open file: ", scope::WriteSettingsFile(tooLong.c_str(), UserSettings())},
      {"Couldn't open file: ", scope::WriteOsgFile(tooLong.c_str(), scope::SignalFile{})},
      {"Couldn't open file: ", scope::ReadSettingsFile(tooLong.c_str(), settings)},
      {"Couldn't open source file: ", scope::ReadSignalFile(tooLong.c_str(), signals)},
  };
  for (const auto& [start, outcome] : outcomes) {
    EXPECT_FALSE(outcome.m_bOk);
    // The message must be exactly the prefix followed by the system's reason, with nothing added.
    EXPECT_EQ(outcome.m_strMessage, start + expected);
  }
}

TEST_F(ScopeFilesTest, SignalFilesAreChosenByTheirExtension) {
  scope::SignalFile screen;
  screen.m_Channels[0].m_bPresent = true;
  screen.m_Channels[0].m_nUnit = 0;
  screen.m_Channels[0].m_Points.assign(1000, scope::SignalPoint{0.5, 0x80});
  // The upper-case ".OSG" still selects the signal reader, so the extension is matched without
  // regard to case.
  ASSERT_TRUE(scope::WriteOsgFile(Path("s.OSG").c_str(), screen).m_bOk);
  scope::SignalFile read;
  ASSERT_TRUE(scope::ReadSignalFile(Path("s.OSG").c_str(), read).m_bOk);
  EXPECT_EQ(read.m_nChannelsStored, 1);
  EXPECT_EQ(read.m_Channels[0].m_Points, screen.m_Channels[0].m_Points);

  // Another extension, or none, is no signal file whatever it holds: refused with the read message.
  for (const char* name : {"s.txt", "s"}) {
    // The same bytes under other names: only the name differs from the file that loaded.
    fs::copy_file(Path("s.OSG"), Path(name));
    const FileOutcome other = scope::ReadSignalFile(Path(name).c_str(), read);
    EXPECT_FALSE(other.m_bOk) << name;
    EXPECT_EQ(other.m_strMessage, "Cannot read data from file!") << name;
    EXPECT_EQ(other.m_nIcon, static_cast<UINT>(MB_ICONEXCLAMATION)) << name;
  }

  // The extension decides the reader: the same bytes as an older file hold no channel count
  // where that format keeps it, and a cut one fails with the read message.
  fs::copy_file(Path("s.OSG"), Path("s.osc"));
  // The same bytes read as .osc succeed, but the stored channel count comes back as 0 instead of
  // 1.
  ASSERT_TRUE(scope::ReadSignalFile(Path("s.osc").c_str(), read).m_bOk);
  EXPECT_EQ(read.m_nChannelsStored, 0);
  // One hundred zero bytes are too few for the .osg reader.
  WriteRaw("cut.osg", std::vector<uint8_t>(100, 0));
  const FileOutcome cut = scope::ReadSignalFile(Path("cut.osg").c_str(), read);
  EXPECT_FALSE(cut.m_bOk);
  EXPECT_EQ(cut.m_strMessage, "Cannot read data from file!");

  const FileOutcome missing = scope::ReadSignalFile(Path("none.osg").c_str(), read);
  EXPECT_EQ(missing.m_strMessage.rfind("Couldn't open source file: ", 0), 0u) << missing.m_strMessage;
}

TEST_F(ScopeFilesTest, CustomSlots) {
  // Neither "Folder" nor "Sub" exists yet.
  const std::string file = Path("Folder/Sub/CustomSet.dat");
  SettingsSnapshot read;
  // A missing slot file gives an information icon, kept on top, instead of the exclamation icon
  // used for failures.
  FileOutcome noFile = scope::LoadCustomSlot(file.c_str(), 2, read);
  EXPECT_EQ(noFile.m_strMessage, scope::kMsgSlotNoFile);
  EXPECT_EQ(noFile.m_nIcon, static_cast<UINT>(MB_ICONINFORMATION | MB_TOPMOST));

  const SettingsSnapshot s = UserSettings();
  ASSERT_TRUE(scope::SaveCustomSlot(file.c_str(), 2, s).m_bOk);  // creates the missing folders
  ASSERT_TRUE(scope::LoadCustomSlot(file.c_str(), 2, read).m_bOk);
  EXPECT_EQ(read, s);
  // A file that exists but lacks the slot gives a different message from a missing file.
  EXPECT_EQ(scope::LoadCustomSlot(file.c_str(), 3, read).m_strMessage, scope::kMsgSlotNotSaved);

  SettingsSnapshot second = s;
  second.m_nLevel = 77;
  // Saving slot 7 must leave slot 2 as it was, as the next two loads check.
  ASSERT_TRUE(scope::SaveCustomSlot(file.c_str(), 7, second).m_bOk);
  ASSERT_TRUE(scope::LoadCustomSlot(file.c_str(), 2, read).m_bOk);
  EXPECT_EQ(read.m_nLevel, 200);
  ASSERT_TRUE(scope::LoadCustomSlot(file.c_str(), 7, read).m_bOk);
  EXPECT_EQ(read.m_nLevel, 77);

  // A slot in the older 220-byte layout loads with inversion 0; other lengths are refused.
  const scope::SettingsFileBytes bytes = scope::EncodeSettingsFile(s);
  // The 220-byte layout is built from the encoded 225 bytes: byte 0 and bytes 93–96 are dropped.
  // That is 92 bytes from 1–92 plus 128 bytes from 97–224. The test expects only the inversion to
  // differ.
  std::vector<uint8_t> older(220);
  std::copy(bytes.begin() + 1, bytes.begin() + 93, older.begin());
  std::copy(bytes.begin() + 97, bytes.end(), older.begin() + 92);
  {
    // Widens each char on its own, which is enough for this ASCII path.
    std::basic_string<OLECHAR> name(file.begin(), file.end());
    IStorage* storage = nullptr;
    ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage), S_OK);
    const auto put = [&](const char* stream, const std::vector<uint8_t>& content) {
      std::basic_string<OLECHAR> streamName(stream, stream + std::char_traits<char>::length(stream));
      IStream* out = nullptr;
      // STGM_CREATE replaces a stream of the same name if one exists.
      ASSERT_EQ(storage->CreateStream(streamName.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &out), S_OK);
      ULONG written = 0;
      out->Write(content.data(), static_cast<ULONG>(content.size()), &written);
      out->Release();
    };
    put("CustomSet_4", older);
    // A 100-byte stream matches neither accepted length, so loading it is refused.
    put("CustomSet_5", std::vector<uint8_t>(100, 1));

    // While the file is held, both operations fail with their open messages.
    EXPECT_EQ(scope::SaveCustomSlot(file.c_str(), 1, s).m_strMessage, scope::kMsgSlotCannotOpenFile);
    // A load on a held file reports no file, not a separate open message.
    EXPECT_EQ(scope::LoadCustomSlot(file.c_str(), 2, read).m_strMessage, scope::kMsgSlotNoFile);
    // Releasing the storage lets the loads below open the file again.
    storage->Release();
  }
  SettingsSnapshot expected = s;
  expected.m_nInversion = 0;
  ASSERT_TRUE(scope::LoadCustomSlot(file.c_str(), 4, read).m_bOk);
  EXPECT_EQ(read, expected);
  SettingsSnapshot kept = s;
  const FileOutcome bad = scope::LoadCustomSlot(file.c_str(), 5, kept);
  EXPECT_EQ(bad.m_strMessage, "Cannot load custom settings.");
  // A refused slot leaves the caller's settings unchanged.
  EXPECT_EQ(kept, s);
  ASSERT_TRUE(scope::LoadCustomSlot(file.c_str(), 7, read).m_bOk);  // untouched by the others
  EXPECT_EQ(read.m_nLevel, 77);
}

// The slot file's name is the app-data folder (a Linux path) with the system's Windows-style tail:
// the slots land in the folders below it, never in one file named with backslashes beside it;
// also on a fresh account whose data folder is not there yet.
TEST_F(ScopeFilesTest, SlotsUnderTheAppDataFolderLandInItsNorvikFolder) {
  for (const bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "a fresh account: no data folder yet" : "the data folder is there");
    // Removes the previous pass's folders so the fresh pass really starts with no data folder.
    fs::remove_all(m_dir / "data");
    const std::string appData = Path("data");
    if (!fresh) fs::create_directories(appData);
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string kept = before ? before : "";
    setenv("XDG_DATA_HOME", appData.c_str(), 1);
    const std::string file = scope::CustomSetPath();
    EXPECT_EQ(file, appData + "\\NORVIK\\Dravix\\KV310\\CustomSet.dat");
    const SettingsSnapshot s = UserSettings();
    // The save has to turn the backslash tail into real folders and create them, including the
    // data folder itself on a fresh account.
    EXPECT_TRUE(scope::SaveCustomSlot(file.c_str(), 1, s).m_bOk);
    SettingsSnapshot read;
    EXPECT_TRUE(scope::LoadCustomSlot(file.c_str(), 1, read).m_bOk);
    EXPECT_EQ(read, s);
    if (before) setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");

    EXPECT_TRUE(fs::is_regular_file(m_dir / "data" / "NORVIK" / "Dravix" / "KV310" / "CustomSet.dat"));
    std::vector<std::string> all;
    // Lists everything under the test folder. SetUp emptied it, so exactly these five entries mean
    // no stray file named with backslashes was created.
    for (const auto& entry : fs::recursive_directory_iterator(m_dir)) all.push_back(fs::relative(entry.path(), m_dir));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"data", "data/NORVIK", "data/NORVIK/Dravix", "data/NORVIK/Dravix/KV310",
                                             "data/NORVIK/Dravix/KV310/CustomSet.dat"}));
  }
}

TEST(CustomSlotTypes, EngineTesterTypesHaveNoSlots) {
  for (int t = 0; t < scope::kMeasureTypeCount; ++t)
    EXPECT_EQ(scope::IsCustomSetRefused(t), t == 3 || (t >= 6 && t <= 10)) << t;
  // Runs under the test's own environment, so only the tail of the path is checked.
  EXPECT_NE(scope::CustomSetPath().find("\\NORVIK\\Dravix\\KV310\\CustomSet.dat"), std::string::npos);
}

TEST(ToWide, ConvertsOrGivesNull) {
  OLECHAR buffer[16];
  // Eleven characters plus the terminator fit in 16, so index 11 holds the 0.
  ASSERT_NE(scope::ToWide(buffer, "CustomSet_1", 16, CP_ACP), nullptr);
  EXPECT_EQ(buffer[0], 'C');
  EXPECT_EQ(buffer[10], '1');
  EXPECT_EQ(buffer[11], 0);
  EXPECT_EQ(scope::ToWide(nullptr, "x", 16, CP_ACP), nullptr);
  EXPECT_EQ(scope::ToWide(buffer, nullptr, 16, CP_ACP), nullptr);
  // Null comes back for a null buffer, for a null source, and for text longer than the given
  // buffer length.
  EXPECT_EQ(scope::ToWide(buffer, "far too long for the buffer", 4, CP_ACP), nullptr);
}

}  // namespace
