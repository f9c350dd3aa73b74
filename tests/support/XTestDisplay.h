#pragma once
// A window test's own connection to the X server and its look through the
// window tree, for tests that watch the windows of a program they started.
//
// Xlib's default error handler ends the process, and the program under
// test opens and closes windows while the test reads them: a dialog gone
// between the listing of its parent's children and the read of its name is
// a BadWindow error, which would end the test without its TearDown.
// OpenTestDisplay installs, for the whole test process, a handler that
// counts the errors and lets the failed request's own result say so (the
// product's error traps hand it the errors of connections not theirs), so
// a window that vanished is skipped, not fatal.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <functional>
#include <string>

inline std::atomic<unsigned long>& TestXErrorCount() {
  static std::atomic<unsigned long> count{0};
  return count;
}

inline int CountTestXError(Display*, XErrorEvent*) {
  TestXErrorCount().fetch_add(1);
  return 0;
}

// A connection to the server DISPLAY names (null when none answers), with
// the counting handler in place.
inline Display* OpenTestDisplay() {
  XSetErrorHandler(CountTestXError);
  return XOpenDisplay(nullptr);
}

// The first window at or under `from` (depth first) whose name `match`
// accepts, read while the tree changes: windows that close meanwhile are
// passed over. 0 when there is none.
inline Window FindTestWindow(Display* display, Window from, const std::function<bool(Window, const std::string&)>& match) {
  char* name = nullptr;
  if (XFetchName(display, from, &name) && name) {
    const std::string text = name;
    XFree(name);
    if (match(from, text)) return from;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, from, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = FindTestWindow(display, children[i], match);
    if (children) XFree(children);
  }
  return found;
}

// The first window named exactly `title` that is on screen (mapped and
// viewable), or 0.
inline Window FindShownWindow(Display* display, const std::string& title) {
  return FindTestWindow(display, DefaultRootWindow(display), [display, &title](Window w, const std::string& name) {
    XWindowAttributes a;
    return name == title && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
  });
}
