#include "platform/x11/X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/FileDialogs.h"
#include "platform/vstgui/Frame.h"
#include "platform/x11/X11Dialog.h"
#include "platform/x11/X11HostView.h"

#include <csignal>
#include <vector>

namespace {

// The program's own display connections, for the trap's handler: a fixed
// table read without a lock (the handler runs inside Xlib, with the
// connection locked).
const int MAX_OWN_DISPLAYS = 64;
std::atomic<Display*> g_ownDisplays[MAX_OWN_DISPLAYS];

std::mutex g_trapMutex;
int g_trapDepth = 0;  // under g_trapMutex
std::atomic<XErrorHandler> g_previousHandler{nullptr};
std::atomic<unsigned long> g_droppedErrors{0};

void RegisterOwnDisplay(Display* display) {
  for (std::atomic<Display*>& slot : g_ownDisplays) {
    Display* empty = nullptr;
    if (slot.compare_exchange_strong(empty, display)) return;
  }
}

void UnregisterOwnDisplay(Display* display) {
  for (std::atomic<Display*>& slot : g_ownDisplays) {
    Display* own = display;
    if (slot.compare_exchange_strong(own, nullptr)) return;
  }
}

bool IsOwnDisplay(Display* display) {
  if (!display) return false;
  for (const std::atomic<Display*>& slot : g_ownDisplays)
    if (slot.load() == display) return true;
  return false;
}

int TrapError(Display* display, XErrorEvent* error) {
  if (IsOwnDisplay(display)) {
    g_droppedErrors.fetch_add(1);
    return 0;
  }
  XErrorHandler previous = g_previousHandler.load();
  return previous ? previous(display, error) : 0;
}

// The open frame windows, for the modal loops. The loops run on the
// user-interface thread, but a window may be opened or closed on another
// (a host disposes a unit, and closes its editor, on any thread): the list
// is guarded. A loop pins the windows it services, without holding the lock
// while it talks to the server; a window closed on another thread meanwhile
// waits in its destructor until the loop lets go of it, and one closed by
// the loop's own thread is skipped from then on.
struct OPEN_WINDOW {
  CX11Window* window;
  // One entry per pin: the thread that holds it (a loop may run inside
  // another's on the same thread).
  std::vector<std::thread::id> pinnedBy;
};

std::mutex& OpenWindowsLock() {
  static std::mutex lock;
  return lock;
}

std::condition_variable& WindowReleased() {
  static std::condition_variable released;
  return released;
}

std::vector<OPEN_WINDOW>& OpenWindows() {  // under OpenWindowsLock
  static std::vector<OPEN_WINDOW> windows;
  return windows;
}

std::vector<CX11Window*> PinOpenWindows() {
  std::lock_guard<std::mutex> guard(OpenWindowsLock());
  std::vector<CX11Window*> pinned;
  for (OPEN_WINDOW& w : OpenWindows()) {
    w.pinnedBy.push_back(std::this_thread::get_id());
    pinned.push_back(w.window);
  }
  return pinned;
}

void UnpinWindows(const std::vector<CX11Window*>& pinned) {
  {
    std::lock_guard<std::mutex> guard(OpenWindowsLock());
    const std::thread::id self = std::this_thread::get_id();
    for (CX11Window* window : pinned) {
      for (OPEN_WINDOW& w : OpenWindows()) {
        if (w.window != window) continue;
        auto mine = std::find(w.pinnedBy.begin(), w.pinnedBy.end(), self);
        if (mine != w.pinnedBy.end()) w.pinnedBy.erase(mine);
        break;
      }
    }
  }
  WindowReleased().notify_all();
}

bool IsOpenWindow(CX11Window* window) {
  std::lock_guard<std::mutex> guard(OpenWindowsLock());
  for (const OPEN_WINDOW& w : OpenWindows())
    if (w.window == window) return true;
  return false;
}

volatile std::sig_atomic_t g_modalStop = 0;

// The file panels (platform/FileDialogs.h) draw their dialogs with this
// layer and keep its windows painted, in every program that has windows.
[[maybe_unused]] const bool g_dialogWindowsSet = [] {
  DIALOG_WINDOWS windows;
  windows.runFileDialog = X11RunFileDialog;
  windows.runReplaceDialog = X11RunReplaceDialog;
  windows.runMessageDialog = X11RunMessageDialog;
  windows.serviceWindows = X11ServiceWindowsDuringModal;
  SetDialogWindows(windows);
  return true;
}();

}  // namespace

CX11ErrorTrap::CX11ErrorTrap(Display* display) : m_display(display) {
  std::lock_guard<std::mutex> lock(g_trapMutex);
  if (g_trapDepth++ == 0) g_previousHandler.store(XSetErrorHandler(TrapError));
}

CX11ErrorTrap::~CX11ErrorTrap() {
  // The answers to our requests, errors included, arrive before the handler
  // goes.
  if (m_display) XSync(m_display, False);
  std::lock_guard<std::mutex> lock(g_trapMutex);
  if (--g_trapDepth == 0) {
    XErrorHandler ours = XSetErrorHandler(g_previousHandler.load());
    // Someone installed a handler of their own while ours was in place:
    // theirs stays.
    if (ours != TrapError) XSetErrorHandler(ours);
  }
}

void X11RequestModalStop() { g_modalStop = 1; }

bool X11WaitForEvent(Display* display, int timeoutMs) {
  if (XPending(display)) return true;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  poll(&fd, 1, timeoutMs);
  return XPending(display) != 0;
}

bool X11ModalStopRequested() {
  if (g_modalStop) return true;
  std::lock_guard<std::mutex> guard(OpenWindowsLock());
  for (const OPEN_WINDOW& w : OpenWindows()) {
    X11_HOST_VIEW view;
    if (X11FindHostView(w.window->GetHandle(), view) && view.closeRequested) return true;
  }
  return false;
}

bool X11ServiceWindowsDuringModal() {
  bool stop = g_modalStop != 0;
  const std::vector<CX11Window*> pinned = PinOpenWindows();
  for (CX11Window* window : pinned) {
    // Servicing one window may close another on this thread.
    if (IsOpenWindow(window) && window->ServiceModal()) stop = true;
  }
  UnpinWindows(pinned);
  return stop;
}

unsigned long CX11ErrorTrap::GetDroppedErrorCount() { return g_droppedErrors.load(); }

Display* X11OpenDisplay() {
  // A busy server can refuse a new connection for a moment (its listen
  // queue full: EAGAIN, or a reset): try again a few times before telling
  // the caller there is no display. Without DISPLAY there is nothing to wait for.
  const char* name = std::getenv("DISPLAY");
  const bool named = name && *name;
  for (int attempt = 0;; ++attempt) {
    Display* display = XOpenDisplay(nullptr);
    if (display) RegisterOwnDisplay(display);
    if (display || !named || attempt == 4) return display;
    usleep(25000u << attempt);
  }
}

void X11CloseDisplay(Display* display) {
  if (!display) return;
  // Errors still on their way for this connection arrive while it is known
  // as ours (closing waits for the server's last answers).
  CX11ErrorTrap trap(nullptr);
  XCloseDisplay(display);
  UnregisterOwnDisplay(display);
}

bool X11DisplayAvailable() {
  Display* display = X11OpenDisplay();
  if (!display) return false;
  X11CloseDisplay(display);
  return true;
}

namespace {

// A VST 2.x host on Linux hands the editor the id of its X11 window as the
// parent pointer. X11 window ids fit in 29 bits, so a value above that is a
// real pointer of some other host (or a test) and never asked of the server.
bool IsHostWindowId(const void* handle, unsigned long& id) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || value > 0x1FFFFFFFu) return false;
  Display* display = X11OpenDisplay();
  if (!display) return false;
  XWindowAttributes attributes;
  Status found = 0;
  {
    CX11ErrorTrap trap(display);
    found = XGetWindowAttributes(display, static_cast<Window>(value), &attributes);
  }
  X11CloseDisplay(display);
  if (!found) return false;
  id = static_cast<unsigned long>(value);
  return true;
}

}  // namespace

CX11Window* CX11Window::Create(CFrame* frame, const void* handle) {
  X11_HOST_VIEW view;
  if (!frame) return nullptr;
  if (!X11FindHostView(handle, view)) {
    // Not a view registered by our own hosts: the host's X11 window itself,
    // or nothing to open (off-screen).
    unsigned long parent = 0;
    if (!IsHostWindowId(handle, parent)) return nullptr;
    CX11Window* window = new CX11Window(frame, handle);
    if (!window->_Open(parent, "")) {
      delete window;
      return nullptr;
    }
    return window;
  }
  CX11Window* window = new CX11Window(frame, handle);
  if (!window->_Open(view.parent, view.title.c_str())) {
    delete window;
    return nullptr;
  }
  X11SetHostViewWindow(handle, window->m_window);
  return window;
}

bool CX11Window::_Open(unsigned long parent, const char* title) {
  m_display = X11OpenDisplay();
  if (!m_display) return false;
  CX11ErrorTrap trap(m_display);
  const CRect& size = m_frame->getViewSize();
  const unsigned int w = static_cast<unsigned int>(std::ceil(size.width()));
  const unsigned int h = static_cast<unsigned int>(std::ceil(size.height()));
  Window parentWindow = parent ? static_cast<Window>(parent) : DefaultRootWindow(m_display);

  XSetWindowAttributes attributes;
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                          KeyReleaseMask | StructureNotifyMask | LeaveWindowMask;
  attributes.background_pixmap = None;  // the image covers every pixel: no flash of background
  m_window = XCreateWindow(m_display, parentWindow, 0, 0, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWEventMask | CWBackPixmap, &attributes);
  if (!m_window) return false;

  if (!parent) {
    XStoreName(m_display, m_window, title);
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
      // The editor has one size.
      hints->flags = PMinSize | PMaxSize;
      hints->min_width = hints->max_width = static_cast<int>(w);
      hints->min_height = hints->max_height = static_cast<int>(h);
      XSetWMNormalHints(m_display, m_window, hints);
      XFree(hints);
    }
    XClassHint* classHint = XAllocClassHint();
    if (classHint) {
      classHint->res_name = const_cast<char*>("morlavine");
      classHint->res_class = const_cast<char*>("Morlavine");
      XSetClassHint(m_display, m_window, classHint);
      XFree(classHint);
    }
    Atom deleteAtom = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(m_display, m_window, &deleteAtom, 1);
    m_deleteAtom = deleteAtom;
  }

  XWindowAttributes created;
  XGetWindowAttributes(m_display, m_window, &created);
  m_surface = cairo_xlib_surface_create(m_display, m_window, created.visual, static_cast<int>(w),
                                        static_cast<int>(h));
  cairo_surface_t* image = m_frame->getSurface();
  if ((created.depth == 24 || created.depth == 32) && created.visual->red_mask == 0xff0000 &&
      created.visual->green_mask == 0xff00 && created.visual->blue_mask == 0xff &&
      cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32) {
    m_image = XCreateImage(m_display, created.visual, static_cast<unsigned>(created.depth), ZPixmap, 0,
                           reinterpret_cast<char*>(cairo_image_surface_get_data(image)),
                           static_cast<unsigned>(cairo_image_surface_get_width(image)),
                           static_cast<unsigned>(cairo_image_surface_get_height(image)), 32,
                           cairo_image_surface_get_stride(image));
    if (m_image) {
      // Cairo keeps its words in the machine's byte order.
      const unsigned int probe = 1;
      m_image->byte_order = *reinterpret_cast<const unsigned char*>(&probe) ? LSBFirst : MSBFirst;
      m_gc = XCreateGC(m_display, m_window, 0, nullptr);
    }
  }
  XMapWindow(m_display, m_window);
  XFlush(m_display);
  {
    std::lock_guard<std::mutex> guard(OpenWindowsLock());
    OpenWindows().push_back(OPEN_WINDOW{this, {}});
  }
  return true;
}

bool CX11Window::ServiceModal() {
  if (!m_display) return false;
  CX11ErrorTrap trap(m_display);
  bool closeAsked = false;
  while (XPending(m_display)) {
    XEvent event;
    XNextEvent(m_display, &event);
    HandleModalEvent(event);
  }
  if (!m_exposed.isEmpty()) {
    CRect exposed = m_exposed;
    m_exposed = CRect();
    Show(exposed);
  }
  X11_HOST_VIEW view;
  if (X11FindHostView(m_handle, view) && view.closeRequested) closeAsked = true;
  return closeAsked;
}

CX11Window::~CX11Window() {
  {
    // A modal loop on another thread that is servicing this window lets
    // go of it first; pins this thread holds itself are not waited for.
    std::unique_lock<std::mutex> lock(OpenWindowsLock());
    const std::thread::id self = std::this_thread::get_id();
    std::vector<OPEN_WINDOW>& open = OpenWindows();
    WindowReleased().wait(lock, [&] {
      for (const OPEN_WINDOW& w : open)
        if (w.window == this)
          return std::all_of(w.pinnedBy.begin(), w.pinnedBy.end(), [&](std::thread::id t) { return t == self; });
      return true;
    });
    for (size_t i = 0; i < open.size(); ++i) {
      if (open[i].window == this) {
        open.erase(open.begin() + static_cast<long>(i));
        break;
      }
    }
  }
  {
    CX11ErrorTrap trap(m_display);
    if (m_image) {
      m_image->data = nullptr;  // the frame's image, not ours to free
      XDestroyImage(m_image);
    }
    if (m_gc) XFreeGC(m_display, m_gc);
    if (m_surface) cairo_surface_destroy(m_surface);
    if (m_display && m_window && !m_destroyed) XDestroyWindow(m_display, m_window);
  }
  X11CloseDisplay(m_display);
  X11SetHostViewWindow(m_handle, 0);
}

int CX11Window::GetConnectionNumber() const { return m_display ? ConnectionNumber(m_display) : -1; }

void CX11Window::ProcessEvents() {
  if (!m_display) return;
  CX11ErrorTrap trap(m_display);
  while (XPending(m_display)) {
    XEvent event;
    XNextEvent(m_display, &event);
    _Dispatch(event);
  }
  if (!m_exposed.isEmpty()) {
    CRect exposed = m_exposed;
    m_exposed = CRect();
    Show(exposed);
  }
}

void CX11Window::Show(const CRect& rect) {
  if (!rect.isEmpty()) Show(std::vector<CRect>(1, rect));
}

void CX11Window::Show(const std::vector<CRect>& rects) {
  if (!m_surface || m_destroyed || rects.empty()) return;
  CX11ErrorTrap trap(m_display);
  if (m_image && m_gc) {
    cairo_surface_flush(m_frame->getSurface());
    for (const CRect& rect : rects) {
      CRect r = rect;
      r.bound(m_frame->getViewSize());
      if (r.isEmpty()) continue;
      const int x = static_cast<int>(std::floor(r.left)), y = static_cast<int>(std::floor(r.top));
      const int w = static_cast<int>(std::ceil(r.right)) - x, h = static_cast<int>(std::ceil(r.bottom)) - y;
      if (w <= 0 || h <= 0) continue;
      XPutImage(m_display, m_window, m_gc, m_image, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
    XFlush(m_display);
    return;
  }
  cairo_t* cr = cairo_create(m_surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, m_frame->getSurface(), 0, 0);
  for (const CRect& rect : rects) {
    if (rect.isEmpty()) continue;
    cairo_rectangle(cr, std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right) - std::floor(rect.left),
                    std::ceil(rect.bottom) - std::floor(rect.top));
  }
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(m_surface);
  XFlush(m_display);
}

CPoint CX11Window::ToScreen(const CPoint& where) const {
  if (!m_display) return where;
  CX11ErrorTrap trap(m_display);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), static_cast<int>(where.h),
                        static_cast<int>(where.v), &x, &y, &child);
  return CPoint(x, y);
}

bool CX11Window::HandleModalEvent(XEvent& event) {
  if (event.xany.window != m_window) return false;
  if (event.type == DestroyNotify) {
    _Destroyed(event);
    return true;
  }
  if (event.type == ClientMessage && m_deleteAtom &&
      static_cast<unsigned long>(event.xclient.data.l[0]) == m_deleteAtom) {
    X11SetHostViewCloseRequested(m_handle, true);
    return true;
  }
  if (event.type == Expose) {
    m_exposed.unite(CRect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                          event.xexpose.y + event.xexpose.height));
    if (event.xexpose.count == 0) {
      Show(m_exposed);
      m_exposed = CRect();
    }
  }
  return true;
}

void CX11Window::_Destroyed(XEvent& event) {
  if (event.xdestroywindow.window != m_window) return;
  // Gone under us (another client destroyed it): as good as a close.
  m_destroyed = true;
  X11SetHostViewCloseRequested(m_handle, true);
}

void CX11Window::_Dispatch(XEvent& event) {
  if (event.xany.window != m_window) return;
  switch (event.type) {
    case Expose:
      m_exposed.unite(CRect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                            event.xexpose.y + event.xexpose.height));
      break;
    case ButtonPress: {
      const XButtonEvent& b = event.xbutton;
      CPoint where(b.x, b.y);
      float distance = X11WheelDistance(b.button);
      long word = X11ButtonWord(b.state, b.button);
      if (distance != 0.f) {
        m_frame->onWheel(where, distance, word);
        break;
      }
      if (b.button < Button1 || b.button > Button3) break;
      // Keys follow the click into a host's window.
      XSetInputFocus(m_display, m_window, RevertToParent, b.time);
      if (m_clicks.Press(b.button, b.time, b.x, b.y)) word |= kDoubleClick;
      m_frame->onMouseDown(where, word);
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      if (b.button < Button1 || b.button > Button3) break;
      CPoint where(b.x, b.y);
      m_frame->onMouseUp(where, X11ButtonWord(b.state, b.button));
      break;
    }
    case MotionNotify: {
      // Only the latest position of a run of moves matters; the run ends at
      // the first other event (a press or release), so a move never comes
      // out of order with the buttons.
      XEvent next;
      while (XEventsQueued(m_display, QueuedAfterReading) > 0) {
        XPeekEvent(m_display, &next);
        if (next.type != MotionNotify || next.xany.window != m_window ||
            next.xmotion.state != event.xmotion.state)
          break;
        XNextEvent(m_display, &event);
      }
      CPoint where(event.xmotion.x, event.xmotion.y);
      m_frame->onMouseMoved(where, X11ButtonWord(event.xmotion.state, 0));
      break;
    }
    case KeyPress:
    case KeyRelease: {
      KeySym sym = XLookupKeysym(&event.xkey, (event.xkey.state & ShiftMask) ? 1 : 0);
      VstKeyCode key;
      if (!X11TranslateKey(sym, event.xkey.state, key)) break;
      if (event.type == KeyPress)
        m_frame->onKeyDown(key);
      else
        m_frame->onKeyUp(key);
      break;
    }
    case ClientMessage:
      if (m_deleteAtom && static_cast<unsigned long>(event.xclient.data.l[0]) == m_deleteAtom)
        X11SetHostViewCloseRequested(m_handle, true);
      break;
    case DestroyNotify:
      _Destroyed(event);
      break;
    default:
      break;
  }
}
