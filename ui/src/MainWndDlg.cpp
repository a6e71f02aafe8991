// The main window: pane creation, the tab strip and the tab rules, layout, the shape rule, the
// quit question and the switch target at the end.
#include <ui/MainWndDlg.h>
#include <ui/dialogs/AboutDlg.h>

#include <core/ColorScheme.h>
#include <core/Messages.h>
#include <core/Notify.h>
#include <core/ResourceHolder.h>
#include <core/TextIds.h>
#include <core/VersionInfo.h>

#include <platform/dcscope.h>
#include <platform/dialogtemplate.h>
#include <platform/registry.h>
#include <platform/resources.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The id of the WM_TIMER message that OnInitDialog posts to run env_.onShown. OnTimer tells it
// apart from real timers by this id.
constexpr UINT_PTR kShownTimer = 0x4B56;
// The restored window's size, which is also the least it may be made: any smaller and the panes'
// texts (the scope's coupling faces among them) are too small to read.
constexpr int kRestoredWidth = 800;
constexpr int kRestoredHeight = 599;
// The transparent colour of the tab icon strips. GreyedCopy keeps it unchanged, and DrawItem's
// TransparentBlt leaves it out.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
// The darkest grey of a disabled tab's icon (its black).
constexpr int kGreyedDarkest = 170;

// Adds `by` to each channel, capped at 255: with by 100, RGB(200, 50, 0) gives RGB(255, 150, 100).
COLORREF Lighten(COLORREF c, int by) {
  auto ch = [by](int v) { return std::min(255, v + by); };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

// A greyed copy of a strip of tab icons, for the disabled tabs: every pixel but the transparent
// magenta becomes a light grey of its own brightness, so the icon stays recognisable but reads as
// out of reach. 0 when the strip cannot be read.
HBITMAP GreyedCopy(HBITMAP strip) {
  BITMAP info{};
  // A null strip, one GetObject cannot read, or one with no pixels gives 0, and DrawItem then
  // draws no icon for the disabled tabs.
  if (!strip || !GetObject(strip, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return 0;
  HDC dc = CreateCompatibleDC(0);
  std::vector<BYTE> bits(static_cast<size_t>(info.bmWidth) * info.bmHeight * 4);
  {
    kvp::DcSelect select(dc, strip);
    BYTE* pixel = bits.data();
    for (int y = 0; y < info.bmHeight; ++y) {
      for (int x = 0; x < info.bmWidth; ++x, pixel += 4) {
        COLORREF c = GetPixel(dc, x, y);
        if (c == kMagenta) {
          // Red and blue are both 255, so magenta stays magenta whichever of bytes 0 and 2 holds
          // red.
          pixel[0] = 255, pixel[1] = 0, pixel[2] = 255;
          continue;
        }
        // Weighted brightness from 0 to 255, with red, green and blue counted at 30, 59 and 11
        // percent.
        int brightness = (30 * GetRValue(c) + 59 * GetGValue(c) + 11 * GetBValue(c)) / 100;
        // Maps brightness 0..255 onto 170..255. Black becomes 170 and white stays 255, and 128
        // becomes 170 + 128*85/255 = 212.
        BYTE grey = static_cast<BYTE>(kGreyedDarkest + brightness * (255 - kGreyedDarkest) / 255);
        pixel[0] = pixel[1] = pixel[2] = grey;
      }
    }
  }
  DeleteDC(dc);
  // The caller owns the new bitmap; the destructor deletes it along with the two loaded strips.
  return CreateBitmap(info.bmWidth, info.bmHeight, 1, 32, bits.data());
}

// The switch target's machine-wide value; empty when missing.
std::string ReadNameChangeApp() {
  HKEY key = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\KELO\\KV310\\Parameter", 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char buffer[512] = {};
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  LONG rc = RegQueryValueEx(key, "NameChangeApp", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
  buffer[std::min<DWORD>(size, sizeof buffer - 1)] = 0;
  return buffer;
}

}  // namespace

BOOL RegisterMainWindowClass() {
  WNDCLASS existing{};
  // A class this instance has already registered is reused, so repeated calls register nothing.
  if (GetClassInfo(AfxGetInstanceHandle(), kMainWindowClass, &existing)) return TRUE;
  WNDCLASS wc{};
  // The class copies the dialog class's settings and changes only its name, so the window keeps
  // dialog behaviour under its own class name.
  if (!GetClassInfo(AfxGetInstanceHandle(), WC_DIALOG, &wc)) return FALSE;
  wc.lpszClassName = kMainWindowClass;
  return AfxRegisterClass(&wc);
}

void RegisterMainWindowTemplate() {
  static const kvp::DialogTemplate kTemplate{
      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CLIPCHILDREN | DS_SETFONT,
      0, 0, 0, 533, 366, "Dravix Scope", kMainWindowClass, "MS Shell Dlg", 8, {}};
  // The static initialiser runs the registration once per process, however many windows are
  // constructed.
  static const bool registered = [] {
    kvp::RegisterDialogTemplate(0, IDD_MAINWND, &kTemplate);
    kvp::RegisterStringResource(0, IDS_ABOUTBOX, "About Dravix Scope...");
    return true;
  }();
  (void)registered;
}

void ApplyShapeRule(POINT& maxSize) {
  // A width of zero or less leaves the size untouched and avoids dividing by zero.
  if (maxSize.x <= 0) return;
  double ratio = static_cast<double>(maxSize.y) / maxSize.x;
  // Outside the 0.69 to 0.81 band of height over width, the size is cut to 4:3. A 1920x1200
  // maximum (0.625) becomes 1600x1200, 1000x1000 becomes 1000x750, and 1280x1024 (0.8) is left as
  // it is.
  if (ratio > 0.81) {
    maxSize.y = static_cast<LONG>(maxSize.x * 0.75);
  } else if (ratio < 0.69) {
    maxSize.x = static_cast<LONG>(maxSize.y * 4.0 / 3.0);
  }
}

int ChooseFirstTab(const std::vector<std::string>& args, BOOL reduced, BOOL engineTesterReady) {
  // With no arguments, the tab depends only on whether the engine tester is ready. A single
  // argument "osc" or "mt" overrides that; any other argument, or more than one, keeps the
  // default.
  int tab = engineTesterReady ? 4 : 0;
  if (args.size() == 1) {
    if (args[0] == "osc") tab = 0;
    if (args[0] == "mt") tab = 4;
  }
  // The reduced variant has no scope tab: the program never starts on a tab the user cannot come
  // back to, whatever the command line asked for.
  return reduced && tab == 0 ? 1 : tab;
}

CMainWndDlg::CMainWndDlg(PaneTable table, MainWndEnvironment environment, GlobalProps& settings)
    : CDialog(IDD_MAINWND), table_(std::move(table)), env_(std::move(environment)), settings_(settings), strip_(this) {
  RegisterMainWindowTemplate();
  if (!env_.about) {
    env_.about = [](CWnd* owner) {
      CAboutDlg about(owner);
      about.DoModal();
    };
  }
}

CMainWndDlg::~CMainWndDlg() {
  // Panes go in reverse creation order.
  while (!panes_.empty()) panes_.pop_back();
  if (tabsSelected_) DeleteObject(tabsSelected_);
  if (tabsNormal_) DeleteObject(tabsNormal_);
  if (tabsDisabled_) DeleteObject(tabsDisabled_);
}

CWnd* CMainWndDlg::Pane(int tab) const {
  // Entries of table_ and panes_ share an index. Bounding by both covers a table longer than the
  // panes actually made.
  for (size_t i = 0; i < table_.size() && i < panes_.size(); ++i) {
    if (table_[i].tab == tab) return panes_[i].get();
  }
  return nullptr;
}

int CMainWndDlg::OnCreate(LPCREATESTRUCT cs) {
  if (CDialog::OnCreate(cs) == -1) return -1;
  CRect empty(0, 0, 0, 0);
  for (size_t i = 0; i < table_.size(); ++i) {
    const PaneEntry& entry = table_[i];
    std::unique_ptr<CWnd> pane = entry.make ? entry.make() : nullptr;
    // Any entry that cannot be made or created fails the whole window creation with -1.
    if (!pane || !entry.create || !entry.create(*pane, entry.name, this, entry.childId)) return -1;
    IPaneWnd* face = PaneInterface(pane.get());
    // An entry whose tab is in range must expose IPaneWnd and is filed under that tab. An entry
    // outside the range becomes the start screen, which Changed hides.
    if (entry.tab >= 0 && entry.tab < kTabCount) {
      if (!face) return -1;
      byTab_[entry.tab] = face;
    } else {
      startScreen_ = pane.get();
    }
    // If several entries have hot keys, the last one wins; WM_ACTIVATEAPP switches its hot keys.
    if (entry.hotKeys) scopeEntry_ = static_cast<int>(i);
    panes_.push_back(std::move(pane));
  }
  return 0;
}

BOOL CMainWndDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  CVersionInfo version;
  version.ReadModule(0, "040904b0", "ProductVersion");
  GetResourceHolder().m_strText1 = version.m_strFileVersion;
  GetResourceHolder().m_strText2 = version.m_strProductVersion;

  char about[256] = {};
  // The about item goes on the system menu only when its string loads and is not empty.
  if (LoadString(AfxGetResourceHandle(), IDS_ABOUTBOX, about, sizeof about) > 0 && about[0]) {
    HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
    if (menu) {
      AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenu(menu, MF_STRING, IDM_ABOUTBOX, about);
    }
  }

  bigIcon_ = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
  smallIcon_ = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME_SMALL));
  if (bigIcon_) SendMessage(WM_SETICON, ICON_BIG, static_cast<LPARAM>(bigIcon_));
  if (smallIcon_) SendMessage(WM_SETICON, ICON_SMALL, static_cast<LPARAM>(smallIcon_));
  ::SetWindowText(m_hWnd, version.m_strProductName.IsEmpty() ? "Dravix Scope" : static_cast<LPCSTR>(version.m_strProductName));

  tabsSelected_ = LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_TABS_SELECTED));
  tabsNormal_ = LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_TABS_NORMAL));
  // Made from the normal strip, so it is 0 whenever that strip failed to load.
  tabsDisabled_ = GreyedCopy(tabsNormal_);

  BYTE charSet = settings_.GetCharSet();
  fontNormal_.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, charSet, 0, 0, 0, 0, "Arial");
  fontBold_.CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, charSet, 0, 0, 0, 0, "Arial");

  strip_.owner = this;
  COLORREF scheme = GetSchemeColor(6);
  strip_.SetColors(Lighten(scheme, 100), scheme, Lighten(scheme, 70), RGB(128, 128, 128));

  {
    CClientDC dc(this);
    for (int tab = 0; tab < kTabCount; ++tab) {
      auto* item = new CXPCtrlTabItem;
      item->id = tab;
      RECT measure{};
      // With flag 0x2, DrawItem only measures: it writes the tab's width into `measure` and draws
      // nothing.
      DrawItem(&dc, &measure, item, 0x2);
      item->width = measure.right - measure.left;
      item->painter = this;
      strip_.AddItem(item);
    }
  }

  BOOL reduced = env_.reduced();
  if (env_.devicePresent() && reduced) {
    // Tabs 0, 5 and 6 are disabled only when a device is present and the variant is reduced.
    for (int tab : {0, 5, 6}) strip_.GetItem(tab)->enabled = FALSE;
    ::SetWindowText(m_hWnd, "Corvane");
  }

  int first = ChooseFirstTab(env_.args, reduced, env_.engineTesterReady());
  int old = strip_.selected;
  // The first tab goes through MayChange and Changed just as a click does, so its pane is
  // activated and recorded in the settings. Panes get Init only afterwards.
  if (MayChange(first, old)) {
    strip_.selected = first;
    strip_.layoutDirty = TRUE;
    Changed(first, old);
  }

  for (int tab = 0; tab < kTabCount; ++tab) {
    if (byTab_[tab]) byTab_[tab]->Init();
  }

  if (HWND one = ::GetDlgItem(m_hWnd, 1)) ::ShowWindow(one, SW_HIDE);

  if (env_.registerWindows) {
    HWND tester = 0;
    for (size_t i = 0; i < table_.size() && i < panes_.size(); ++i) {
      if (table_[i].engineTester) tester = panes_[i]->GetSafeHwnd();
    }
    env_.registerWindows(m_hWnd, tester);
  }

  // Posted rather than a timer: a timer message comes only when the queue is empty, which a running
  // scope may not leave it for a long while on a slow machine.
  if (env_.onShown) PostMessage(WM_TIMER, kShownTimer, 0);
  // The restored size is set before maximising, so restoring the window later gives 800x599.
  MoveWindow(0, 0, kRestoredWidth, kRestoredHeight);
  ShowWindow(SW_SHOWMAXIMIZED);
  ::SetForegroundWindow(m_hWnd);
  return TRUE;
}

BOOL CMainWndDlg::MayChange(int newTab, int oldTab) {
  (void)newTab;
  // Only the pane of the old tab can refuse the change; with no valid old tab, the change is
  // always allowed.
  if (oldTab >= 0 && oldTab < kTabCount && byTab_[oldTab]) return byTab_[oldTab]->Deactivate();
  return TRUE;
}

void CMainWndDlg::Changed(int newTab, int oldTab) {
  // A tab out of range or without a pane is ignored, even though the caller has already set
  // strip_.selected.
  if (newTab < 0 || newTab >= kTabCount || !byTab_[newTab]) return;
  if (startScreen_) startScreen_->ShowWindow(SW_HIDE);
  // The first selection records the first tab as both current and previous.
  settings_.m_nPreviousTab = oldTab >= 0 ? oldTab : newTab;
  settings_.m_nCurrentTab = newTab;
  byTab_[newTab]->Activate(oldTab);
}

LRESULT CMainWndDlg::OnSelectTab(int tab) {
  // Every path returns 1. Nothing happens for the tab already selected, a disabled tab, or a strip
  // with no owner.
  if (tab < 0 || tab >= kTabCount || tab == strip_.selected) return 1;
  CXPCtrlTabItem* item = strip_.GetItem(tab);
  if (!item || !item->enabled || !strip_.owner) return 1;
  int old = strip_.selected;
  if (!MayChange(tab, old)) return 1;
  strip_.selected = tab;
  strip_.layoutDirty = TRUE;
  // The strip is redrawn before the new pane is activated.
  strip_.Redraw(TRUE);
  Changed(tab, old);
  return 1;
}

BOOL CMainWndDlg::DrawItem(CDC* dc, RECT* rect, CXPCtrlTabItem* item, int flags) {
  if (!item || item->id < 0 || item->id >= kTabCount) return FALSE;
  if (flags & 0x2) {
    *rect = RECT{0, 0, dc ? kTabWidth : 100, 0};
    return TRUE;
  }
  if (!dc) return FALSE;
  dc->SetBkMode(TRANSPARENT);
  int width = rect->right - rect->left;
  int height = rect->bottom - rect->top;
  int x = rect->left + (width - 24) / 2;
  // The 24x24 icon is centred in the rect, one pixel below centre.
  int y = rect->top + (height - 24) / 2 + 1;
  // A disabled tab (the reduced variant's) shows its icon greyed; it can never be the selected one.
  HBITMAP strip = (flags & 0x1) ? tabsSelected_ : item->enabled ? tabsNormal_ : tabsDisabled_;
  if (strip) {
    CDC source;
    source.CreateCompatibleDC(dc);
    kvp::DcSelect select(source.m_hDC, strip);
    // Each icon sits at id*24 in its strip, so tab 3 is read from x 72 to 96.
    dc->TransparentBlt(x, y, 24, 24, &source, item->id * 24, 0, 24, 24, kMagenta);
  }
  return TRUE;
}

// Enter never closes the main window.
void CMainWndDlg::OnOK() {}

void CMainWndDlg::OnCancel() {
  // The question is skipped only when quitWithoutAsking exists and returns true.
  bool ask = !(env_.quitWithoutAsking && env_.quitWithoutAsking());
  const char* text = settings_.GetText(kTextQuitQuestion);
  if (ask && ::MessageBox(m_hWnd, text ? text : "Do you really want to quit the application?", "Dravix Scope",
                          MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  NotifyQuit();
  EndDialog(IDCANCEL);
}

HWND CMainWndDlg::FindSwitchTarget() {
  HWND target = 0;
  std::string value = ReadNameChangeApp();
  if (!value.empty()) {
    static const std::string kToken = "%class_name%";
    // With "%class_name%" in the value, the token is cut out and the rest is looked up as a window
    // class; "%class_name%Foo" finds a window of class Foo. Without the token, the whole value is
    // taken as a window title.
    size_t at = value.find(kToken);
    if (at != std::string::npos) {
      value.erase(at, kToken.size());
      target = ::FindWindow(value.c_str(), nullptr);
    } else {
      target = ::FindWindow(nullptr, value.c_str());
    }
  }
  if (!target) {
    // This runs when the value is missing or names no window. It walks the windows from the first
    // of that class and takes the first whose title, read to at most 100 characters, contains
    // "Dravix".
    for (HWND w = ::FindWindow("MozillaWindowClass", nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
      if (!::IsWindow(w)) continue;
      char cls[256] = {};
      ::GetClassName(w, cls, sizeof cls);
      if (std::strcmp(cls, "MozillaWindowClass") != 0) continue;
      char title[101] = {};
      ::GetWindowText(w, title, sizeof title);
      if (std::strstr(title, "Dravix")) {
        target = w;
        break;
      }
    }
  }
  return target;
}

void CMainWndDlg::OnDestroy() {
  if (HWND target = FindSwitchTarget()) {
    // A minimised or hidden target is restored and shown before it is brought to the foreground.
    if (::IsIconic(target) || !::IsWindowVisible(target)) {
      ::ShowWindow(target, SW_RESTORE);
      ::ShowWindow(target, SW_SHOW);
    }
    ::SetForegroundWindow(target);
  }
  CDialog::OnDestroy();
}

void CMainWndDlg::LayoutPanes() {
  CRect client;
  GetClientRect(&client);
  CResourceHolder& holder = GetResourceHolder();
  holder.m_rcClient = client;
  RECT stripRect = client;
  // The resource holder cuts the tab strip's rectangle and the pane area out of the client area.
  // Every pane gets the same pane rectangle, whether it is shown or not.
  holder.LayoutScreenArea(ScreenArea::TabStrip, stripRect);
  strip_.rect = stripRect;
  strip_.layoutDirty = TRUE;
  RECT paneRect = client;
  holder.LayoutScreenArea(ScreenArea::PaneArea, paneRect);
  for (auto& pane : panes_) {
    if (pane->GetSafeHwnd()) pane->MoveWindow(&paneRect, TRUE);
  }
}

void CMainWndDlg::OnWindowPosChanged(WINDOWPOS* pos) {
  CDialog::OnWindowPosChanged(pos);
  // Runs on every move and resize, including the MoveWindow and the maximise in OnInitDialog, so
  // the panes and the strip follow the window's size.
  LayoutPanes();
}

void CMainWndDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    // When minimised, the big icon is drawn centred in place of the strip and background.
    SendMessage(WM_ICONERASEBKGND, static_cast<WPARAM>(dc.m_hDC), 0);
    CRect client;
    GetClientRect(&client);
    int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    if (bigIcon_) DrawIcon(dc.m_hDC, (client.Width() - cx + 1) / 2, (client.Height() - cy + 1) / 2, bigIcon_);
    return;
  }
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The whole client area is filled here because OnEraseBkgnd erases nothing.
  dc.FillSolidRect(&client, GetSchemeColor(6));
  strip_.Paint(&dc, TRUE);
}

void CMainWndDlg::OnTimer(UINT_PTR id) {
  if (id != kShownTimer) {
    CDialog::OnTimer(id);
    return;
  }
  KillTimer(kShownTimer);
  // Runs once: the posted message first forces a full redraw of the window and all its children,
  // then calls onShown.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (env_.onShown) env_.onShown(m_hWnd);
}

BOOL CMainWndDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CMainWndDlg::OnLButtonDown(UINT flags, CPoint point) {
  // The strip gets the click before the default handling does.
  strip_.OnLButtonDown(point);
  CDialog::OnLButtonDown(flags, point);
}

LRESULT CMainWndDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SELECTTAB:
      return OnSelectTab(static_cast<int>(wParam));
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      ApplyShapeRule(info->ptMaxSize);
      // The maximised window starts at the screen's corner. Placed a frame's width outside it, as
      // on a desktop that frames its windows, it would lose the top of the tab strip and leave a
      // bare band right and bottom here, where the display draws no frame.
      info->ptMaxPosition = POINT{0, 0};
      // The restored size is also the smallest size the user can drag the window to.
      info->ptMinTrackSize = POINT{kRestoredWidth, kRestoredHeight};
      return 0;
    }
    case WM_ACTIVATEAPP: {
      LRESULT r = CDialog::WindowProc(message, wParam, lParam);
      if (scopeEntry_ >= 0 && scopeEntry_ < static_cast<int>(panes_.size())) {
        // The scope pane's hot keys follow the application's activation: on when wParam is
        // non-zero, off when another application takes over.
        table_[scopeEntry_].hotKeys(*panes_[scopeEntry_], wParam ? TRUE : FALSE);
      }
      return r;
    }
    case WM_HELP:
      // Help requests are answered here and go no further.
      return TRUE;
    case WM_QUERYDRAGICON:
      return static_cast<LRESULT>(bigIcon_);
    case WM_DRAWITEM: {
      CRect client;
      GetClientRect(&client);
      HDC dc = ::GetDC(m_hWnd);
      // Any owner-draw request fills the client area with the background and invalidates it for a
      // full repaint; no item is drawn here.
      HBRUSH brush = CreateSolidBrush(GetSchemeColor(6));
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      ::ReleaseDC(m_hWnd, dc);
      Invalidate(TRUE);
      return TRUE;
    }
    case WM_SYSCOMMAND:
      // System commands 16 to 31 open the about box through env_.about and are not passed on; all
      // other commands get the default handling.
      if (wParam >= 16 && wParam <= 31) {
        if (env_.about) env_.about(this);
        return 0;
      }
      break;
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
