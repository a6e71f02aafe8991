// The custom-settings dialogs and the file dialog they open: slot captions from the user's
// registry with their fallbacks, the slot and file choices, the save dialog's slots that share
// ids with the cancel commands, renaming a slot by a right click, and the file dialog's keyboard
// button. Nested dialogs are answered from inside their modal loops.
#include <gtest/gtest.h>

#include "UiTest.h"

#include <ui/dialogs/CustomSettingsDlg.h>
#include <ui/dialogs/DialogResources.h>
#include <ui/dialogs/SpecialFileDialog.h>

#include <core/Reg.h>

#include <kvtest/CoreGlobals.h>

#include <platform/process.h>
#include <platform/registry.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace uitest;
using namespace ui_dialogs;

namespace {

constexpr const char* kKeyboardProgram = "C:\\Windows\\system32\\osk.exe";
constexpr const char* kProgramsKey = "SOFTWARE\\KV310Platform\\Programs";
const char kLongCaption[] = "Idle speed at 20 degrees!";  // 25 characters

void Screenshot(HWND w, const char* name) {
  // Screenshots go to KV_SCREENSHOT_DIR, which is created on first use; create_directories does
  // nothing when the folder already exists.
  std::filesystem::create_directories(KV_SCREENSHOT_DIR);
  ::UpdateWindow(w);
  hl::Pump();
  EXPECT_TRUE(kvp::SaveWindowPng(w, ScreenshotPath(name).c_str())) << name;
}

// Reads the text of the dialog's child with this id into a fresh CString, such as a slot button's
// caption.
CString ButtonText(CWnd& dlg, int id) {
  CString s;
  dlg.GetDlgItemText(id, s);
  return s;
}

// Clicks the middle of the client area through hl::Click rather than posting messages. It is used
// where the click opens no nested dialog: a slot that ends the dialog, a right click that must
// open nothing, or the keyboard button.
void ClickControl(HWND control, hl::Button button = hl::Button::Left) {
  RECT r;
  ::GetClientRect(control, &r);
  hl::Click(control, POINT{r.right / 2, r.bottom / 2}, button);
}

// A click posted as the mouse messages the control gets. A nested dialog the click opens then
// starts after work queued before it, while the test's check of the active window (WhenActive)
// waits its turn behind the click instead of running ahead of the input.
void PostClick(HWND control, hl::Button button = hl::Button::Left) {
  RECT r;
  ::GetClientRect(control, &r);
  // Mouse messages take client coordinates, so the centre is half the client width and height; a
  // 100 x 30 button gets (50, 15).
  const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
  // Each button-down message carries its MK_ flag because the button is held at that moment; the
  // button-up carries 0 because nothing is held after the release.
  if (button == hl::Button::Right) {
    ::PostMessage(control, WM_RBUTTONDOWN, MK_RBUTTON, at);
    ::PostMessage(control, WM_RBUTTONUP, 0, at);
  } else {
    ::PostMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessage(control, WM_LBUTTONUP, 0, at);
  }
}

// Runs fn once the active window is one `accept` takes (a nested dialog opens inside a click
// handler, after work queued before it); gives up after a bounded number of turns of the loop.
void WhenActive(std::function<bool(HWND)> accept, std::function<void(HWND)> fn, int turns = 50) {
  // Each turn queues itself again with RunInLoop instead of waiting, so other queued work can run
  // between checks. The default of 50 gives 51 checks, the last at turns 0, before the failure.
  // accept and fn are copied into the lambda because it runs after this call has returned.
  hl::RunInLoop([accept, fn, turns] {
    HWND active = ::GetActiveWindow();
    if (accept(active)) {
      fn(active);
    } else if (turns > 0) {
      WhenActive(accept, fn, turns - 1);
    } else {
      ADD_FAILURE() << "the nested dialog did not open";
    }
  });
}

void WhenRenameOpen(std::function<void(CRenameDlg&)> fn) {
  // The active window is accepted only when it is the permanent MFC object of a CRenameDlg; fn
  // then gets that same object as a reference.
  WhenActive([](HWND w) { return dynamic_cast<CRenameDlg*>(CWnd::FromHandlePermanent(w)) != nullptr; },
             [fn](HWND w) { fn(*dynamic_cast<CRenameDlg*>(CWnd::FromHandlePermanent(w))); });
}

// The common file dialog is recognised by its file list (lst1) and its name field (edt1); a null
// handle is rejected before either lookup.
bool IsFileDialog(HWND w) { return w && ::GetDlgItem(w, lst1) && ::GetDlgItem(w, edt1); }

// A thin wrapper that uses WhenActive's default of 50 turns.
void WhenFileDialogOpen(std::function<void(HWND)> fn) { WhenActive(IsFileDialog, fn); }

void Type(const std::string& text) {
  // Every character is sent with 'A' as the key code; the character itself travels as the third
  // argument, which is what reaches the edit field.
  for (char c : text) hl::PressKey('A', 0, c);
}

// Each test has a headless world, a top-level parent window and a scratch folder under HOME for
// the settings files.
class CustomSettingsTest : public kvtest::CoreTest {
 protected:
  kvp::HeadlessWorld world;
  Host parent;
  std::string folder;

  void SetUp() override {
    kvtest::CoreTest::SetUp();
    // Captions are cleared in SetUp and again in TearDown, so each test starts with no stored
    // captions and leaves none behind.
    ClearCaptions();
    // The folder is not emptied between tests, so files such as bench.oss may already be there
    // from an earlier run; each test writes the files it relies on itself.
    folder = std::string(std::getenv("HOME")) + "/custom-settings";
    std::filesystem::create_directories(folder);
    // The parent is placed at (50, 40) and is 800 x 600. The expected centres and rectangles below
    // are derived from these numbers.
    ASSERT_TRUE(parent.CreateTop(50, 40, 800, 600));
    hl::Pump();
  }
  void TearDown() override {
    ClearCaptions();
    // Turns off the launch recording that the keyboard tests switch on, so later tests do not
    // inherit it.
    kvp::RecordLaunches(false);
    kvtest::CoreTest::TearDown();
  }
  // Removes the values Save1 to Save10, the names StoreCaption writes, and then the key itself.
  // Every failure is ignored, so it is harmless when the key or the values are missing.
  static void ClearCaptions() {
    HKEY key = 0;
    if (::RegOpenKeyEx(HKEY_CURRENT_USER, CCustomSlotsDlg::kCaptionKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      for (int slot = 1; slot <= 10; ++slot) ::RegDeleteValue(key, ("Save" + std::to_string(slot)).c_str());
      ::RegCloseKey(key);
    }
    ::RegDeleteKey(HKEY_CURRENT_USER, CCustomSlotsDlg::kCaptionKey);
  }
  // A failed ASSERT here returns only from this helper, so the test is marked failed but keeps
  // running.
  static void StoreCaption(int slot, const char* text) {
    ASSERT_EQ(CReg().WriteString(HKEY_CURRENT_USER, CCustomSlotsDlg::kCaptionKey,
                                 ("Save" + std::to_string(slot)).c_str(), text),
              CReg::OK);
  }
  // Reads back through the dialog's own ReadCaption, so the test sees the caption exactly as the
  // dialog would. It returns false when the slot has no stored value.
  static bool StoredCaption(int slot, CString& text) { return CCustomSlotsDlg::ReadCaption(slot, text); }
};

// ---- Captions -------------------------------------------------------------------------------

TEST_F(CustomSettingsTest, SlotsShowTheStoredCaptionsAndTheBuiltInTextsForTheRest) {
  // Slot 1 gets a short caption, slot 3 the long one and slot 8 an empty one; the other slots have
  // no value and show their built-in text.
  StoreCaption(1, "Cold start");
  StoreCaption(3, kLongCaption);
  StoreCaption(8, "");
  struct Case {
    const char* name;
    bool save;
    const char* screenshot;
    COLORREF background;
  };
  // The same captions are checked on both dialogs; the two cases differ only in the screenshot
  // file and in the background colour expected at pixel (2, 2).
  const Case cases[] = {{"load", false, "load-open.png", RGB(86, 137, 194)},
                        {"save", true, "save-open.png", RGB(248, 133, 120)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both dialogs are built on every pass and only the chosen one is run. The static_cast gives
    // the conditional a common base type to bind the reference to.
    CCustomLoadDlg load(&parent);
    CCustomSaveDlg save(&parent);
    CCustomSlotsDlg& dlg = c.save ? static_cast<CCustomSlotsDlg&>(save) : load;
    // The two id tables map index i to the button of slot i + 1; the save table uses different ids
    // from the load table.
    const int* ids = c.save ? kSaveSlotIds : kLoadSlotIds;
    CString texts[10], file;
    CRect placed;
    COLORREF background = 0;
    // RunInLoop queues the lambda to run once DoModal's loop is going, so the controls exist by
    // then. The Escape at the end lets DoModal return.
    hl::RunInLoop([&] {
      for (int i = 0; i < 10; ++i) texts[i] = ButtonText(dlg, ids[i]);
      file = ButtonText(dlg, c.save ? IDC_SAVE_FILE : IDC_LOAD_FILE);
      dlg.GetWindowRect(&placed);
      Screenshot(dlg.GetSafeHwnd(), c.screenshot);
      background = Pixel(dlg, 2, 2);
      hl::PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // texts[0] is slot 1; texts[2] is slot 3, whose full 25 characters are expected.
    EXPECT_STREQ(texts[0], "Cold start");
    EXPECT_STREQ(texts[1], "Save setting 2");
    EXPECT_STREQ(texts[2], kLongCaption) << "a long caption shows whole on its button";
    // texts[7] is slot 8, whose stored empty string replaces the built-in text.
    EXPECT_STREQ(texts[7], "") << "a stored empty caption is a caption";
    EXPECT_STREQ(texts[9], "Save setting 10");
    EXPECT_STREQ(file, c.save ? "Save to file" : "Load from file");
    // The parent's centre is its left 50 plus half of 800, and its top 40 plus half of 600, which
    // gives (450, 340).
    EXPECT_EQ(placed.CenterPoint(), CPoint(50 + 400, 40 + 300)) << "centred on the parent";
    EXPECT_EQ(background, c.background) << Hex(background);
  }
}

// ---- Choosing ---------------------------------------------------------------------------------

TEST_F(CustomSettingsTest, ASlotClickChoosesItsSlotAndEscapeOrTheCloseBoxChoosesNothing) {
  struct Case {
    const char* name;
    bool save;
    int slot;     // 1..10: its button is clicked; 0: Escape; -1: the close box
    INT_PTR end;
  };
  // Slots 4 and 8 on the save dialog have the ids 2 and 3; the first is the standard IDCANCEL
  // value. Clicking them must still end with IDOK and report the slot number.
  const Case cases[] = {
      {"load slot 1", false, 1, IDOK},   {"load slot 10", false, 10, IDOK},
      {"save slot 1", true, 1, IDOK},    {"save slot 4 (id 2)", true, 4, IDOK},
      {"save slot 8 (id 3)", true, 8, IDOK}, {"save slot 10", true, 10, IDOK},
      {"load Escape", false, 0, IDCANCEL},   {"save Escape", true, 0, IDCANCEL},
      {"save close box", true, -1, IDCANCEL}, {"load close box", false, -1, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCustomLoadDlg load(&parent);
    CCustomSaveDlg save(&parent);
    CCustomSlotsDlg& dlg = c.save ? static_cast<CCustomSlotsDlg&>(save) : load;
    const int* ids = c.save ? kSaveSlotIds : kLoadSlotIds;
    hl::RunInLoop([&] {
      if (c.slot > 0) {
        // c.slot is 1-based, and the id table is 0-based.
        ClickControl(::GetDlgItem(dlg.GetSafeHwnd(), ids[c.slot - 1]));
      } else if (c.slot == 0) {
        hl::PressKey(VK_ESCAPE);
      } else {
        // WM_CLOSE is the message the close box sends.
        dlg.SendMessage(WM_CLOSE);
      }
    });
    EXPECT_EQ(dlg.DoModal(), c.end);
    // result holds the chosen slot number, or 0 when the choice is cancelled.
    EXPECT_EQ(dlg.result, c.slot > 0 ? c.slot : 0);
    // A slot choice leaves path empty; path is used only for a file choice.
    EXPECT_STREQ(dlg.path, "");
  }
  CString any;
  // Slot 4 was chosen in two cases, and it still has no caption afterwards.
  EXPECT_FALSE(StoredCaption(4, any)) << "choosing writes no caption";
}

TEST_F(CustomSettingsTest, TheFileButtonChoosesAFileAndACancelledFileDialogKeepsTheChoiceOpen) {
  const std::string existing = folder + "/bench.oss";
  // A real file, so that loading finds it and the save case over it has something to replace.
  std::ofstream(existing) << "settings";
  struct Case {
    const char* name;
    bool save;
    std::string typed;     // empty: the file dialog is cancelled
    std::string expected;  // the path chosen
    bool asked = false;    // the file dialog asks before replacing
  };
  // Every message box is answered with Yes, so the replace question is accepted and the save goes
  // through.
  kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall&) { return IDYES; });
  // In the dotted name, the part after the last dot is not .oss, so .oss is still appended to the
  // whole name.
  const Case cases[] = {{"load an existing file", false, existing, existing},
                        {"save adds the extension", true, folder + "/new", folder + "/new.oss"},
                        {"save adds it to a name with a dot", true, folder + "/Golf 1.9 TDI",
                         folder + "/Golf 1.9 TDI.oss"},
                        {"save over an existing file asks first", true, existing, existing, true},
                        {"load, file dialog cancelled", false, "", ""},
                        {"save, file dialog cancelled", true, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCustomLoadDlg load(&parent);
    CCustomSaveDlg save(&parent);
    CCustomSlotsDlg& dlg = c.save ? static_cast<CCustomSlotsDlg&>(save) : load;
    bool stayedOpen = false;
    std::string title;
    // Message boxes are counted from this case onward, so only a box asked during this case counts
    // as a question.
    const size_t boxesBefore = kvp::MessageBoxLog().size();
    hl::RunInLoop([&] {
      // The click is posted, and the file dialog's modal loop then runs inside the button's
      // handler. The queued WhenFileDialogOpen check gets its turns from that nested loop.
      PostClick(::GetDlgItem(dlg.GetSafeHwnd(), c.save ? IDC_SAVE_FILE : IDC_LOAD_FILE));
      WhenFileDialogOpen([&](HWND file) {
        char text[64] = {};
        ::GetDlgItemText(file, IDOK, text, sizeof text);
        title = text;
        ::SetFocus(::GetDlgItem(file, edt1));
        if (c.typed.empty()) {
          hl::PressKey(VK_ESCAPE);
        } else {
          Type(c.typed);
          hl::PressKey(VK_RETURN, 0, '\r');
        }
      });
      // Pumping delivers the posted click; the file dialog opens, is answered and closes inside
      // that call.
      hl::Pump();
      if (c.typed.empty()) {
        // After a cancelled file dialog, the slots dialog must still be visible and active; Escape
        // then closes it.
        stayedOpen = ::IsWindowVisible(dlg.GetSafeHwnd()) && ::GetActiveWindow() == dlg.GetSafeHwnd();
        hl::PressKey(VK_ESCAPE);
      }
    });
    const INT_PTR end = dlg.DoModal();
    EXPECT_EQ(title, c.save ? "&Save" : "&Open");
    // A box appears only in the case that saves over an existing file.
    EXPECT_EQ(kvp::MessageBoxLog().size() > boxesBefore, c.asked);
    if (c.typed.empty()) {
      EXPECT_TRUE(stayedOpen);
      EXPECT_EQ(end, IDCANCEL);
      EXPECT_EQ(dlg.result, 0);
    } else {
      EXPECT_EQ(end, IDOK);
      // A file choice is marked by kFileResult in result instead of a slot number, with the path
      // in path.
      EXPECT_EQ(dlg.result, CCustomSlotsDlg::kFileResult);
      EXPECT_EQ(std::string(dlg.path), c.expected);
    }
  }
}

TEST_F(CustomSettingsTest, LoadingAMissingFileIsRefusedByTheFileDialog) {
  // Whatever box the refusal shows is answered with OK.
  kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall&) { return IDOK; });
  CCustomLoadDlg dlg(&parent);
  bool fileDialogStillOpen = false;
  hl::RunInLoop([&] {
    PostClick(::GetDlgItem(dlg.GetSafeHwnd(), IDC_LOAD_FILE));
    WhenFileDialogOpen([&](HWND file) {
      ::SetFocus(::GetDlgItem(file, edt1));
      // missing.oss is never created in the folder.
      Type(folder + "/missing.oss");
      hl::PressKey(VK_RETURN, 0, '\r');
      // The file dialog is still the active window after Enter, so the name was refused and no
      // choice was made.
      fileDialogStillOpen = IsFileDialog(::GetActiveWindow());
      hl::PressKey(VK_ESCAPE);
    });
    hl::Pump();
    hl::PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(fileDialogStillOpen);
  EXPECT_EQ(dlg.result, 0);
}

// ---- Renaming -----------------------------------------------------------------------------------

TEST_F(CustomSettingsTest, ARightClickOnASlotRenamesItInTheRegistryAndOnTheButton) {
  struct Case {
    const char* name;
    int slot;
    const char* stored;    // null: no caption stored
    const char* offered;   // what the rename dialog shows
    const char* typed;     // replaces the selected text
  };
  // The fallback the rename dialog offers for slot 5 is "Save settings 5", a different text from
  // the button's "Save setting N". Slot 4 has id 2, so its right click must open the rename dialog
  // and not cancel.
  const Case cases[] = {
      {"a 25-character caption is offered cut to 20", 3, kLongCaption, "Idle speed at 20 deg", "Warm idle"},
      {"no caption: the rename fallback, the key is created", 5, nullptr, "Save settings 5", "Full load"},
      {"slot 4 (id 2) renames, it does not cancel", 4, "Old four", "Old four", "New four"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so an earlier case's rename does not leak into the next one.
    ClearCaptions();
    if (c.stored) StoreCaption(c.slot, c.stored);
    CCustomSaveDlg dlg(&parent);
    const int id = kSaveSlotIds[c.slot - 1];
    CString offered, selected, onButton;
    COLORREF renameBack = 0;
    hl::RunInLoop([&] {
      // A posted right click, because the rename dialog it opens runs its modal loop inside the
      // handler.
      PostClick(::GetDlgItem(dlg.GetSafeHwnd(), id), hl::Button::Right);
      WhenRenameOpen([&](CRenameDlg& rename) {
        rename.GetDlgItemText(IDC_RENAME_EDIT, offered);
        // EM_GETSEL packs the selection start in the low word and the end in the high word. Mid
        // takes a start and a length, so a fully selected 20-character text gives Mid(0, 20).
        const LRESULT sel = ::SendDlgItemMessage(rename.GetSafeHwnd(), IDC_RENAME_EDIT, EM_GETSEL, 0, 0);
        selected = offered.Mid(LOWORD(sel), HIWORD(sel) - LOWORD(sel));
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(rename.GetSafeHwnd(), IDC_RENAME_EDIT));
        // Only the long-caption case saves a screenshot, so the file is written once.
        if (c.slot == 3) Screenshot(rename.GetSafeHwnd(), "rename-open.png");
        ::UpdateWindow(rename.GetSafeHwnd());
        hl::Pump();
        // The rename dialog's background colour, read at pixel (2, 2) after painting.
        renameBack = Pixel(rename, 2, 2);
        Type(c.typed);  // replaces the whole selection
        hl::PressKey(VK_RETURN, 0, '\r');
      });
      hl::Pump();
      // Read after the rename dialog has closed, so it shows the caption on the button after the
      // rename.
      onButton = ButtonText(dlg, id);
      EXPECT_EQ(::GetActiveWindow(), dlg.GetSafeHwnd()) << "the save dialog stays open after a rename";
      hl::PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.result, 0);
    EXPECT_STREQ(offered, c.offered);
    EXPECT_STREQ(selected, c.offered) << "the whole caption is selected";
    EXPECT_EQ(renameBack, RGB(28, 32, 190)) << Hex(renameBack);
    EXPECT_STREQ(onButton, c.typed);
    // GetCaption returns the caption from the last accepted rename.
    EXPECT_STREQ(dlg.GetCaption(), c.typed);
    CString stored;
    // The rename also writes the caption to the registry, and for slot 5 it creates the value.
    ASSERT_TRUE(StoredCaption(c.slot, stored));
    EXPECT_STREQ(stored, c.typed);
  }
}

TEST_F(CustomSettingsTest, NoRenameForTheFileButtonOrACancelledRename) {
  StoreCaption(2, "Kept");
  CCustomSaveDlg dlg(&parent);
  bool fileButtonOpenedNothing = false;
  CString afterCancel;
  hl::RunInLoop([&] {
    // A direct click, because a right click on the file button must open nothing, so no nested
    // loop is involved.
    ClickControl(::GetDlgItem(dlg.GetSafeHwnd(), IDC_SAVE_FILE), hl::Button::Right);
    // The save dialog is still the active window, so no rename dialog opened.
    fileButtonOpenedNothing = ::GetActiveWindow() == dlg.GetSafeHwnd();
    // Right click on the background: nothing either.
    hl::Click(dlg.GetSafeHwnd(), POINT{2, 2}, hl::Button::Right);
    fileButtonOpenedNothing = fileButtonOpenedNothing && ::GetActiveWindow() == dlg.GetSafeHwnd();
    // Slot 2's right click is posted, because this one does open the rename dialog.
    PostClick(::GetDlgItem(dlg.GetSafeHwnd(), kSaveSlotIds[1]), hl::Button::Right);
    WhenRenameOpen([](CRenameDlg&) {
      // The typed text is thrown away by the Escape, so the button and the registry must both keep
      // "Kept".
      Type("Discarded");
      hl::PressKey(VK_ESCAPE);
    });
    hl::Pump();
    afterCancel = ButtonText(dlg, kSaveSlotIds[1]);
    hl::PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(fileButtonOpenedNothing);
  EXPECT_STREQ(afterCancel, "Kept");
  // No rename was accepted, so GetCaption stays empty.
  EXPECT_STREQ(dlg.GetCaption(), "");
  CString stored;
  ASSERT_TRUE(StoredCaption(2, stored));
  EXPECT_STREQ(stored, "Kept");
}

// No window is needed, because SetText and GetText work on the object alone.
TEST(RenameDlgText, SetTextKeepsAtMostTwentyCharacters) {
  struct Case {
    const char* given;
    const char* kept;
  };
  // The cases cover lengths 0, 5, 20 and 25, so only the last one is cut: to its first 20
  // characters.
  const Case cases[] = {{"", ""}, {"Short", "Short"}, {"Exactly twenty chars", "Exactly twenty chars"},
                        {kLongCaption, "Idle speed at 20 deg"}};
  for (const Case& c : cases) {
    CRenameDlg dlg;
    dlg.SetText(c.given);
    EXPECT_STREQ(dlg.GetText(), c.kept) << c.given;
  }
}

// ---- The file dialog's keyboard button ----------------------------------------------------------

class SpecialFileDialogTest : public CustomSettingsTest {
 protected:
  // The keyboard's Windows path is the value name under kProgramsKey in HKLM, and the program it
  // maps to is the string data. The length passed includes the terminating null. A null argument
  // deletes the value instead.
  static void MapKeyboard(const char* linuxProgram) {
    HKEY key = 0;
    ASSERT_EQ(::RegCreateKeyEx(HKEY_LOCAL_MACHINE, kProgramsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (linuxProgram) {
      ::RegSetValueEx(key, kKeyboardProgram, 0, REG_SZ, reinterpret_cast<const BYTE*>(linuxProgram),
                      static_cast<DWORD>(std::strlen(linuxProgram) + 1));
    } else {
      ::RegDeleteValue(key, kKeyboardProgram);
    }
    ::RegCloseKey(key);
  }
  void TearDown() override {
    // The mapping is removed before the base TearDown, so no later test sees a keyboard
    // configured.
    MapKeyboard(nullptr);
    CustomSettingsTest::TearDown();
  }
};

TEST_F(SpecialFileDialogTest, TheKeyboardButtonShowsOnlyWhenTheProgramExists) {
  struct Case {
    const char* name;
    const char* program;  // what the keyboard path maps to; null: nothing configured
    bool shown;
  };
  const std::string missing = folder + "/no-such-keyboard";
  // The missing program is a path in the scratch folder that is never created, so the mapping
  // exists but points at nothing.
  const Case cases[] = {{"no keyboard configured", nullptr, false},
                        {"mapped to a missing program", missing.c_str(), false},
                        {"mapped to a program", "/bin/true", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapKeyboard(c.program);
    // TRUE makes this an open dialog, with .oss as the default extension.
    CSpecialFileDialog dlg(TRUE, "oss", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                           "Oscilloscope settings (*.oss)|*.oss|", &parent);
    // Set to the wrong answer first, so the check fails if the lambda never runs.
    bool visible = !c.shown;
    hl::RunInLoop([&] {
      CWnd* button = dlg.GetDlgItem(IDC_KEYBOARD);
      visible = button && button->IsWindowVisible();
      hl::PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(visible, c.shown);
    // m_KeyboardPath stays the Windows path whatever it maps to; only the icon depends on whether
    // the program exists.
    EXPECT_STREQ(dlg.m_KeyboardPath, kKeyboardProgram);
    EXPECT_EQ(dlg.m_KeyboardIcon != 0, c.shown);
  }
}

TEST_F(SpecialFileDialogTest, TheKeyboardButtonStartsTheProgramAndTheDialogStaysUsable) {
  MapKeyboard("/bin/true");
  // Each program start is recorded, so the test can count the starts and check their arguments.
  kvp::RecordLaunches(true);
  const std::string existing = folder + "/typed.oss";
  std::ofstream(existing) << "settings";
  CSpecialFileDialog dlg(TRUE, "oss", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                         "Oscilloscope settings (*.oss)|*.oss|", &parent);
  size_t startsAfterClick = 0;
  bool openAfterClick = false;
  CRect button, list;
  hl::RunInLoop([&] {
    HWND file = ::GetActiveWindow();
    // The button is looked up through dlg, while the file list is looked up in the active window.
    HWND keyboard = dlg.GetDlgItem(IDC_KEYBOARD)->GetSafeHwnd();
    ::GetWindowRect(keyboard, &button);
    ::GetWindowRect(::GetDlgItem(file, lst1), &list);
    Screenshot(file, "file-keyboard.png");
    ClickControl(keyboard);
    // Counted right after the click, so the single start is known to come from this click.
    startsAfterClick = kvp::RecordedLaunches().size();
    openAfterClick = ::IsWindowVisible(file) != FALSE;
    // Still usable: a name typed afterwards is taken.
    ::SetFocus(::GetDlgItem(file, edt1));
    Type(existing);
    hl::PressKey(VK_RETURN, 0, '\r');
  });
  // The name typed after the click is taken, so DoModal returns IDOK.
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(startsAfterClick, 1u);
  const auto starts = kvp::RecordedLaunches();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].executable, "/bin/true");
  // The program is started with no arguments.
  EXPECT_TRUE(starts[0].args.empty());
  EXPECT_TRUE(openAfterClick);
  EXPECT_EQ(std::string(dlg.GetPathName()), existing);
  // Both rectangles are in screen coordinates, so the button's top lies below the file list's
  // bottom.
  EXPECT_GT(button.top, list.bottom) << "the button sits below the standard controls";
}

// The keyboard button reached by Tab is pressed by Enter and by Space like any push button: each
// starts the keyboard program and the file dialog stays for the name.
TEST_F(SpecialFileDialogTest, EnterAndSpaceOnTheFocusedKeyboardButtonStartTheProgram) {
  MapKeyboard("/bin/true");
  kvp::RecordLaunches(true);
  // FALSE makes this a save dialog, which fixes the Tab order described below.
  CSpecialFileDialog dlg(FALSE, "oss", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                         "Oscilloscope settings (*.oss)|*.oss|", &parent);
  bool reached = false, openAfterEnter = false;
  size_t afterEnter = 0, afterSpace = 0;
  hl::RunInLoop([&] {
    HWND file = ::GetActiveWindow();
    HWND keyboard = dlg.GetDlgItem(IDC_KEYBOARD)->GetSafeHwnd();
    // From the name field: Save, the file type, Cancel, then the keyboard button.
    for (int i = 0; i < 4; ++i) hl::PressKey(VK_TAB);
    reached = ::GetFocus() == keyboard;
    // With the keyboard button focused, Enter presses that button and not the dialog's default
    // Save.
    hl::PressKey(VK_RETURN, 0, '\r');
    afterEnter = kvp::RecordedLaunches().size();
    openAfterEnter = ::IsWindowVisible(file) != FALSE;
    // Space presses the same button again, so the count rises from 1 to 2.
    hl::PressKey(VK_SPACE, 0, ' ');
    afterSpace = kvp::RecordedLaunches().size();
    hl::PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(reached);
  EXPECT_EQ(afterEnter, 1u);
  EXPECT_TRUE(openAfterEnter);
  EXPECT_EQ(afterSpace, 2u);
}

TEST_F(SpecialFileDialogTest, TheKeyboardFaceIsRaisedAndSunkenWhilePressed) {
  MapKeyboard("/bin/true");
  kvp::RecordLaunches(true);
  CSpecialFileDialog dlg(FALSE, "oss", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                         "Oscilloscope settings (*.oss)|*.oss|", &parent);
  COLORREF raisedTopLeft = 0, sunkenTopLeft = 0;
  hl::RunInLoop([&] {
    CWnd* keyboard = dlg.GetDlgItem(IDC_KEYBOARD);
    ::UpdateWindow(::GetActiveWindow());
    hl::Pump();
    // Pixel (0, 0) is the top-left corner of the button's edge, read while the button is up.
    raisedTopLeft = Pixel(*keyboard, 0, 0);
    RECT r;
    keyboard->GetClientRect(&r);
    hl::MoveMouseTo(keyboard->GetSafeHwnd(), POINT{r.right / 2, r.bottom / 2});
    // The button is held down without being released, so the next read sees the pressed face; the
    // release follows afterwards.
    hl::PressButton(hl::Button::Left);
    hl::Pump();
    sunkenTopLeft = Pixel(*keyboard, 0, 0);
    hl::ReleaseButton(hl::Button::Left);
    hl::Pump();
    hl::PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // A raised edge is light at the top left, a sunken one dark.
  EXPECT_NE(raisedTopLeft, sunkenTopLeft) << Hex(raisedTopLeft);
  // The red component alone shows the light raised edge against the dark sunken one.
  EXPECT_GT(GetRValue(raisedTopLeft), GetRValue(sunkenTopLeft));
}

}  // namespace
