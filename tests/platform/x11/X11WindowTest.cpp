// The frame in a real X11 window under a virtual X server: the window's
// size and pixels, input reaching the views as the controls expect it, the
// drawn pop-up menu and the drawn dialogs, driven by xdotool. Skipped when
// Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/DlgDefaultAuthor.h"
#include "editor/Editor.h"
#include "editor/EditorTags.h"
#include "engine/FolderLayout.h"
#include "engine/PresetFile.h"
#include "host/vst/VstTestHost.h"
#include "platform/FileDialogs.h"
#include "platform/vstgui/vstgui.h"
#include "platform/x11/X11Dialog.h"
#include "platform/x11/X11HostView.h"
#include "platform/x11/X11PopupMenu.h"
#include "platform/x11/X11Window.h"
#include "support/TempDataDir.h"
#include "support/XvfbServer.h"

// The X headers last: their macros would clash with the others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/XTestDisplay.h"

namespace {
namespace x11_window_test {

namespace {

// Runs an action if it is not dismissed within the given seconds: closes a
// drawn dialog or menu that missed its synthetic input, so the test fails
// instead of waiting forever.
class CWatchdog {
 public:
  CWatchdog(int seconds, std::function<void()> action) {
    m_thread = std::thread([this, seconds, action] {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) return;
      lock.unlock();
      action();
      fired = true;
    });
  }
  ~CWatchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }
  std::atomic<bool> fired{false};

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_done = false;
  std::thread m_thread;
};

// Asks every top-level window of that name to close, as a window manager's
// close button does.
void CloseWindowsNamed(const std::string& title) {
  Display* d = OpenTestDisplay();
  if (!d) return;
  Window root = 0, up = 0, *list = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &up, &list, &count)) {
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    for (unsigned int i = 0; i < count; ++i) {
      char* name = nullptr;
      if (!XFetchName(d, list[i], &name) || !name) continue;
      const bool match = title == name;
      XFree(name);
      if (!match) continue;
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = list[i];
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(del);
      XSendEvent(d, list[i], False, NoEventMask, &e);
    }
  }
  if (list) XFree(list);
  XSync(d, False);
  XCloseDisplay(d);
}

// A view that records what reaches it.
class CRecordingView : public CView {
 public:
  explicit CRecordingView(const CRect& size) : CView(size) {}
  void draw(CDrawContext* c) override {
    c->setFillColor(CColor(200, 40, 40, 255));
    c->fillRect(size);
  }
  CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override {
    downs.push_back(buttons);
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override {
    ++ups;
    return kMouseEventHandled;
  }
  bool onWheel(const CPoint& where, const float& distance, const long& buttons) override {
    wheel += distance;
    return true;
  }
  long onKeyDown(VstKeyCode& key) override {
    keys.push_back(key.virt ? key.virt : key.character);
    return 1;
  }
  CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override {
    moves.push_back({where, buttons, downs.size(), ups});
    return kMouseEventHandled;
  }
  struct MOVE {
    CPoint where;
    long buttons;
    size_t downsBefore;
    int upsBefore;
  };
  std::vector<MOVE> moves;
  std::vector<long> downs;
  int ups = 0;
  float wheel = 0;
  std::vector<int> keys;
};

class X11WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xdotool = CXvfbServer::FindProgram("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    server.reset(new CXvfbServer());
    if (!server->Available()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  }
  void TearDown() override {
    if (frame) frame->forget();
    X11UnregisterHostView(&handle);
    server.reset();
  }

  void OpenFrame(CCoord width, CCoord height) {
    X11RegisterHostView(&handle, 0, "x11-window-test");
    frame = new CFrame(CRect(0, 0, width, height), &handle, nullptr);
    frame->setBackgroundColor(CColor(20, 60, 120, 255));
    ASSERT_NE(frame->getPlatformWindow(), nullptr);
    view = new CRecordingView(CRect(20, 20, 120, 80));
    frame->addView(view);
    frame->idle();
  }

  // Runs xdotool with args in the background (no program but xdotool and
  // the shell, which may be all PATH holds). A run that finds a window
  // and focuses it ("search ... windowfocus --sync %1 ...") goes on in a
  // second run, with the window's id for "%1": its keys then go to the
  // focused window as typed. (Chained after the search, xdotool sends them
  // to the window found, and once a key has closed that window it fails to
  // send the key's release there and ends with the key held down: the
  // server repeats it into the dialogs that follow.)
  pid_t Xdo(std::vector<std::string> args) {
    const std::vector<std::string> focus{"windowfocus", "--sync", "%1"};
    const auto at = std::search(args.begin(), args.end(), focus.begin(), focus.end());
    if (at == args.end()) {
      args.insert(args.begin(), xdotool);
      return CXvfbServer::Spawn(args);
    }
    const std::string script =
        "x=$1; n=$2; shift 2; find=(\"${@:1:n}\"); rest=(\"${@:n+1}\"); "
        "w=$(\"$x\" \"${find[@]}\"); w=${w%%$'\\n'*}; [ -n \"$w\" ] || exit 1; "
        "\"$x\" windowfocus --sync \"$w\" || exit 1; [ ${#rest[@]} -eq 0 ] && exit 0; "
        "exec \"$x\" \"${rest[@]//%1/$w}\"";
    std::vector<std::string> run{"/bin/bash", "-c", script, "bash", xdotool,
                                 std::to_string(at - args.begin())};
    run.insert(run.end(), args.begin(), at);
    run.insert(run.end(), at + static_cast<long>(focus.size()), args.end());
    return CXvfbServer::Spawn(run);
  }
  // Idles the frame until done() holds or a few seconds pass.
  bool IdleUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      frame->idle();
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }
  std::string WindowId() const { return std::to_string(frame->getPlatformWindow()->GetWindow()); }

  std::string xdotool;
  std::unique_ptr<CXvfbServer> server;
  int handle = 0;
  CFrame* frame = nullptr;
  CRecordingView* view = nullptr;
};

}  // namespace

TEST_F(X11WindowTest, TheWindowHasTheFrameSizeAndShowsItsPixels) {
  OpenFrame(300, 200);
  X11_HOST_VIEW entry;
  ASSERT_TRUE(X11FindHostView(&handle, entry));
  EXPECT_EQ(entry.window, frame->getPlatformWindow()->GetWindow());

  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d, static_cast<Window>(entry.window), &a));
  EXPECT_EQ(a.width, 300);
  EXPECT_EQ(a.height, 200);
  XImage* image = XGetImage(d, static_cast<Window>(entry.window), 0, 0, 300, 200, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  for (CPoint p : {CPoint(5, 5), CPoint(50, 50), CPoint(119, 79), CPoint(299, 199)}) {
    unsigned long px = XGetPixel(image, static_cast<int>(p.h), static_cast<int>(p.v));
    CColor expected = frame->getPixel(static_cast<long>(p.h), static_cast<long>(p.v));
    EXPECT_EQ((px >> 16) & 255, expected.red) << p.h << "," << p.v;
    EXPECT_EQ((px >> 8) & 255, expected.green) << p.h << "," << p.v;
    EXPECT_EQ(px & 255, expected.blue) << p.h << "," << p.v;
  }
  XDestroyImage(image);
  XCloseDisplay(d);

  // Only what changed is redrawn at the next idle.
  view->setDirty(true);
  EXPECT_EQ(frame->getDamage(), view->getViewSize());
  frame->idle();
  EXPECT_FALSE(frame->needsRedraw());
}

TEST_F(X11WindowTest, ClicksModifiersDoubleClicksWheelAndKeysReachTheViews) {
  OpenFrame(300, 200);
  std::string w = WindowId();
  CXvfbServer::Wait(Xdo({"mousemove", "--window", w, "50", "50", "click", "1"}));
  ASSERT_TRUE(IdleUntil([&] { return view->ups == 1; }));
  EXPECT_EQ(view->downs.back(), kLButton);

  CXvfbServer::Wait(Xdo({"keydown", "ctrl", "click", "3", "keyup", "ctrl"}));
  ASSERT_TRUE(IdleUntil([&] { return view->ups == 2; }));
  EXPECT_EQ(view->downs.back(), kRButton | kControl);

  CXvfbServer::Wait(Xdo({"click", "--repeat", "2", "--delay", "80", "1"}));
  ASSERT_TRUE(IdleUntil([&] { return view->ups == 4; }));
  EXPECT_EQ(view->downs.back(), kLButton | kDoubleClick);

  CXvfbServer::Wait(Xdo({"click", "4", "click", "4", "click", "5"}));
  ASSERT_TRUE(IdleUntil([&] { return view->wheel == 1.f; }));

  CXvfbServer::Wait(Xdo({"key", "Up", "Escape", "x"}));
  ASSERT_TRUE(IdleUntil([&] { return view->keys.size() == 3; }));
  EXPECT_EQ(view->keys, (std::vector<int>{VKEY_UP, VKEY_ESCAPE, 'x'}));
}

TEST_F(X11WindowTest, AQuickDragQueuedWholeReachesTheViewInOrder) {
  // The press, two moves and the release are all waiting before the window
  // reads any of them: the moves after the press still come after it, with
  // the button held, the last one where the drag ended.
  OpenFrame(300, 200);
  std::string w = WindowId();
  CXvfbServer::Wait(Xdo({"mousemove", "--window", w, "30", "30", "mousedown", "1", "mousemove", "--window", w, "60",
                         "50", "mousemove", "--window", w, "90", "70", "mouseup", "1"}));
  ASSERT_TRUE(IdleUntil([&] { return view->ups == 1; }));
  ASSERT_EQ(view->downs.size(), 1u);
  std::vector<CRecordingView::MOVE> dragged;
  for (const CRecordingView::MOVE& m : view->moves)
    if (m.downsBefore == 1 && m.upsBefore == 0) dragged.push_back(m);
  ASSERT_FALSE(dragged.empty());
  for (const CRecordingView::MOVE& m : dragged) EXPECT_TRUE(m.buttons & kLButton);
  EXPECT_EQ(dragged.back().where, CPoint(90, 70));
}

TEST_F(X11WindowTest, TheDrawnMenuOpensASubmenuChoosesAndDismissesOnAnOutsideClick) {
  OpenFrame(400, 300);
  COptionMenu* sub = new COptionMenu();
  sub->addEntry("inner one");
  sub->addEntry("inner two");
  COptionMenu* menu = new COptionMenu(CRect(10, 10, 11, 11), nullptr, -1);
  menu->addEntry("plain");
  menu->addEntry("disabled", -1, CMenuItem::kDisabled);
  menu->addSeparator();
  menu->addEntry(sub, "more");
  frame->addView(menu);
  frame->idle();

  MENU_LAYOUT root = X11LayoutMenu(menu);
  MENU_LAYOUT inner = X11LayoutMenu(sub);
  CPoint origin = frame->getPlatformWindow()->ToScreen(CPoint(10, 11));
  auto centre = [](const CPoint& o, const CRect& r) {
    return std::vector<std::string>{std::to_string(static_cast<int>(o.h + (r.left + r.right) / 2)),
                                    std::to_string(static_cast<int>(o.v + (r.top + r.bottom) / 2))};
  };
  std::vector<std::string> more = centre(origin, root.items[3]);
  // The submenu opens beside its entry.
  CPoint subOrigin(origin.h + root.items[3].right + 3, origin.v + root.items[3].top - 3);
  std::vector<std::string> two = centre(subOrigin, inner.items[1]);

  // Each run waits until the menu's window is on screen. A menu that missed
  // its input is dismissed with Escape after a while (it holds the keyboard).
  const std::string xdotool = this->xdotool;
  auto afterMenu = [&](const std::vector<std::string>& args) {
    std::string script = xdotool + " search --sync --onlyvisible --name '" + X11_MENU_WINDOW_NAME + "' >/dev/null && " +
                         xdotool + " sleep 0.2";
    for (const std::string& a : args) script += " " + a;
    return CXvfbServer::Spawn({"/bin/sh", "-c", script});
  };
  auto escape = [xdotool] { CXvfbServer::Wait(CXvfbServer::Spawn({xdotool, "key", "Escape"}), 10); };
  COptionMenu* chosen = nullptr;
  long index = -1;
  {
    pid_t pid = afterMenu({"mousemove", more[0], more[1], "sleep", "0.3", "mousemove", two[0], more[1], "sleep", "0.2",
                           "mousemove", two[0], two[1], "sleep", "0.2", "click", "1"});
    CWatchdog watchdog(20, escape);
    EXPECT_TRUE(frame->runPopupMenu(menu, chosen, index));
    EXPECT_EQ(chosen, sub);
    EXPECT_EQ(index, 1);
    CXvfbServer::Wait(pid, 10);
  }
  // Keys: Down skips the disabled entry and the separator; Right opens the
  // submenu; Return chooses.
  {
    pid_t pid = afterMenu({"key", "Down", "Down", "Right", "Return"});
    CWatchdog watchdog(20, escape);
    chosen = nullptr;
    EXPECT_TRUE(frame->runPopupMenu(menu, chosen, index));
    EXPECT_EQ(chosen, sub);
    EXPECT_EQ(index, 0);
    CXvfbServer::Wait(pid, 10);
  }
  // A click outside every menu dismisses; so does Escape.
  {
    pid_t pid = afterMenu({"mousemove", "1000", "900", "click", "1"});
    CWatchdog watchdog(20, escape);
    chosen = nullptr;
    EXPECT_FALSE(frame->runPopupMenu(menu, chosen, index));
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
  }
  {
    pid_t pid = afterMenu({"key", "Escape"});
    CWatchdog watchdog(20, escape);
    EXPECT_FALSE(frame->runPopupMenu(menu, chosen, index));
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
  }
  sub->forget();
}

// With no desktop dialog program on PATH the drawn dialogs ask. (xdotool's
// "type" takes every argument after it as text, so it comes last.)
TEST_F(X11WindowTest, FileAndAuthorDialogsFallBackToTheDrawnDialogs) {
  CTempDataDir dir;
  ASSERT_TRUE(dir.Valid());
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", dir.Path().c_str(), 1);  // an empty folder: no zenity, no kdialog
  EXPECT_EQ(FindDesktopDialogProgram(), "");

  // xdotool waits in the background until the dialog's window is mapped and
  // has the keyboard focus, then types into it.
  auto drive = [&](const char* title, std::vector<std::string> keys) {
    std::vector<std::string> args{"search", "--sync", "--onlyvisible", "--name", title, "windowfocus", "--sync", "%1",
                                  "sleep", "0.2"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Xdo(args);
  };
  char path[2048] = "unchanged";
  {
    pid_t pid = drive(X11_DIALOG_TITLE_SAVE, {"type", "mine\n"});
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_SAVE); });
    EXPECT_TRUE(CocoaShowSaveFileDialog(path, sizeof(path), dir.Path().c_str(), "p", nullptr));
    EXPECT_EQ(std::string(path), dir.Path() + "/mine.p");
    CXvfbServer::Wait(pid, 10);
  }
  {
    pid_t pid = drive(X11_DIALOG_TITLE_SAVE, {"key", "o", "t", "Escape"});
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_SAVE); });
    std::strcpy(path, "unchanged");
    EXPECT_FALSE(CocoaShowSaveFileDialog(path, sizeof(path), dir.Path().c_str(), "p", nullptr));
    EXPECT_STREQ(path, "unchanged");
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
  }
  CDlgDefaultAuthor dialog;
  {
    pid_t pid = drive(X11_DIALOG_TITLE_AUTHOR, {"key", "BackSpace", "BackSpace", "type", "Zed\n"});
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_AUTHOR); });
    EXPECT_EQ(dialog.GetDefaultAuthor(nullptr, "Al"), "Zed");
    CXvfbServer::Wait(pid, 10);
  }
  {
    pid_t pid = drive(X11_DIALOG_TITLE_AUTHOR, {"key", "j", "Escape"});
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_AUTHOR); });
    EXPECT_EQ(dialog.GetDefaultAuthor(nullptr, "Al"), "Al");
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
  }
  setenv("PATH", savedPath.c_str(), 1);
}

namespace {

// Owns the clipboard with a text on a connection of its own and answers
// requests for it as UTF-8 until destroyed (what an editor program does
// after Ctrl+C). With a piece size the text goes as a large selection
// does: the INCR type first, then one piece each time the requestor has
// taken the last, and an empty piece at the end.
class CClipboardOwner {
 public:
  explicit CClipboardOwner(const std::string& text, size_t piece = 0) : m_text(text), m_piece(piece) {
    m_display = XOpenDisplay(nullptr);
    if (!m_display) return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_display, XInternAtom(m_display, "CLIPBOARD", False), m_window, CurrentTime);
    XSync(m_display, False);
    m_thread = std::thread([this] { _Serve(); });
  }
  ~CClipboardOwner() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_display) XCloseDisplay(m_display);
  }
  // Waits until the text has been handed to a requestor (its last piece
  // taken); false after the given number of seconds.
  bool WaitDelivered(int seconds) const {
    for (int i = 0; i < seconds * 100 && m_delivered.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_delivered.load() > 0;
  }

 private:
  void _Serve() {
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(m_display, "INCR", False);
    // The transfer in pieces under way: to whom, and how far.
    Window requestor = 0;
    Atom property = None;
    size_t sent = 0;
    bool ended = false;
    while (!m_stop) {
      if (!XPending(m_display)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      XEvent e;
      XNextEvent(m_display, &e);
      if (e.type == PropertyNotify && requestor && e.xproperty.window == requestor &&
          e.xproperty.atom == property && e.xproperty.state == PropertyDelete) {
        if (ended) {
          // The empty piece was taken: the transfer is over.
          XSelectInput(m_display, requestor, NoEventMask);
          requestor = 0;
          ++m_delivered;
          continue;
        }
        const size_t n = std::min(m_piece, m_text.size() - sent);
        XChangeProperty(m_display, requestor, property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(m_text.data() + sent), static_cast<int>(n));
        sent += n;
        ended = n == 0;
        XFlush(m_display);
        continue;
      }
      if (e.type != SelectionRequest) continue;
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      reply.xselection.property = None;
      if (r.target == utf8 && r.property != None && m_piece > 0) {
        XSelectInput(m_display, r.requestor, PropertyChangeMask);
        const long size = static_cast<long>(m_text.size());
        XChangeProperty(m_display, r.requestor, r.property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        requestor = r.requestor;
        property = r.property;
        sent = 0;
        ended = false;
        reply.xselection.property = r.property;
        XSendEvent(m_display, r.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
        continue;
      }
      if (r.target == utf8 && r.property != None) {
        XChangeProperty(m_display, r.requestor, r.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(m_text.data()), static_cast<int>(m_text.size()));
        reply.xselection.property = r.property;
      }
      XSendEvent(m_display, r.requestor, False, NoEventMask, &reply);
      XFlush(m_display);
      if (reply.xselection.property != None) ++m_delivered;
    }
  }

  std::string m_text;
  size_t m_piece;
  Display* m_display = nullptr;
  Window m_window = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_delivered{0};
  std::thread m_thread;
};


// Gives the letters a test types key codes of their own for as long as it
// lives, so that xdotool finds them mapped and types them without
// remapping a spare key code per letter (a remap can land between a key
// press and the dialog's look-up of it when the machine is busy, and the
// letter is lost). Each letter is mapped under its legacy and its Unicode
// key symbol, whichever xdotool asks for.
class CMappedLetters {
 public:
  explicit CMappedLetters(const std::vector<std::pair<const char*, unsigned long>>& letters) {
    m_display = XOpenDisplay(nullptr);
    if (!m_display) return;
    int low = 0, high = 0, per = 0;
    XDisplayKeycodes(m_display, &low, &high);
    KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(low), high - low + 1, &per);
    if (!map) return;
    std::vector<KeySym> wanted;
    for (const auto& letter : letters) {
      wanted.push_back(XStringToKeysym(letter.first));
      wanted.push_back(0x01000000ul | letter.second);
    }
    size_t next = 0;
    for (int code = high; code >= low && next < wanted.size(); --code) {
      const KeySym* syms = map + (code - low) * per;
      bool unused = true;
      for (int k = 0; k < per; ++k) unused = unused && syms[k] == NoSymbol;
      if (!unused) continue;
      if (wanted[next] != NoSymbol) {
        KeySym both[2] = {wanted[next], wanted[next]};
        XChangeKeyboardMapping(m_display, code, 2, both, 1);
        m_codes.push_back(code);
      }
      ++next;
    }
    XFree(map);
    XSync(m_display, False);
  }
  ~CMappedLetters() {
    if (!m_display) return;
    for (int code : m_codes) {
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(m_display, code, 2, none, 1);
    }
    XCloseDisplay(m_display);
  }

 private:
  Display* m_display = nullptr;
  std::vector<int> m_codes;
};
}  // namespace

// The drawn dialogs take any text the keyboard sends (through the input
// method), a paste with Ctrl+V, and an empty author name; a save over an
// existing file asks first; a double click counts only on one entry.
TEST_F(X11WindowTest, DrawnDialogsTakeUnicodePastesAndEmptyAnswersAndAskBeforeReplacing) {
  CTempDataDir dir;
  ASSERT_TRUE(dir.Valid());
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", dir.Path().c_str(), 1);  // no zenity, no kdialog
  auto drive = [&](const char* title, std::vector<std::string> keys) {
    std::vector<std::string> args{"search", "--sync", "--onlyvisible", "--name", title, "windowfocus", "--sync", "%1",
                                  "sleep", "0.2"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Xdo(args);
  };
  CDlgDefaultAuthor dialog;
  {
    // Letters beyond ASCII, each on a key code of its own.
    CMappedLetters letters({{"ediaeresis", 0xEB},
                            {"Greek_OMEGA", 0x3A9},
                            {"Greek_mu", 0x3BC},
                            {"Greek_epsilonaccent", 0x3AD},
                            {"Greek_gamma", 0x3B3},
                            {"Greek_alpha", 0x3B1}});
    pid_t pid = drive(X11_DIALOG_TITLE_AUTHOR, {"key", "BackSpace", "BackSpace", "type", "Zoë Ωμέγα\n"});
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_AUTHOR); });
    EXPECT_EQ(dialog.GetDefaultAuthor(nullptr, "Al"), "Zoë Ωμέγα");
    CXvfbServer::Wait(pid, 10);
  }
  {
    pid_t pid = drive(X11_DIALOG_TITLE_AUTHOR, {"key", "BackSpace", "BackSpace", "Return"});
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_AUTHOR); });
    EXPECT_EQ(dialog.GetDefaultAuthor(nullptr, "Al"), "");
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
  }
  // Ctrl+A selects the whole text: typing or BackSpace then replaces it.
  struct SELECT_ALL {
    std::vector<std::string> keys;
    const char* want;
  } selectAll[] = {{{"key", "ctrl+a", "type", "Bo\n"}, "Bo"}, {{"key", "ctrl+a", "BackSpace", "Return"}, ""}};
  for (const SELECT_ALL& c : selectAll) {
    pid_t pid = drive(X11_DIALOG_TITLE_AUTHOR, c.keys);
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_AUTHOR); });
    EXPECT_EQ(dialog.GetDefaultAuthor(nullptr, "Alexandra Long"), c.want);
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
  }
  {
    CClipboardOwner clipboard("Ünïcode\nauthor");
    pid_t pid = drive(X11_DIALOG_TITLE_AUTHOR, {"key", "BackSpace", "BackSpace", "ctrl+v"});
    // Return goes only once the text has been handed over (on a busy
    // machine that can take longer than any fixed pause); the dialog gets
    // the text before the key.
    std::thread enter([&] {
      CXvfbServer::Wait(pid, 10);
      clipboard.WaitDelivered(15);
      CXvfbServer::Wait(drive(X11_DIALOG_TITLE_AUTHOR, {"key", "Return"}), 10);
    });
    // The watchdog outlasts the waits above (10 + 15 + 10 s).
    CWatchdog watchdog(45, [] { CloseWindowsNamed(X11_DIALOG_TITLE_AUTHOR); });
    EXPECT_EQ(dialog.GetDefaultAuthor(nullptr, "Al"), "Ünïcodeauthor");
    enter.join();
  }

  // Saving over an existing file: Return asks, Escape goes back to the
  // name, Escape again cancels; Return twice replaces.
  const std::string existing = dir.Path() + "/mine.p";
  FILE* f = std::fopen(existing.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  char path[2048] = "unchanged";
  {
    pid_t pid = drive(X11_DIALOG_TITLE_SAVE,
                      {"key", "m", "i", "n", "e", "Return", "sleep", "0.3", "key", "Escape", "sleep", "0.3", "key", "Escape"});
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_SAVE); });
    EXPECT_FALSE(CocoaShowSaveFileDialog(path, sizeof(path), dir.Path().c_str(), "p", nullptr));
    EXPECT_STREQ(path, "unchanged");
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
  }
  {
    pid_t pid = drive(X11_DIALOG_TITLE_SAVE, {"key", "M", "I", "N", "E", "period", "P", "Return"});
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_SAVE); });
    // A name the file system tells apart is a new file: no question.
    EXPECT_TRUE(CocoaShowSaveFileDialog(path, sizeof(path), dir.Path().c_str(), "p", nullptr));
    EXPECT_EQ(std::string(path), dir.Path() + "/MINE.P");
    CXvfbServer::Wait(pid, 10);
  }
  {
    pid_t pid = drive(X11_DIALOG_TITLE_SAVE, {"key", "m", "i", "n", "e", "Return", "sleep", "0.3", "key", "Return"});
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_SAVE); });
    EXPECT_TRUE(CocoaShowSaveFileDialog(path, sizeof(path), dir.Path().c_str(), "p", nullptr));
    EXPECT_EQ(std::string(path), existing);
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
  }

  // A double click whose first click opens a folder does not accept the
  // entry the second lands on. Rows: "../", "Bass/"; in Bass: "../", "B1.p".
  ASSERT_EQ(mkdir((dir.Path() + "/Bass").c_str(), 0755), 0);
  f = std::fopen((dir.Path() + "/Bass/B1.p").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(unlink(existing.c_str()), 0);
  const std::string row1y = "82";  // list top 56, 2 px inset, 16 px rows: row 1's middle
  for (bool save : {false, true}) {
    const char* title = save ? X11_DIALOG_TITLE_SAVE : X11_DIALOG_TITLE_OPEN;
    pid_t pid = drive(title, {"mousemove", "--window", "%1", "60", row1y, "click", "--repeat", "2", "--delay", "80",
                              "1", "sleep", "0.5", "key", "Escape"});
    CWatchdog watchdog(20, [title] { CloseWindowsNamed(title); });
    std::strcpy(path, "unchanged");
    const bool accepted = save ? CocoaShowSaveFileDialog(path, sizeof(path), dir.Path().c_str(), "p", nullptr)
                               : CocoaShowLoadFileDialog(path, sizeof(path), "p", dir.Path().c_str());
    EXPECT_FALSE(accepted) << path;
    EXPECT_STREQ(path, "unchanged");
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
  }
  {
    // Two clicks on the same file do accept it.
    pid_t pid = drive(X11_DIALOG_TITLE_OPEN, {"mousemove", "--window", "%1", "60", row1y, "click", "1", "sleep",
                                              "0.7", "click", "--repeat", "2", "--delay", "80", "1"});
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_OPEN); });
    EXPECT_TRUE(CocoaShowLoadFileDialog(path, sizeof(path), "p", dir.Path().c_str()));
    EXPECT_EQ(std::string(path), dir.Path() + "/Bass/B1.p");
    CXvfbServer::Wait(pid, 10);
  }
  setenv("PATH", savedPath.c_str(), 1);
}

namespace {

// Makes a folder the working folder while it lives: what a dialog would
// wrongly put there stays inside the test's own folder.
class CWorkingFolder {
 public:
  explicit CWorkingFolder(const std::string& folder) {
    char old[4096];
    if (getcwd(old, sizeof(old))) m_old = old;
    m_changed = !m_old.empty() && chdir(folder.c_str()) == 0;
  }
  ~CWorkingFolder() {
    if (m_changed && chdir(m_old.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_old;
  }
  bool Changed() const { return m_changed; }

 private:
  std::string m_old;
  bool m_changed = false;
};

bool MakeEmptyFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

// What the field of the drawn file dialog names, typed over the whole
// proposed path: a bare name or a relative path lies in the folder the
// dialog lists, never in the working folder; a whole path stays as typed; a
// name typed before another folder is opened goes along into it.
TEST_F(X11WindowTest, ANameTypedInTheDrawnFileDialogLiesInTheListedFolder) {
  CTempDataDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string listed = dir.Path() + "/Listed";
  const std::string cwd = dir.Path() + "/cwd";
  ASSERT_EQ(mkdir(listed.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((listed + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
  ASSERT_TRUE(MakeEmptyFile(listed + "/Init.p"));
  CWorkingFolder working(cwd);
  ASSERT_TRUE(working.Changed());
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", dir.Path().c_str(), 1);  // no zenity, no kdialog

  const std::string row1y = "82";  // "sub/", after "../"
  struct CASE {
    bool save;
    std::vector<std::string> keys;
    std::string want;
  } cases[] = {
      {true, {"key", "ctrl+a", "type", "SoftSine\n"}, listed + "/SoftSine.p"},
      {true, {"key", "ctrl+a", "type", "sub/Pad\n"}, listed + "/sub/Pad.p"},
      {true, {"key", "ctrl+a", "type", "../Up\n"}, dir.Path() + "/Up.p"},
      {true, {"key", "ctrl+a", "type", dir.Path() + "/Whole\n"}, dir.Path() + "/Whole.p"},
      {true,
       {"key", "ctrl+a", "L", "e", "a", "d", "mousemove", "--window", "%1", "60", row1y, "click", "1", "key",
        "Return"},
       listed + "/sub/Lead.p"},
      {false, {"key", "ctrl+a", "type", "Init.p\n"}, listed + "/Init.p"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.want);
    const char* title = c.save ? X11_DIALOG_TITLE_SAVE : X11_DIALOG_TITLE_OPEN;
    std::vector<std::string> args{"search", "--sync", "--onlyvisible", "--name", title, "windowfocus", "--sync", "%1",
                                  "sleep", "0.2"};
    args.insert(args.end(), c.keys.begin(), c.keys.end());
    pid_t pid = Xdo(args);
    CWatchdog watchdog(20, [title] { CloseWindowsNamed(title); });
    char path[2048] = "unchanged";
    const bool accepted = c.save ? CocoaShowSaveFileDialog(path, sizeof(path), listed.c_str(), "p", "Init")
                                 : CocoaShowLoadFileDialog(path, sizeof(path), "p", listed.c_str());
    EXPECT_TRUE(accepted);
    EXPECT_EQ(std::string(path), c.want);
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
  }
  setenv("PATH", savedPath.c_str(), 1);
}

// The editor's Save through the drawn dialog: a name typed over the
// proposed one is saved in the presets folder the dialog lists, and the
// next Save starts there, proposing that file (so OK asks to replace it).
TEST_F(X11WindowTest, TheEditorSavesATypedNameInTheListedFolderAndProposesItNext) {
  CTempDataDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string cwd = dir.Path() + "/cwd";
  ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
  CWorkingFolder working(cwd);
  ASSERT_TRUE(working.Changed());
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", dir.Path().c_str(), 1);  // no zenity, no kdialog
  std::vector<std::string> messages;
  SetMessageResponder([&](const std::string& text) { messages.push_back(text); });

  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1000, 720, 0, 0, 0);
  XSync(d, False);
  {
    CVstTestHost host;
    host.Start();
    CEditor* editor = host.effect->GetEditorObject();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(host.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), 1);
    CControl* save = editor->getControlByTag(TAG_LCD_SAVE);
    ASSERT_NE(save, nullptr);
    const std::string presets = FileSpec::FolderPresets;
    ASSERT_TRUE(FileExists(presets));
    const std::string saved = presets + "/SoftSine.p";
    auto saveThrough = [&](std::vector<std::string> keys) {
      std::vector<std::string> args{"search", "--sync", "--onlyvisible", "--name", X11_DIALOG_TITLE_SAVE,
                                    "windowfocus", "--sync", "%1", "sleep", "0.2"};
      args.insert(args.end(), keys.begin(), keys.end());
      pid_t pid = Xdo(args);
      CWatchdog watchdog(20, [] {
        CloseWindowsNamed(X11_DIALOG_TITLE_SAVE);
        CloseWindowsNamed(X11_DIALOG_TITLE_CONFIRM);
      });
      save->setValue(1.f);
      editor->valueChanged(save);
      save->setValue(0.f);
      editor->valueChanged(save);
      EXPECT_FALSE(watchdog.fired);
      CXvfbServer::Wait(pid, 10);
    };
    saveThrough({"key", "ctrl+a", "type", "SoftSine\n"});
    EXPECT_TRUE(FileExists(saved));
    EXPECT_FALSE(FileExists(cwd + "/SoftSine.p"));
    EXPECT_EQ(editor->GetCurrentPresetFolder(), presets);
    EXPECT_EQ(editor->GetPresetFile().GetPath(), saved);
    // The second dialog proposes the saved file: OK asks, OK replaces.
    saveThrough({"key", "Return", "sleep", "0.3", "key", "Return"});
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(editor->GetCurrentPresetFolder(), presets);
    EXPECT_EQ(editor->GetPresetFile().GetPath(), saved);
    host.Dispatch(effEditClose);
  }
  SetMessageResponder(nullptr);
  XDestroyWindow(d, parent);
  XCloseDisplay(d);
  setenv("PATH", savedPath.c_str(), 1);
}

// A path typed in the editor's drawn Save and Open dialogs is held whole,
// however long: a save of 2,079 bytes writes that file and leaves the file
// its first 2,047 bytes name as it was; an open of it reads that file.
TEST_F(X11WindowTest, TheEditorSavesAndOpensALongTypedPathWholeNeverAShorterName) {
  CTempDataDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string cwd = dir.Path() + "/cwd";
  ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
  CWorkingFolder working(cwd);
  ASSERT_TRUE(working.Changed());
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", dir.Path().c_str(), 1);  // no zenity, no kdialog
  std::vector<std::string> messages;
  SetMessageResponder([&](const std::string& text) { messages.push_back(text); });

  // Folders of 200 bytes a name, nested until the path is near 1,900 bytes.
  std::string folder = dir.Path();
  while (folder.size() < 1700) {
    folder += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder.size();
  }
  const std::string typed = folder + "/" + std::string(2079 - folder.size() - 3, 'L') + ".p";
  ASSERT_EQ(typed.size(), 2079u);
  const std::string shorter = typed.substr(0, 2047);
  {
    FILE* f = std::fopen(shorter.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("another file", f);
    std::fclose(f);
  }
  auto contents = [](const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buffer[256];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  };

  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1000, 720, 0, 0, 0);
  XSync(d, False);
  {
    CVstTestHost host;
    host.Start();
    CEditor* editor = host.effect->GetEditorObject();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(host.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), 1);
    // The folders pasted (typing 2,000 keys takes a minute), the name typed
    // after them once the paste has been handed over.
    auto typeInto = [&](long tag, const char* title) {
      CControl* button = editor->getControlByTag(tag);
      ASSERT_NE(button, nullptr);
      CClipboardOwner clipboard(folder + "/");
      auto drive = [&](std::vector<std::string> keys) {
        std::vector<std::string> args{"search", "--sync", "--onlyvisible", "--name", title, "windowfocus",
                                      "--sync", "%1", "sleep", "0.2"};
        args.insert(args.end(), keys.begin(), keys.end());
        return Xdo(args);
      };
      const pid_t pid = drive({"key", "ctrl+a", "ctrl+v"});
      std::thread name([&] {
        CXvfbServer::Wait(pid, 10);
        clipboard.WaitDelivered(15);
        CXvfbServer::Wait(drive({"type", "--delay", "1", typed.substr(folder.size() + 1) + "\n"}), 30);
      });
      // The watchdog outlasts the waits above.
      CWatchdog watchdog(70, [title] { CloseWindowsNamed(title); });
      button->setValue(1.f);
      editor->valueChanged(button);
      button->setValue(0.f);
      editor->valueChanged(button);
      EXPECT_FALSE(watchdog.fired);
      name.join();
    };
    typeInto(TAG_LCD_SAVE, X11_DIALOG_TITLE_SAVE);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(contents(shorter) == "another file") << "the shorter name's file was written";
    EXPECT_TRUE(FileExists(typed));
    EXPECT_EQ(editor->GetPresetFile().GetPath(), typed);

    // The preset's path is forgotten, so that only the open can give it back.
    editor->GetPresetFile().SetPath(std::string());
    typeInto(TAG_LCD_LOAD, X11_DIALOG_TITLE_OPEN);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(editor->GetPresetFile().GetPath(), typed);
    EXPECT_TRUE(contents(shorter) == "another file") << "the shorter name's file was written";
    host.Dispatch(effEditClose);
  }
  SetMessageResponder(nullptr);
  XDestroyWindow(d, parent);
  XCloseDisplay(d);
  setenv("PATH", savedPath.c_str(), 1);
}

namespace {

// The rows of area in the window named title that hold anything but the
// dialog's panel colour, polled until there are some (or the seconds pass):
// the lines a note was drawn in. -1 when the window is not found.
int InkedRowsIn(const std::string& title, const X11_NOTE_LAYOUT& area, int seconds) {
  Display* d = OpenTestDisplay();
  if (!d) return -1;
  int rows = -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (rows <= 0 && std::chrono::steady_clock::now() < until) {
    const Window w = FindShownWindow(d, title);
    XImage* image = w ? XGetImage(d, w, area.left, area.top, static_cast<unsigned>(area.right - area.left),
                                  static_cast<unsigned>(area.bottom - area.top), AllPlanes, ZPixmap)
                      : nullptr;
    if (image) {
      // A line's row is 16 pixels, on the panel (42, 45, 50) to its right
      // end (where the file list would lie under it, it has no note).
      const int width = area.right - area.left;
      auto panel = [image](int x, int y) { return (XGetPixel(image, x, y) & 0xFFFFFF) == 0x2A2D32; };
      rows = 0;
      for (int top = 0; top + 16 <= area.bottom - area.top; top += 16) {
        bool inked = false, onPanel = true;
        for (int y = top; y < top + 16; ++y) {
          onPanel = onPanel && panel(width - 1, y);
          for (int x = 0; x < width && !inked; ++x) inked = !panel(x, y);
        }
        rows += inked && onPanel ? 1 : 0;
      }
      XDestroyImage(image);
    }
    if (rows <= 0) usleep(50000);
  }
  XCloseDisplay(d);
  return rows;
}

}  // namespace

// A paste longer than the drawn dialog takes adds nothing to its field (the
// first bytes of a longer text would be a path cut short) and says so,
// whether the clipboard sends it whole or in pieces; a shorter paste sent
// in pieces is taken whole.
TEST_F(X11WindowTest, ThePasteTheDrawnFileDialogCannotTakeWholeAddsNothing) {
  CTempDataDir dir;
  ASSERT_TRUE(dir.Valid());
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", dir.Path().c_str(), 1);  // no zenity, no kdialog
  // A folder some 3,000 bytes deep, pasted in three pieces and more.
  std::string deep = dir.Path();
  for (int level = 0; level < 12; ++level) {
    deep += "/" + std::string(240, static_cast<char>('a' + level));
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  const std::string tooLong = dir.Path() + "/" + std::string(70000, 'x');
  const X11_NOTE_LAYOUT note =
      X11LayOutDialogNote("The pasted text is longer than 65536 bytes: nothing was pasted.", true);
  const struct {
    std::string text;
    size_t piece;  // 0: sent whole
    std::string folder;  // where the typed name then lies
  } cases[] = {
      {tooLong, 0, dir.Path()},
      {tooLong, 4000, dir.Path()},
      {tooLong, 70000 - 16, dir.Path()},  // the limit passed in the first piece
      {deep + "/", 1000, deep},
  };
  const char* title = X11_DIALOG_TITLE_SAVE;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.text.size()) + " bytes in pieces of " + std::to_string(c.piece));
    const bool refused = c.folder == dir.Path();
    CClipboardOwner clipboard(c.text, c.piece);
    auto drive = [&](std::vector<std::string> keys) {
      std::vector<std::string> args{"search", "--sync", "--onlyvisible", "--name", title, "windowfocus", "--sync",
                                    "%1", "sleep", "0.2"};
      args.insert(args.end(), keys.begin(), keys.end());
      return Xdo(args);
    };
    const pid_t pid = drive({"key", "ctrl+a", "ctrl+v"});
    int inked = -1;
    std::thread name([&] {
      CXvfbServer::Wait(pid, 10);
      clipboard.WaitDelivered(15);
      // The note, in the lines its layout gives.
      if (refused) inked = InkedRowsIn(title, note, 10);
      CXvfbServer::Wait(drive({"type", "Short\n"}), 10);
    });
    CWatchdog watchdog(60, [title] { CloseWindowsNamed(title); });
    std::string chosen;
    EXPECT_TRUE(CocoaShowSaveFileDialog(chosen, dir.Path().c_str(), "p", "Init"));
    EXPECT_TRUE(chosen == c.folder + "/Short.p") << chosen.size() << " bytes: " << chosen.substr(0, 80);
    EXPECT_FALSE(watchdog.fired);
    name.join();
    if (refused) {
      EXPECT_EQ(inked, static_cast<int>(note.lines.size()));
    }
  }
  setenv("PATH", savedPath.c_str(), 1);
}

// A note is shown whole: its lines hold every character of it, each as wide
// as the dialog allows, above the buttons and below the field (and the
// list's first rows); one longer than that room keeps its first line and
// its end.
TEST(X11DialogNoteTest, ANoteIsBrokenIntoLinesThatFitTheDialog) {
  COffscreenContext c(1, 1);
  CFontDesc font("Arial", 12);
  c.setFont(&font);
  const std::string paste = "The pasted text is longer than 65536 bytes: nothing was pasted.";
  const std::string folder = "No folder \"/home/user/" + std::string(300, 'f') + "/\".";
  for (bool files : {true, false}) {
    for (const std::string& text : {paste, folder}) {
      if (!files && text == folder) continue;
      SCOPED_TRACE(std::string(files ? "file dialog: " : "text entry: ") + text.substr(0, 20));
      const X11_NOTE_LAYOUT layout = X11LayOutDialogNote(text, files);
      std::string joined, wanted;
      for (const std::string& line : layout.lines) {
        joined += line;
        EXPECT_LE(c.getStringWidth(line.c_str()), layout.right - layout.left) << line;
      }
      for (char ch : text)
        if (ch != ' ') wanted += ch;
      joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
      EXPECT_EQ(joined, wanted);
      EXPECT_EQ(layout.bottom - layout.top, 16 * static_cast<int>(layout.lines.size()));
      EXPECT_GE(layout.top, files ? 56 + 3 * 16 : 48);
      EXPECT_LE(layout.bottom, (files ? 360 : 120) - 30);  // above the buttons
    }
  }
  // A path of thousands of bytes: its first line and its end.
  const std::string huge = "No folder \"/" + std::string(4000, 'h') + "/end\".";
  const X11_NOTE_LAYOUT layout = X11LayOutDialogNote(huge, true);
  ASSERT_GE(layout.lines.size(), 3u);
  EXPECT_EQ(layout.lines[0].rfind("No folder", 0), 0u);
  EXPECT_EQ(layout.lines[1], "...");
  const std::string& last = layout.lines.back();
  EXPECT_EQ(last.substr(last.size() - 6), "/end\".");
  EXPECT_GE(layout.top, 56 + 3 * 16);
}

// A VST 2.x host on Linux passes the id of its own X11 window to
// effEditOpen: the editor opens as a child window of it, at the editor's
// size, and goes away with effEditClose.
TEST_F(X11WindowTest, TheEditorOpensInsideTheWindowAVstHostPasses) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1000, 720, 0, 0, 0);
  XSync(d, False);
  auto children = [&] {
    Window root = 0, up = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree(d, parent, &root, &up, &list, &count)) found.assign(list, list + count);
    if (list) XFree(list);
    return found;
  };
  {
    CVstTestHost host;
    host.Start();
    ASSERT_EQ(host.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), 1);
    host.Dispatch(effEditIdle);
    const std::vector<Window> inside = children();
    ASSERT_EQ(inside.size(), 1u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, inside[0], &a));
    EXPECT_EQ(a.width, static_cast<int>(CEditor::EDITOR_WIDTH));
    EXPECT_EQ(a.height, static_cast<int>(CEditor::EDITOR_HEIGHT));
    host.Dispatch(effEditClose);
    XSync(d, False);
    EXPECT_TRUE(children().empty());
  }
  XDestroyWindow(d, parent);
  XCloseDisplay(d);
}

namespace {

std::atomic<int> g_hostErrors{0};
int HostErrorHandler(Display*, XErrorEvent*) {
  g_hostErrors.fetch_add(1);
  return 0;
}

// A window id no client has made (below the 29 bits X11 ids use).
const unsigned long NO_SUCH_WINDOW = 0x1FFFFF00ul;

}  // namespace

// Inside a host, Xlib's one error handler belongs to the host: the editor's
// failing requests are dropped without it, the host's own connection's
// errors still reach it (also while our code runs), and when our code
// returns the host's handler is the one in place, as it was found.
TEST(X11ErrorTrapTest, TheHostsHandlerIsLeftAsFoundAndHearsItsOwnErrors) {
  CXvfbServer server;
  if (!server.Available()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  g_hostErrors.store(0);
  XErrorHandler before = XSetErrorHandler(HostErrorHandler);
  Display* host = XOpenDisplay(nullptr);
  ASSERT_NE(host, nullptr);

  const unsigned long droppedBefore = CX11ErrorTrap::GetDroppedErrorCount();
  // A parent id that names no window: asking the server about it fails on
  // our own connection.
  {
    CFrame frame(CRect(0, 0, 100, 80), reinterpret_cast<void*>(NO_SUCH_WINDOW), nullptr);
    EXPECT_EQ(frame.getPlatformWindow(), nullptr);
  }
  EXPECT_GT(CX11ErrorTrap::GetDroppedErrorCount(), droppedBefore);
  EXPECT_EQ(g_hostErrors.load(), 0);

  // A window of our own, driven and closed.
  int handle = 0;
  X11RegisterHostView(&handle, 0, "x11-error-trap-test");
  CFrame* frame = new CFrame(CRect(0, 0, 100, 80), &handle, nullptr);
  ASSERT_NE(frame->getPlatformWindow(), nullptr);
  frame->idle();
  Display* ours = frame->getPlatformWindow()->GetDisplay();
  {
    CX11ErrorTrap trap(ours);
    XMapWindow(ours, NO_SUCH_WINDOW);  // ours fails: dropped
    XMapWindow(host, NO_SUCH_WINDOW);  // the host's fails: its handler hears it
    XSync(host, False);
  }
  EXPECT_EQ(g_hostErrors.load(), 1);
  frame->idle();
  frame->forget();
  X11UnregisterHostView(&handle);

  // Nothing of ours runs: the host's handler is in place.
  XMapWindow(host, NO_SUCH_WINDOW);
  XSync(host, False);
  EXPECT_EQ(g_hostErrors.load(), 2);
  EXPECT_EQ(XSetErrorHandler(before), &HostErrorHandler);
  XCloseDisplay(host);
}

// A handler the host installs while our trap is in place stays when the
// trap ends.
TEST(X11ErrorTrapTest, AHandlerInstalledDuringTheTrapIsKept) {
  CXvfbServer server;
  if (!server.Available()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  Display* ours = X11OpenDisplay();
  ASSERT_NE(ours, nullptr);
  XErrorHandler before = XSetErrorHandler(nullptr);
  {
    CX11ErrorTrap outer(ours);
    {
      CX11ErrorTrap inner(ours);
      XSetErrorHandler(HostErrorHandler);
    }
  }
  EXPECT_EQ(XSetErrorHandler(before), &HostErrorHandler);
  X11CloseDisplay(ours);
}

// Answers the drawn file dialog will not take, and what it takes instead:
// "name/" for a folder that does not exist names no file in it (the
// dialog stays, and the next name lies in that folder as typed); with a
// working folder that cannot be read, a bare name lies nowhere (it is not
// read from the root) until a whole path is typed.
TEST_F(X11WindowTest, TheDrawnFileDialogTakesNoFileAFolderNameOrAnUnreadableWorkingFolderGave) {
  CTempDataDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string listed = dir.Path() + "/Listed";
  const std::string gone = dir.Path() + "/gone";
  ASSERT_EQ(mkdir(listed.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", dir.Path().c_str(), 1);  // no zenity, no kdialog

  struct CASE {
    const char* what;
    const char* folder;  // where the dialog starts (null: the working folder)
    std::vector<std::string> keys;
    std::string want;  // the accepted path ("" for cancelled)
  } cases[] = {
      {"a missing folder, then a name in it", listed.c_str(),
       {"key", "ctrl+a", "n", "o", "s", "u", "b", "slash", "Return", "sleep", "0.3", "type", "Pad\n"},
       listed + "/nosub/Pad.p"},
      {"a missing folder, then cancelled", listed.c_str(),
       {"key", "ctrl+a", "n", "o", "s", "u", "b", "slash", "Return", "sleep", "0.3", "key", "Escape"}, ""},
      {"no working folder, a bare name", nullptr,
       {"key", "ctrl+a", "L", "o", "s", "t", "Return", "sleep", "0.3", "key", "Escape"}, ""},
      {"no working folder, then a whole path", nullptr,
       {"key", "ctrl+a", "L", "o", "s", "t", "Return", "sleep", "0.3", "key", "ctrl+a", "type", listed + "/Whole\n"},
       listed + "/Whole.p"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // The working folder is one that has been removed: getcwd fails in it.
    CWorkingFolder working(gone);
    ASSERT_TRUE(working.Changed());
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    std::vector<std::string> args{"search", "--sync", "--onlyvisible", "--name", X11_DIALOG_TITLE_SAVE,
                                  "windowfocus", "--sync", "%1", "sleep", "0.2"};
    args.insert(args.end(), c.keys.begin(), c.keys.end());
    pid_t pid = Xdo(args);
    CWatchdog watchdog(20, [] { CloseWindowsNamed(X11_DIALOG_TITLE_SAVE); });
    char path[2048] = "unchanged";
    const bool accepted = CocoaShowSaveFileDialog(path, sizeof(path), c.folder, "p", "Init");
    EXPECT_EQ(accepted, !c.want.empty());
    EXPECT_EQ(std::string(path), c.want.empty() ? "unchanged" : c.want);
    EXPECT_FALSE(watchdog.fired);
    CXvfbServer::Wait(pid, 10);
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  }
  setenv("PATH", savedPath.c_str(), 1);
}

namespace {

const uint32_t PANEL_PIXEL = 0x2A2D32;   // the dialogs' panel colour
const uint32_t BUTTON_PIXEL = 0x0078BE;  // the default button's fill

// A dialog as it is on screen: where its window lies on the screen, the
// screen's size and the window's pixels (0xRRGGBB).
struct SHOWN_WINDOW {
  int x = 0, y = 0, width = 0, height = 0;
  int screenWidth = 0, screenHeight = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int px, int py) const { return pixels[static_cast<size_t>(py) * static_cast<size_t>(width) + px]; }
  // The rightmost column of the row of text at top (16 pixels high, from
  // left on) that holds anything but the panel colour; left - 1 for none.
  int InkEnd(int left, int top) const {
    for (int px = width - 1; px >= left; --px)
      for (int py = top; py < top + 16 && py < height; ++py)
        if (At(px, py) != PANEL_PIXEL) return px;
    return left - 1;
  }
};

// The first shown top-level window of that name, read once its default
// button (the one at the right end of its button row) is painted and ready
// (when given) accepts what it shows; polled for up to 30 s (a busy machine
// can be slow to start a dialog). False when it does not show so.
bool ReadShownWindow(const std::string& title, SHOWN_WINDOW& shown,
                     const std::function<bool(const SHOWN_WINDOW&)>& ready = nullptr) {
  Display* d = OpenTestDisplay();
  if (!d) return false;
  bool found = false;
  for (int attempt = 0; attempt < 1500 && !found; ++attempt) {
    const Window w = FindShownWindow(d, title);
    XWindowAttributes a;
    Window child = 0;
    XImage* image = nullptr;
    if (w && XGetWindowAttributes(d, w, &a) &&
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &shown.x, &shown.y, &child))
      image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                        ZPixmap);
    if (image) {
      shown.width = a.width;
      shown.height = a.height;
      shown.pixels.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
      for (int py = 0; py < a.height; ++py)
        for (int px = 0; px < a.width; ++px)
          shown.pixels[static_cast<size_t>(py) * static_cast<size_t>(a.width) + px] =
              static_cast<uint32_t>(XGetPixel(image, px, py) & 0xFFFFFF);
      XDestroyImage(image);
      found = (shown.At(a.width - 80, a.height - 16) == BUTTON_PIXEL ||
               shown.At(a.width - 170, a.height - 16) == BUTTON_PIXEL) &&
              (!ready || ready(shown));
    }
    if (!found) usleep(20000);
  }
  shown.screenWidth = DisplayWidth(d, DefaultScreen(d));
  shown.screenHeight = DisplayHeight(d, DefaultScreen(d));
  XCloseDisplay(d);
  return found;
}

// The lines are drawn on screen as laid out: each row of text from top
// ends where its line's width says (the right side of a glyph's last stroke
// lies a little inside its advance), and the rows below them, down to the
// buttons, are empty.
void ExpectLinesShown(const SHOWN_WINDOW& shown, const std::vector<std::string>& lines, int left, int top) {
  COffscreenContext c(1, 1);
  CFontDesc font("Arial", 12);
  c.setFont(&font);
  int y = top;
  for (const std::string& line : lines) {
    const int end = left + static_cast<int>(c.getStringWidth(line.c_str()));
    const int ink = shown.InkEnd(left, y);
    EXPECT_LE(ink, end + 2) << "row at " << y << ": " << line.substr(0, 60);
    EXPECT_GE(ink, end - 4) << "row at " << y << ": " << line.substr(0, 60);
    y += 16;
  }
  for (; y + 16 <= shown.height - 36; y += 16) EXPECT_EQ(shown.InkEnd(0, y), -1) << "row at " << y;
}

}  // namespace

// A message box shows its reason and its button whatever the reason's
// length, and answers at once. One longer than the usual box (a save that
// failed for a name of 250 bytes) is shown whole, each character on one of
// its lines, in a window tall enough for them; one too long for the screen
// (a pasted path of 64 KiB that could not be saved) keeps its first line,
// then its end, in a window within the screen.
TEST_F(X11WindowTest, TheMessageBoxShowsItsReasonAndButtonWithinTheScreen) {
  const std::string longName = "/home/user/Presets/" + std::string(250, 'A') + ".p";
  const std::string pasted = "/" + std::string(65535, 'p');
  const struct {
    std::string text;
    bool usual;  // fits the usual box
    bool whole;  // every character on a line
  } cases[] = {
      {"Not loaded. /tmp/x.p: cut short", true, true},
      {"Not saved. " + longName + ": cannot write file: File name too long", false, true},
      {"Not saved. " + std::string(60, 'w') + " " + longName + " " + longName + longName + longName, false, true},
      {"Not saved. cannot write " + pasted + ".p: File name too long", false, false},
      {"Not loaded. " + pasted + ": unreadable (" + pasted + ")", false, false},
  };
  Display* d = OpenTestDisplay();
  ASSERT_NE(d, nullptr);
  const int screenWidth = DisplayWidth(d, DefaultScreen(d)), screenHeight = DisplayHeight(d, DefaultScreen(d));
  XCloseDisplay(d);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    const X11_MESSAGE_LAYOUT layout = X11LayOutMessage(c.text, screenWidth, screenHeight);
    ASSERT_FALSE(layout.lines.empty());
    if (c.whole) {
      std::string joined, text;
      for (const std::string& line : layout.lines) joined += line;
      for (char ch : c.text)
        if (ch != ' ') text += ch;
      joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
      EXPECT_EQ(joined, text);
      EXPECT_LE(layout.needed, layout.height);
    } else {
      // Its start, then its end.
      ASSERT_GE(layout.lines.size(), 3u);
      EXPECT_EQ(c.text.rfind(layout.lines[0], 0), 0u) << layout.lines[0];
      EXPECT_EQ(layout.lines[1], "...");
      std::string end, tail = c.text.substr(c.text.size() - 40);
      for (size_t i = 2; i < layout.lines.size(); ++i) end += layout.lines[i];
      end.erase(std::remove(end.begin(), end.end(), ' '), end.end());
      tail.erase(std::remove(tail.begin(), tail.end(), ' '), tail.end());
      ASSERT_GE(end.size(), tail.size());
      EXPECT_EQ(end.substr(end.size() - tail.size()), tail);
    }
    EXPECT_EQ(layout.width == 380 && layout.height == 140, c.usual);
    EXPECT_LE(layout.width, screenWidth);
    EXPECT_LE(layout.height, screenHeight);

    // The dialog on screen: that size, wholly on the screen, its lines and
    // its button drawn.
    SHOWN_WINDOW shown;
    bool read = false;
    std::thread look([&] {
      read = ReadShownWindow(X11_DIALOG_TITLE_MESSAGE, shown);
      if (read) CloseWindowsNamed(X11_DIALOG_TITLE_MESSAGE);
    });
    CWatchdog watchdog(45, [] { CloseWindowsNamed(X11_DIALOG_TITLE_MESSAGE); });
    X11RunMessageDialog(c.text.c_str());
    look.join();
    EXPECT_FALSE(watchdog.fired);
    ASSERT_TRUE(read) << "the message box was never on screen with its button";
    EXPECT_EQ(shown.width, layout.width);
    EXPECT_EQ(shown.height, layout.height);
    EXPECT_GE(shown.x, 0);
    EXPECT_GE(shown.y, 0);
    EXPECT_LE(shown.x + shown.width, shown.screenWidth);
    EXPECT_LE(shown.y + shown.height, shown.screenHeight);
    ExpectLinesShown(shown, layout.lines, 10, 8);
  }
}

// The drawn Save dialog asks before it replaces an existing file, the
// question always on screen: a short path whole, one of 2,079 bytes with its
// start and its end, "already exists. Replace it?" on the last line.
TEST_F(X11WindowTest, TheDrawnSaveDialogsReplaceQuestionAlwaysShows) {
  CTempDataDir dir;
  ASSERT_TRUE(dir.Valid());
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", dir.Path().c_str(), 1);  // no zenity, no kdialog
  // Folders of 200 bytes a name, nested until the path is near 1,900 bytes.
  std::string deep = dir.Path();
  while (deep.size() < 1700) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << deep.size();
  }
  const struct {
    std::string folder, name;
    bool whole;
  } cases[] = {
      {dir.Path(), "mine", true},
      {deep, std::string(2079 - deep.size() - 3, 'L'), false},
  };
  for (const auto& c : cases) {
    const std::string existing = c.folder + "/" + c.name + ".p";
    SCOPED_TRACE(existing.size());
    ASSERT_TRUE(MakeEmptyFile(existing));
    const X11_NOTE_LAYOUT layout = X11LayOutReplaceQuestion(existing);
    ASSERT_FALSE(layout.lines.empty());
    const std::string question = "\" already exists. Replace it?";
    const std::string& last = layout.lines.back();
    ASSERT_GE(last.size(), question.size() - 1);
    EXPECT_EQ(last.substr(last.size() - (question.size() - 1)), question.substr(1));
    EXPECT_EQ(layout.lines[0].rfind("\"" + existing.substr(0, 10), 0), 0u) << layout.lines[0];
    EXPECT_EQ(layout.lines.size() > 2 && layout.lines[1] == "...", !c.whole);
    EXPECT_LE(layout.bottom, 360 - 30);  // above the buttons
    EXPECT_EQ(layout.bottom - layout.top, 16 * static_cast<int>(layout.lines.size()));

    // Return on the proposed name asks; the question read, Escape goes back
    // to the name and Escape again cancels. The keys go to the focused
    // dialog as typed (not to a window xdotool names, which it would send a
    // key's release to after the key closed it, failing there and leaving
    // the key held down and repeating into the next dialog).
    SHOWN_WINDOW shown;
    bool read = false;
    const char* title = X11_DIALOG_TITLE_SAVE;
    std::thread look([&] {
      CXvfbServer::Wait(Xdo({"search", "--sync", "--onlyvisible", "--name", title, "windowfocus", "--sync", "%1"}),
                        10);
      CXvfbServer::Wait(Xdo({"sleep", "0.2", "key", "Return"}), 10);
      // The question replaces the field and the list: read once the field
      // is gone.
      read = ReadShownWindow(title, shown, [](const SHOWN_WINDOW& w) { return w.At(w.width / 2, 30) == PANEL_PIXEL; });
      CXvfbServer::Wait(Xdo({"key", "Escape", "sleep", "0.3", "key", "Escape"}), 10);
    });
    CWatchdog watchdog(45, [title] { CloseWindowsNamed(title); });
    std::string chosen;
    EXPECT_FALSE(CocoaShowSaveFileDialog(chosen, c.folder.c_str(), "p", c.name.c_str()));
    look.join();
    EXPECT_FALSE(watchdog.fired);
    ASSERT_TRUE(read) << "the question was never on screen";
    ExpectLinesShown(shown, layout.lines, layout.left, layout.top);
  }
  setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace x11_window_test
}  // namespace
