// The program's own small dialogs: the about box, the engine-test notice and its registry value,
// the probe message with its geometry from the parent and its OK that checks again, and the
// comment editor that keeps the old text on cancel. Each runs modally on the headless display;
// the test acts from inside the modal loop.
#include <gtest/gtest.h>

#include "UiTest.h"

#include <ui/dialogs/AboutDlg.h>
#include <ui/dialogs/CommentDlg.h>
#include <ui/dialogs/DialogResources.h>
#include <ui/dialogs/DlgTurnOn.h>
#include <ui/dialogs/MessageDlg.h>

#include <core/Reg.h>

#include <kvtest/CoreGlobals.h>

#include <platform/registry.h>

#include <filesystem>

using namespace uitest;

namespace {

// The parent is placed at (50, 40) and is 800 x 600, the frame the expected rectangles below are
// measured from.
class DialogTest : public kvtest::CoreTest {
 protected:
  kvp::HeadlessWorld world;
  Host parent;
  void SetUp() override {
    kvtest::CoreTest::SetUp();
    ASSERT_TRUE(parent.CreateTop(50, 40, 800, 600));
    hl::Pump();
  }
};

// Gives the window's rectangle in the origin's window coordinates by subtracting the origin's
// top-left corner. A dialog at screen (250, 220) on a parent at (50, 40) gives (200, 180).
CRect RelativeTo(HWND window, const CWnd& origin) {
  CRect r, o;
  ::GetWindowRect(window, &r);
  origin.GetWindowRect(&o);
  r.OffsetRect(-o.left, -o.top);
  return r;
}

// The middle of the client area, in client coordinates, as hl::Click expects.
POINT Centre(HWND w) {
  RECT r;
  ::GetClientRect(w, &r);
  return POINT{r.right / 2, r.bottom / 2};
}

void Screenshot(HWND w, const char* name) {
  std::filesystem::create_directories(KV_SCREENSHOT_DIR);
  hl::Pump();  // the pending paints first
  EXPECT_TRUE(kvp::SaveWindowPng(w, ScreenshotPath(name).c_str())) << name;
}

// ---- CMessageDlg -----------------------------------------------------------------------------

TEST_F(DialogTest, MessageSitsOnItsParentAndItsOkFollowsTheProbeCheck) {
  struct Case {
    const char* name;
    // What the probe check returns when OK is pressed; it decides between IDOK and IDCANCEL.
    BOOL probesThere;
    INT_PTR result;
    bool enter;  // Enter instead of a click: it presses OK, the dialog's one button
  };
  const Case cases[] = {{"probes connected now", TRUE, IDOK, false},
                        {"still missing", FALSE, IDCANCEL, false},
                        {"Enter, probes connected now", TRUE, IDOK, true},
                        {"Enter, still missing", FALSE, IDCANCEL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMessageDlg dlg(&parent);
    int checks = 0;
    // The counter shows how many times OK ran the check.
    dlg.SetProbeCheck([&] {
      ++checks;
      return c.probesThere;
    });
    CRect placed;
    hl::RunInLoop([&] {
      placed = RelativeTo(dlg.GetSafeHwnd(), parent);
      Screenshot(dlg.GetSafeHwnd(), "message-open.png");
      EXPECT_EQ(checks, 0) << "nothing is checked before OK";
      if (c.enter) {
        hl::PressKey(VK_RETURN, 0, '\r');
      } else {
        hl::Click(dlg.m_BtnOK.GetSafeHwnd(), Centre(dlg.m_BtnOK.GetSafeHwnd()));
      }
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    // Each OK runs the check exactly once, whether it was pressed by a click or by Enter.
    EXPECT_EQ(checks, 1);
    // A 400 x 240 dialog centred in the 800 x 600 parent: (800 - 400) / 2 = 200 and (600 - 240) /
    // 2 = 180.
    EXPECT_EQ(placed, CRect(200, 180, 600, 420));
  }
}

TEST_F(DialogTest, MessageButtonSizesFollowTheClient) {
  CMessageDlg dlg(&parent);
  dlg.SetProbeCheck([] { return TRUE; });
  CRect button;
  hl::RunInLoop([&] {
    button = RelativeTo(dlg.m_BtnOK.GetSafeHwnd(), dlg);
    // EndDialog is called from inside the loop, after the button's rectangle has been read.
    dlg.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  // Client 400 x 240: width int(400 / 3.8) = 105 centred, top 240 - 20 - 40, height 40.
  EXPECT_EQ(button, CRect(200 - 52, 180, 200 - 52 + 105, 220));
}

TEST_F(DialogTest, MessageWithoutAParentSitsOnTheScreen) {
  // Made without a parent, so it is placed against the screen.
  CMessageDlg dlg;
  dlg.SetProbeCheck([] { return TRUE; });
  CRect placed;
  hl::RunInLoop([&] {
    ::GetWindowRect(dlg.GetSafeHwnd(), &placed);
    dlg.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  // The 1024 x 768 headless screen.
  EXPECT_EQ(placed, CRect(512 - 256, 384 - 153, 512 - 256 + 512, 384 - 153 + 307));
}

// ---- CDlgTurnOn ------------------------------------------------------------------------------

int ReadShowMessage(DWORD& value) {
  // Returns CReg's status, and CReg::OK means the value exists; value is filled only on success.
  return CReg().ReadDword(HKEY_CURRENT_USER, CDlgTurnOn::kBehaviourKey, CDlgTurnOn::kShowMessage, value);
}

TEST_F(DialogTest, NoticeWritesShowMessageOnlyWhenTheBoxIsTicked) {
  struct Case {
    const char* name;
    int check;  // BST_ state before OK; -1: ticked by a click
    bool writes;
  };
  // The indeterminate state writes too, so every state other than unchecked counts as ticked.
  const Case cases[] = {{"left unchecked", BST_UNCHECKED, false},
                        {"ticked by a click", -1, true},
                        {"indeterminate", BST_INDETERMINATE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HKEY key = 0;
    // The value is deleted before each case, so a write from an earlier case cannot make this one
    // pass.
    if (::RegOpenKeyEx(HKEY_CURRENT_USER, CDlgTurnOn::kBehaviourKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      ::RegDeleteValue(key, CDlgTurnOn::kShowMessage);
      ::RegCloseKey(key);
    }
    CDlgTurnOn dlg(&parent);
    CString text, check;
    hl::RunInLoop([&] {
      dlg.GetDlgItemText(ui_dialogs::IDC_TURNON_TEXT, text);
      dlg.m_Check.GetWindowText(check);
      if (c.check < 0) {
        // The click at (4, 4) falls near the left edge of the check box control.
        hl::Click(dlg.m_Check.GetSafeHwnd(), POINT{4, 4});
      } else {
        dlg.m_Check.SetCheck(c.check);
      }
      Screenshot(dlg.GetSafeHwnd(), "notice-open.png");
      HWND ok = ::GetDlgItem(dlg.GetSafeHwnd(), IDOK);
      hl::Click(ok, Centre(ok));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(text, "NOTICE\nThe engine muss not start up.\nYou should disable fuel supply etc..");
    EXPECT_STREQ(check, "Don\xB4t show this dialog next time.");
    // Starts as 7, so a value of 0 can only come from what the notice wrote.
    DWORD value = 7;
    EXPECT_EQ(ReadShowMessage(value) == CReg::OK, c.writes);
    if (c.writes) {
      EXPECT_EQ(value, 0u);
    }
  }
}

// ---- CCommentDlg -----------------------------------------------------------------------------

TEST_F(DialogTest, CommentIsTakenOnOkAndKeptOnCancel) {
  struct Case {
    const char* name;
    int button;  // CCommentDlg id, or -1 for Escape
    INT_PTR result;
    const char* comment;
  };
  const Case cases[] = {{"OK takes the edit", CCommentDlg::ID_OK, IDOK, "old text!"},
                        {"Cancel keeps the old text", CCommentDlg::ID_CANCEL, IDCANCEL, "old text"},
                        {"Escape keeps the old text", -1, IDCANCEL, "old text"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCommentDlg dlg(&parent);
    dlg.comment = "old text";
    CRect placed, edit;
    hl::RunInLoop([&] {
      placed = RelativeTo(dlg.GetSafeHwnd(), parent);
      edit = RelativeTo(::GetDlgItem(dlg.GetSafeHwnd(), ui_dialogs::IDC_COMMENT_EDIT), dlg);
      ::SetFocus(::GetDlgItem(dlg.GetSafeHwnd(), ui_dialogs::IDC_COMMENT_EDIT));
      ::SendDlgItemMessage(dlg.GetSafeHwnd(), ui_dialogs::IDC_COMMENT_EDIT, EM_SETSEL, 8, 8);
      // The key code is '1' and the character sent is '!'.
      hl::PressKey('1', 0, '!');
      Screenshot(dlg.GetSafeHwnd(), "comment-open.png");
      if (c.button < 0) {
        hl::PressKey(VK_ESCAPE);
      } else {
        // Maps the case's CCommentDlg id to one of the dialog's two button members.
        CXPCtrlBtn& b = c.button == CCommentDlg::ID_OK ? dlg.m_BtnOK : dlg.m_BtnCancel;
        hl::Click(b.GetSafeHwnd(), Centre(b.GetSafeHwnd()));
      }
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_STREQ(dlg.comment, c.comment);
    // A 380 x 190 rectangle around the parent's centre (400, 300): it reaches 90 above the centre
    // and 100 below.
    EXPECT_EQ(placed, CRect(400 - 190, 300 - 90, 400 + 190, 300 + 100));
    // The edit control's rectangle, relative to the comment dialog's own window.
    EXPECT_EQ(edit, CRect(10, 40, 360, 140));
  }
}

// ---- CAboutDlg -------------------------------------------------------------------------------

TEST_F(DialogTest, AboutShowsTheProgramAndClosesWithOk) {
  CAboutDlg dlg(&parent);
  CString caption;
  hl::RunInLoop([&] {
    dlg.GetWindowText(caption);
    Screenshot(dlg.GetSafeHwnd(), "about-open.png");
    // Enter presses the about box's default button, which ends it with IDOK.
    hl::PressKey(VK_RETURN);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(caption, "About Dravix\xAE Scope ...");
}

}  // namespace
