// The message box window: its buttons, keys, owner and log.
#include "Probe.h"

#include <gtest/gtest.h>

#include <kvtest/PlatformGlobals.h>
#include <kvtest/Screenshots.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace hl = kvp::headless;

namespace {

struct BoxCase {
  const char* name;
  UINT type;
  UINT key;
  int expected;  // IDNO below for a key that must not answer the box (the test answers it then)
};

// Each test installs its own responder; the fixture takes it out again.
class BoxKeys : public kvtest::PlatformTest, public ::testing::WithParamInterface<BoxCase> {};
class MessageBoxes : public kvtest::PlatformTest {};

TEST_P(BoxKeys, AnswerAsTheButtonsSay) {
  const BoxCase& c = GetParam();
  kvp::HeadlessWorld world;
  kvtest::Probe owner;
  owner.CreateTop(CRect(0, 0, 500, 400));
  bool ownerWasDisabled = false;
  kvp::SetMessageBoxResponder([&](const kvp::MessageBoxCall& call) {
    ownerWasDisabled = !owner.IsWindowEnabled();
    hl::PressKey(c.key);
    return IsWindow(call.box) ? IDNO : 0;
  });
  int result = ::MessageBox(owner.m_hWnd, "Do you really want to quit the application?", "Dravix Scope", c.type);
  EXPECT_EQ(result, c.expected);
  EXPECT_TRUE(ownerWasDisabled);
  EXPECT_TRUE(owner.IsWindowEnabled());
  auto log = kvp::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, "Dravix Scope");
  EXPECT_EQ(log[0].type, c.type);
  EXPECT_EQ(log[0].box, 0u);  // closed
  EXPECT_EQ(log[0].result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxKeys,
    ::testing::Values(BoxCase{"OkEnter", MB_OK | MB_ICONINFORMATION, VK_RETURN, IDOK},
                      BoxCase{"OkEscape", MB_OK | MB_ICONERROR, VK_ESCAPE, IDOK},
                      BoxCase{"YesNoEnterIsYes", MB_YESNO | MB_ICONQUESTION, VK_RETURN, IDYES},
                      BoxCase{"YesNoEscapeDoesNotAnswer", MB_YESNO | MB_ICONEXCLAMATION, VK_ESCAPE, IDNO},
                      BoxCase{"TopmostWarning", MB_OK | MB_ICONWARNING | MB_TOPMOST, VK_SPACE, IDOK}),
    [](const auto& info) { return std::string(info.param.name); });

// Every box type over every default-button flag and every way a user answers it from the
// keyboard. The table holds what the box shows: its buttons from left to right, the letters
// typed, what each letter names, and what Escape answers (0: the box has no Cancel and stays).
struct BoxType {
  const char* name;
  UINT type;
  std::vector<int> buttons;
  std::vector<std::pair<char, int>> letters;  // 0: the letter names no button
  int escape;
};

const BoxType kBoxTypes[] = {
    {"OK", MB_OK, {IDOK}, {{'o', 0}}, IDOK},
    {"OKCancel", MB_OKCANCEL, {IDOK, IDCANCEL}, {{'o', 0}, {'c', 0}}, IDCANCEL},
    {"YesNo", MB_YESNO, {IDYES, IDNO}, {{'y', IDYES}, {'n', IDNO}, {'N', IDNO}}, 0},
    {"YesNoCancel", MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, {{'y', IDYES}, {'n', IDNO}, {'c', 0}}, IDCANCEL},
    {"RetryCancel", MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, {{'r', IDRETRY}, {'c', 0}}, IDCANCEL},
};

constexpr int kStayedOpen = IDIGNORE;  // no button of these boxes: the keys left the box open

struct Key {
  UINT vk;
  UINT modifiers;
  char ch;
};

// Shows the box and presses the keys from inside it; the box's answer, kStayedOpen when the keys
// gave none. `defaults` gets, just before the last key, which buttons wear the default frame.
int AnswerByKeys(HWND owner, UINT type, const std::vector<Key>& keys, std::vector<int>* defaults = nullptr) {
  kvp::SetMessageBoxResponder([&](const kvp::MessageBoxCall& call) {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i + 1 == keys.size() && defaults) {
        defaults->clear();
        for (HWND b = ::GetWindow(call.box, GW_CHILD); b; b = ::GetWindow(b, GW_HWNDNEXT)) {
          if ((::GetWindowLong(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) defaults->push_back(::GetDlgCtrlID(b));
        }
      }
      hl::PressKey(keys[i].vk, keys[i].modifiers, keys[i].ch);
    }
    return kStayedOpen;
  });
  const int answer = ::MessageBox(owner, "Do you want to replace it?", "Save As", type | MB_ICONEXCLAMATION);
  kvp::SetMessageBoxResponder(nullptr);
  return answer;
}

TEST_F(MessageBoxes, EnterAnswersTheFocusedButtonSpaceAndLettersPressTheirsEscapeCancels) {
  kvp::HeadlessWorld world;
  kvtest::Probe owner;
  owner.CreateTop(CRect(0, 0, 500, 400));
  const Key enter{VK_RETURN, 0, '\r'}, tab{VK_TAB, 0, 0}, backTab{VK_TAB, MOD_SHIFT, 0}, right{VK_RIGHT, 0, 0},
      left{VK_LEFT, 0, 0}, space{VK_SPACE, 0, ' '}, escape{VK_ESCAPE, 0, 0};
  const UINT defaultFlags[] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3};
  for (const BoxType& t : kBoxTypes) {
    const int n = static_cast<int>(t.buttons.size());
    for (int flag = 0; flag < 3; ++flag) {
      // A default flag beyond the box's buttons names its first button.
      const int first = flag < n ? flag : 0;
      auto at = [&](int step) { return t.buttons[((first + step) % n + n) % n]; };
      struct Case {
        std::string name;
        std::vector<Key> keys;
        int answer;
      };
      std::vector<Case> cases = {
          {"Enter untouched", {enter}, at(0)},
          {"Tab, Enter", {tab, enter}, at(1)},
          {"Tab, Tab, Enter", {tab, tab, enter}, at(2)},
          {"Shift+Tab, Enter", {backTab, enter}, at(-1)},
          {"Right, Enter", {right, enter}, at(1)},
          {"Left, Enter", {left, enter}, at(-1)},
          {"Space", {space}, at(0)},
          {"Tab, Space", {tab, space}, at(1)},
          {"Escape", {escape}, t.escape ? t.escape : kStayedOpen},
      };
      for (const auto& [letter, named] : t.letters) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        cases.push_back({std::string("letter ") + letter, {{static_cast<UINT>(upper), 0, letter}},
                         named ? named : kStayedOpen});
        cases.push_back({std::string("Tab, letter ") + letter, {tab, {static_cast<UINT>(upper), 0, letter}},
                         named ? named : kStayedOpen});
      }
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(t.name) + " MB_DEFBUTTON" + std::to_string(flag + 1) + ": " + c.name);
        EXPECT_EQ(AnswerByKeys(owner.m_hWnd, t.type | defaultFlags[flag], c.keys), c.answer);
        EXPECT_TRUE(owner.IsWindowEnabled());
      }
    }
  }
}

// The default frame moves with the focus among the buttons: only the button Enter would press
// wears it.
TEST_F(MessageBoxes, TheDefaultFrameFollowsTheFocusedButton) {
  kvp::HeadlessWorld world;
  kvtest::Probe owner;
  owner.CreateTop(CRect(0, 0, 500, 400));
  const Key enter{VK_RETURN, 0, '\r'}, tab{VK_TAB, 0, 0}, right{VK_RIGHT, 0, 0};
  struct Case {
    const char* name;
    UINT type;
    std::vector<Key> keys;
    std::vector<int> framed;  // before the last key
  };
  const Case cases[] = {
      {"untouched", MB_YESNO, {enter}, {IDYES}},
      {"untouched, second default", MB_YESNO | MB_DEFBUTTON2, {enter}, {IDNO}},
      {"Tab", MB_YESNO, {tab, enter}, {IDNO}},
      {"Right twice", MB_YESNOCANCEL, {right, right, enter}, {IDCANCEL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> framed;
    AnswerByKeys(owner.m_hWnd, c.type, c.keys, &framed);
    EXPECT_EQ(framed, c.framed);
  }
  // The picture for people: the replace question after Tab.
  kvp::SetMessageBoxResponder([&](const kvp::MessageBoxCall& call) {
    hl::PressKey(VK_TAB);
    ::UpdateWindow(call.box);
    hl::Pump();
    EXPECT_TRUE(kvp::SaveWindowPng(call.box, kvtest::ScreenshotPath("message_box_tab_to_no").c_str()));
    return IDNO;
  });
  ::MessageBox(owner.m_hWnd, "a.osg already exists.\nDo you want to replace it?", "Save As",
               MB_YESNO | MB_ICONEXCLAMATION);
  kvp::SetMessageBoxResponder(nullptr);
}

TEST_F(MessageBoxes, WithoutResponderHeadlessTakesTheDefaultButtonAndTheBoxIsDrawn) {
  kvp::HeadlessWorld world;
  HWND seenBox = 0;
  COLORREF face = 0;
  kvp::SetMessageBoxResponder([&](const kvp::MessageBoxCall& call) {
    seenBox = call.box;
    hl::Pump();
    face = kvp::WindowPixel(call.box, 2, 2);
    EXPECT_TRUE(kvp::SaveWindowPng(call.box, kvtest::ScreenshotPath("message_box").c_str()));
    HWND box = call.box;
    hl::RunInLoop([box] { kvp::AnswerMessageBox(box, IDNO); });  // answered later, from the loop
    return 0;
  });
  EXPECT_EQ(::MessageBox(0, "Remove?", nullptr, MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(face, GetSysColor(COLOR_3DFACE));
  EXPECT_FALSE(kvp::AnswerMessageBox(seenBox, IDYES));  // closed boxes take no answer

  kvp::SetMessageBoxResponder(nullptr);
  EXPECT_EQ(::MessageBox(0, "Remove?", "Q", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(::MessageBox(0, "Done", "Q", MB_OK), IDOK);
}

}  // namespace

namespace {

// KV_MESSAGEBOX_LOG: one line per answered box, on the display and without one.
TEST_F(MessageBoxes, LogFileGetsOneLinePerBox) {
  const std::string path = ::testing::TempDir() + "kv_boxes_" + std::to_string(getpid()) + ".log";
  std::remove(path.c_str());
  setenv("KV_MESSAGEBOX_LOG", path.c_str(), 1);
  {
    kvp::HeadlessWorld world;
    kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall&) { return IDNO; });
    ::MessageBox(0, "Do you really want\nto quit?", "Dravix Scope", MB_YESNO | MB_ICONQUESTION);
    kvp::SetMessageBoxResponder(nullptr);
    ::MessageBox(0, "Path C:\\KV310\tdone", "KV310 Error", MB_OK | MB_ICONERROR);
  }
  ::MessageBox(0, "No display", "Note", MB_YESNO);  // answered with its default button
  unsetenv("KV_MESSAGEBOX_LOG");
  ::MessageBox(0, "not logged", "Note", MB_OK);
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"Dravix Scope\tDo you really want\\nto quit?\tNo",
                                             "KV310 Error\tPath C:\\\\KV310\\tdone\tOK", "Note\tNo display\tYes"}));
  std::remove(path.c_str());
}

}  // namespace
