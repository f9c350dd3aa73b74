#include "platform/x11/X11Dialog.h"

#include "platform/Utf8.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <strings.h>

#include "platform/vstgui/DrawContext.h"
#include "platform/vstgui/Font.h"
#include "platform/x11/X11Events.h"
#include "platform/x11/X11Window.h"

const char* const X11_DIALOG_TITLE_OPEN = "Morlavine - Open";
const char* const X11_DIALOG_TITLE_SAVE = "Morlavine - Save";
const char* const X11_DIALOG_TITLE_AUTHOR = "Morlavine - Default author";
const char* const X11_DIALOG_TITLE_MESSAGE = "Morlavine - Message";
const char* const X11_DIALOG_TITLE_CONFIRM = "Morlavine - Replace";

namespace {

const CColor PANEL(42, 45, 50, 255);
const CColor EDGE(90, 95, 102, 255);
const CColor TEXT(200, 204, 210, 255);
const CColor FIELD(24, 26, 30, 255);
const CColor ACCENT(0, 120, 190, 255);
const CCoord ROW = 16;
const int POLL_MS = 40;
// The longest text a paste adds (a longer one adds nothing: a path cut to
// this length would name another file).
const long PASTE_MAX_BYTES = 65536;
// A paste arriving in pieces whose owner has sent nothing for this long
// (server milliseconds) no longer holds up a new Ctrl+V.
const Time INCR_QUIET_MS = 3000;

enum DIALOG_FORM { FORM_TEXT, FORM_FILE, FORM_MESSAGE, FORM_CONFIRM };

std::string FolderPart(const std::string& text) {
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string("./") : text.substr(0, slash + 1);
}

// The part after the last "/" (the whole text without one).
std::string NamePart(const std::string& text) {
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// A relative path read from folder (absolute, ending in "/"): "." and ".."
// steps and doubled separators taken out, so the result names the entry
// the listing shows (and a folder under another by its own name, not by
// a way back out of it). A path ending in "." or ".." names a folder and
// keeps its trailing "/".
// A folder that is not absolute gives no path (empty): it is never read
// as one from the root.
std::string JoinPath(const std::string& folder, const std::string& relative) {
  if (folder.empty() || folder[0] != '/') return std::string();
  std::vector<std::string> parts;
  size_t at = 1;
  while (at < folder.size()) {
    size_t end = folder.find('/', at);
    if (end == std::string::npos) end = folder.size();
    if (end > at) parts.push_back(folder.substr(at, end - at));
    at = end + 1;
  }
  bool endsInFolder = true;
  at = 0;
  while (at <= relative.size()) {
    size_t end = relative.find('/', at);
    const bool last = end == std::string::npos;
    if (last) end = relative.size();
    const std::string part = relative.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      endsInFolder = true;
    } else if (part == "." || part.empty()) {
      endsInFolder = true;
    } else {
      parts.push_back(part);
      endsInFolder = !last;
    }
    at = end + 1;
  }
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  if (endsInFolder || path.empty()) path += "/";
  return path;
}

// The folder a dialog starts in, absolute: a relative one is read from the
// working folder. Empty when that cannot be read (removed, or a folder the
// process may not read the path of): a relative folder is never taken as
// one from the root.
std::string AbsoluteFolder(const std::string& folder) {
  if (!folder.empty() && folder[0] == '/') return folder;
  char cwd[4096];
  if (!getcwd(cwd, sizeof(cwd)) || cwd[0] != '/') return std::string();
  std::string base = cwd;
  if (base.back() != '/') base += '/';
  return JoinPath(base, folder);
}

// Letters of the extension compared without regard to case.
bool HasExtension(const std::string& name, const char* type) {
  if (!type || !*type) return true;
  std::string ext = std::string(".") + type;
  return name.size() > ext.size() &&
         strcasecmp(name.c_str() + name.size() - ext.size(), ext.c_str()) == 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A key's character when the input method gave none: Unicode keysyms
// (0x1000000 + code point) and Latin-1 keysyms, as UTF-8.
int KeysymToUtf8(KeySym sym, char* out) {
  unsigned long cp = 0;
  if (sym >= 0x20 && sym <= 0x7e) cp = sym;
  else if (sym >= 0xa0 && sym <= 0xff) cp = sym;
  else if (sym >= 0x1000100 && sym <= 0x110ffff) cp = sym - 0x1000000;
  else return 0;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Text as typed or pasted: control characters (line breaks of a paste)
// left out.
void AppendTyped(std::string& text, const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 || c == 0x7f) continue;
    text += static_cast<char>(c);
  }
}

// The longest end of text (whole UTF-8 characters) that is at most width
// wide; with keepOne, at least its last character. Found by halving, so a
// path of thousands of bytes costs a few measurements, not one per byte;
// only its last TAIL_MAX_BYTES are looked at (far more than any field's
// width shows), so a pasted text of 64 KiB is not measured whole.
const size_t TAIL_MAX_BYTES = 4096;

std::string TailThatFits(CDrawContext& c, const std::string& text, CCoord width, bool keepOne) {
  std::vector<size_t> starts;
  for (size_t i = text.size() > TAIL_MAX_BYTES ? text.size() - TAIL_MAX_BYTES : 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.empty()) return std::string();
  // The first start whose tail fits; starts.size() when none does.
  size_t low = 0, high = starts.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (c.getStringWidth(text.c_str() + starts[mid]) <= width)
      high = mid;
    else
      low = mid + 1;
  }
  if (low == starts.size()) return keepOne ? text.substr(starts.back()) : std::string();
  return text.substr(starts[low]);
}

// Widths of a text's characters (whole UTF-8 sequences), each different
// character measured once: a text of many kilobytes (a pasted path in a
// message) is laid out in time proportional to its length. (Measured
// whole, each line of it cost a measurement of all the text after it, and
// such a message took seconds to show.) The drawing text's advances add up
// glyph by glyph, so a line's sum is its measured width.
class CCharWidths {
 public:
  explicit CCharWidths(CDrawContext& c) : m_c(c) {}
  // The width of the character at text[at]; length receives its bytes.
  CCoord Next(const std::string& text, size_t at, size_t& length) {
    length = 1;
    while (at + length < text.size() && length < 4 && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
      ++length;
    const std::string character = text.substr(at, length);
    auto found = m_widths.find(character);
    if (found != m_widths.end()) return found->second;
    const CCoord width = m_c.getStringWidth(character.c_str());
    m_widths.emplace(character, width);
    return width;
  }

 private:
  CDrawContext& m_c;
  std::unordered_map<std::string, CCoord> m_widths;
};

// The lines a message takes in width (words kept whole where they fit, a
// word longer than a line broken between characters, at least one on each
// line).
std::vector<std::string> WrapLines(CDrawContext& c, const std::string& text, CCoord width) {
  CCharWidths widths(c);
  size_t spaceBytes = 0;
  const CCoord space = widths.Next(" ", 0, spaceBytes);
  std::vector<std::string> lines;
  std::string line;
  CCoord lineWidth = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    CCoord wordWidth = 0;
    for (size_t i = at, n = 0; i < end; i += n) wordWidth += widths.Next(text, i, n);
    if (!line.empty() && lineWidth + space + wordWidth > width) {
      lines.push_back(line);
      line.clear();
      lineWidth = 0;
    } else if (!line.empty()) {
      line += ' ';
      lineWidth += space;
    }
    for (size_t i = at, n = 0; i < end; i += n) {
      const CCoord w = widths.Next(text, i, n);
      if (!line.empty() && lineWidth + w > width) {
        lines.push_back(line);
        line.clear();
        lineWidth = 0;
      }
      line.append(text, i, n);
      lineWidth += w;
    }
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Lines for a room of the given rows: all of them when they fit, else the
// first, a line of dots and the last ones (where a message or path ends,
// and says what it is about).
void KeepEnds(std::vector<std::string>& lines, size_t rows) {
  rows = std::max<size_t>(rows, 1);
  if (lines.size() <= rows) return;
  std::vector<std::string> kept(1, lines.front());
  if (rows > 1) kept.push_back("...");
  if (rows > 2) kept.insert(kept.end(), lines.end() - static_cast<long>(rows - 2), lines.end());
  lines.swap(kept);
}

// The message form: the text's lines above one button. A text longer than
// the usual box takes a wider one, then as many lines as it needs, up to
// the screen's size: a box never reaches past the screen (its button would
// be out of reach), and a text longer than it keeps its first line and its
// end.
const int MESSAGE_WIDTH = 380;
const int MESSAGE_WIDE = 640;
const int MESSAGE_HEIGHT = 140;
const CCoord MESSAGE_TOP = 8;
const CCoord MESSAGE_BELOW = 36;  // the button row
// Where a dialog opens, and what of the screen a message box leaves free
// (a window manager's frame and panels).
const int DIALOG_X = 100;
const int DIALOG_Y = 100;
const int SCREEN_MARGIN = 48;

struct MESSAGE_LAYOUT {
  int width, height;
  CCoord top;  // of the first line
  std::vector<std::string> lines;
};

MESSAGE_LAYOUT LayOutMessage(const std::string& text, CCoord top, int screenWidth, int screenHeight) {
  COffscreenContext c(1, 1);
  CFontDesc font("Arial", 12);
  c.setFont(&font);
  const int widest = std::max(MESSAGE_WIDTH / 2, screenWidth - SCREEN_MARGIN);
  const int tallest = std::max(MESSAGE_HEIGHT, screenHeight - SCREEN_MARGIN);
  MESSAGE_LAYOUT layout{std::min(MESSAGE_WIDTH, widest), MESSAGE_HEIGHT, top, {}};
  const CCoord room = MESSAGE_HEIGHT - MESSAGE_BELOW - top;
  layout.lines = WrapLines(c, text, layout.width - 20);
  if (static_cast<CCoord>(layout.lines.size()) * ROW > room && layout.width < std::min(MESSAGE_WIDE, widest)) {
    layout.width = std::min(MESSAGE_WIDE, widest);
    layout.lines = WrapLines(c, text, layout.width - 20);
  }
  KeepEnds(layout.lines, static_cast<size_t>((tallest - MESSAGE_BELOW - top) / ROW));
  const CCoord needed = top + static_cast<CCoord>(layout.lines.size()) * ROW + MESSAGE_BELOW;
  if (needed > layout.height) layout.height = static_cast<int>(needed);
  return layout;
}

// The file dialogs' and the text entry's sizes.
const int FILE_WIDTH = 520;
const int FILE_HEIGHT = 360;
const int TEXT_WIDTH = 380;
const int TEXT_HEIGHT = 120;

// Why an answer or a paste was not taken: its lines (broken as a message's
// are) across the dialog, just above the button row. A file dialog's list
// gives up rows for it, keeping a few of its own; a text entry has the rows
// between its field and the buttons. A note longer than that room keeps
// its first line and its end, a line of dots between them.
const CCoord NOTE_ABOVE_BUTTONS = 36;
const CCoord LIST_TOP = 56;
const CCoord LIST_MIN_ROWS = 3;
const CCoord FIELD_BOTTOM = 48;

struct NOTE_LAYOUT {
  CRect area;  // empty without a note
  std::vector<std::string> lines;
};

NOTE_LAYOUT LayOutNote(const std::string& note, int width, int height, bool files) {
  NOTE_LAYOUT layout{CRect(10, height - NOTE_ABOVE_BUTTONS, width - 10, height - NOTE_ABOVE_BUTTONS), {}};
  if (note.empty()) return layout;
  COffscreenContext c(1, 1);
  CFontDesc font("Arial", 12);
  c.setFont(&font);
  layout.lines = WrapLines(c, note, layout.area.width());
  const CCoord top = files ? LIST_TOP + LIST_MIN_ROWS * ROW + 8 : FIELD_BOTTOM + 4;
  KeepEnds(layout.lines, static_cast<size_t>(std::max<CCoord>(1, (layout.area.bottom - top) / ROW)));
  layout.area.top = layout.area.bottom - static_cast<CCoord>(layout.lines.size()) * ROW;
  return layout;
}

// The file dialog's question before a save replaces a file: its lines from
// below the field down to the button row. A path too long for that room
// keeps its start and its end (with the question), so the question always
// shows.
const CCoord QUESTION_TOP = 64;

NOTE_LAYOUT LayOutQuestion(const std::string& path, int width, int height) {
  NOTE_LAYOUT layout{CRect(10, QUESTION_TOP, width - 10, QUESTION_TOP), {}};
  COffscreenContext c(1, 1);
  CFontDesc font("Arial", 12);
  c.setFont(&font);
  layout.lines = WrapLines(c, "\"" + path + "\" already exists. Replace it?", layout.area.width());
  KeepEnds(layout.lines, static_cast<size_t>(std::max<CCoord>(1, (height - MESSAGE_BELOW - QUESTION_TOP) / ROW)));
  layout.area.bottom = layout.area.top + static_cast<CCoord>(layout.lines.size()) * ROW;
  return layout;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only folders and regular files are listed: a FIFO or a device cannot be
// opened as a preset or sample (it would block or never end).
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Drops the last character (a whole UTF-8 sequence).
void EraseLast(std::string& text) {
  if (text.empty()) return;
  size_t n = text.size() - 1;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.erase(n);
}

class CDialog {
 public:
  CDialog(const char* title, const char* prompt, DIALOG_FORM form, bool save, const char* type, std::string text)
      : m_title(title), m_prompt(prompt ? prompt : ""), m_form(form), m_files(form == FORM_FILE), m_save(save),
        m_type(type ? type : ""), m_text(std::move(text)) {
    m_width = m_files ? FILE_WIDTH : TEXT_WIDTH;
    m_height = m_files ? FILE_HEIGHT : form == FORM_TEXT ? TEXT_HEIGHT : MESSAGE_HEIGHT;
    if (m_files) {
      m_base = AbsoluteFolder(!m_text.empty() && m_text[0] == '/' ? FolderPart(m_text) : std::string());
      _Relist();
    }
  }

  // True on accept.
  bool Run() {
    Display* d = X11OpenDisplay();
    if (!d) return false;
    m_display = d;
    m_screenWidth = DisplayWidth(d, DefaultScreen(d));
    m_screenHeight = DisplayHeight(d, DefaultScreen(d));
    if (m_form == FORM_MESSAGE || m_form == FORM_CONFIRM) {
      // Laid out once, for this screen.
      MESSAGE_LAYOUT layout = LayOutMessage(m_prompt, MESSAGE_TOP, m_screenWidth, m_screenHeight);
      m_width = layout.width;
      m_height = layout.height;
      m_message.swap(layout.lines);
    }
    int result = _Run(d);
    X11CloseDisplay(d);
    return result == 1;
  }

 private:
  // The dialog's window and its event loop on d: 1 on accept, 0 otherwise.
  int _Run(Display* d) {
    CX11ErrorTrap trap(d);
    XSetWindowAttributes a;
    a.event_mask =
        ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
    // Where the whole window is on the screen.
    const int x = std::max(0, std::min(DIALOG_X, m_screenWidth - m_width));
    const int y = std::max(0, std::min(DIALOG_Y, m_screenHeight - m_height));
    Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, m_width, m_height, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWEventMask, &a);
    m_window = w;
    XStoreName(d, w, m_title);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &del, 1);
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
      hints->flags = PMinSize | PMaxSize;
      hints->min_width = hints->max_width = m_width;
      hints->min_height = hints->max_height = m_height;
      XSetWMNormalHints(d, w, hints);
      XFree(hints);
    }
    // Text arrives through an input method as UTF-8 (any script the
    // keyboard sends, composed characters included).
    m_im = XOpenIM(d, nullptr, nullptr, nullptr);
    if (m_im) {
      m_ic = XCreateIC(m_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w, XNFocusWindow, w,
                       nullptr);
    }
    if (m_ic) {
      long filterMask = 0;
      if (!XGetICValues(m_ic, XNFilterEvents, &filterMask, nullptr))
        XSelectInput(d, w, a.event_mask | filterMask);
      XSetICFocus(m_ic);
    }
    m_clipboard = XInternAtom(d, "CLIPBOARD", False);
    m_utf8 = XInternAtom(d, "UTF8_STRING", False);
    m_pasteProperty = XInternAtom(d, "MORLAVINE_PASTE", False);
    m_incr = XInternAtom(d, "INCR", False);
    m_surface = cairo_xlib_surface_create(d, w, DefaultVisual(d, DefaultScreen(d)), m_width, m_height);
    XMapRaised(d, w);
    int result = -1;
    while (result < 0) {
      // The editor's windows stay painted, and a signal or a close of the
      // editor's window cancels at once.
      if (X11ServiceWindowsDuringModal()) {
        result = 0;
        break;
      }
      if (!X11WaitForEvent(d, POLL_MS)) continue;
      XEvent e;
      XNextEvent(d, &e);
      if (XFilterEvent(&e, None)) continue;
      switch (e.type) {
        case MapNotify:
          XSetInputFocus(d, w, RevertToParent, CurrentTime);
          break;
        case Expose:
          if (e.xexpose.count == 0) _Paint();
          break;
        case ClientMessage:
          if (static_cast<Atom>(e.xclient.data.l[0]) == del) result = 0;
          break;
        case SelectionNotify:
          _Pasted(e.xselection);
          _Paint();
          break;
        case PropertyNotify:
          if (e.xproperty.window == w) {
            _PastePiece(e.xproperty);
            if (!m_incoming) _Paint();
          }
          break;
        case KeyPress:
          result = _Key(e.xkey);
          _Paint();
          break;
        case ButtonPress:
          result = _Click(e.xbutton);
          _Paint();
          break;
        default:
          break;
      }
    }
    cairo_surface_destroy(m_surface);
    if (m_ic) XDestroyIC(m_ic);
    if (m_im) XCloseIM(m_im);
    XDestroyWindow(d, w);
    return result;
  }

 public:

  const std::string& Text() const { return m_text; }

 private:
  bool _HasField() const { return m_form == FORM_TEXT || m_form == FORM_FILE; }
  bool _Asking() const { return m_form == FORM_CONFIRM || m_confirming; }
  CRect _FieldRect() const { return CRect(10, 28, m_width - 10, 48); }
  // The list ends above the note while one shows.
  CRect _ListRect() const {
    const CCoord bottom = m_noteLayout.lines.empty() ? m_height - 40 : m_noteLayout.area.top - 4;
    return CRect(10, LIST_TOP, m_width - 10, bottom);
  }
  void _SetNote(const std::string& note) {
    if (note == m_note) return;
    m_note = note;
    m_noteLayout = LayOutNote(m_note, m_width, m_height, m_files);
    // The rows the list shows may have changed: the selection stays in view.
    const long rows = std::max<long>(1, _VisibleRows());
    if (m_selected >= 0 && m_selected >= m_first + rows) m_first = m_selected - rows + 1;
  }
  CRect _OkRect() const { return CRect(m_width - 180, m_height - 30, m_width - 100, m_height - 10); }
  CRect _CancelRect() const { return CRect(m_width - 90, m_height - 30, m_width - 10, m_height - 10); }
  long _VisibleRows() const { return static_cast<long>((_ListRect().height() - 4) / ROW); }

  // The path the field names: a text without a leading "/" (a bare name,
  // or a path like "sub/name") lies in the folder listed when it was
  // typed, not in the program's working folder.
  // Empty when the text is relative and no folder is known to read it
  // from (the working folder could not be read).
  std::string _Resolved() const {
    if (m_text.empty()) return m_base;
    if (m_text[0] == '/') return m_text;
    if (m_base.empty()) return std::string();
    return JoinPath(m_base, m_text);
  }

  void _Relist() {
    const std::string resolved = _Resolved();
    m_entries = resolved.empty() ? std::vector<std::string>()
                                 : X11ListFolder(resolved, m_type.empty() ? nullptr : m_type.c_str());
    m_listedFolder = FolderPart(resolved);
    // A whole path shown in the field makes its folder the one later
    // relative text is read from.
    if (!m_text.empty() && m_text[0] == '/') m_base = m_listedFolder;
    m_first = 0;
    m_selected = -1;
    m_lastClickRow = -1;
  }

  // -1 go on, 0 cancel, 1 accept.
  int _Accept() {
    if (m_form == FORM_MESSAGE || m_form == FORM_CONFIRM) return 1;
    if (m_confirming) return 1;  // the replace was confirmed
    // An empty text is a valid answer of a text entry (an empty author
    // name), never a file.
    if (m_text.empty()) return m_files ? -1 : 1;
    if (m_files) {
      const std::string resolved = _Resolved();
      if (resolved.empty()) {
        _SetNote("The working folder cannot be read: type a whole path, from \"/\".");
        return -1;
      }
      m_text = resolved;
      if (IsFolder(m_text)) {
        if (m_text.back() != '/') m_text += '/';
        _Relist();
        return -1;
      }
      // A text ending in "/" names a folder, never a file in it.
      if (m_text.back() == '/') {
        _SetNote("No folder \"" + m_text + "\".");
        return -1;
      }
      if (m_save && !m_type.empty() && !HasExtension(m_text, m_type.c_str())) m_text += "." + m_type;
      if (m_save && Exists(m_text)) {
        m_confirming = true;
        m_question = LayOutQuestion(m_text, m_width, m_height);
        return -1;
      }
    }
    return 1;
  }

  // Escape or Cancel: a replace question goes back to the name.
  int _Cancel() {
    if (m_confirming) {
      m_confirming = false;
      return -1;
    }
    return 0;
  }

  int _Key(XKeyEvent& key) {
    char buffer[64] = {0};
    KeySym sym = 0;
    int n = 0;
    if (m_ic) {
      Status status = 0;
      n = Xutf8LookupString(m_ic, &key, buffer, sizeof(buffer) - 1, &sym, &status);
      if (status != XLookupChars && status != XLookupBoth) n = 0;
      if (status != XLookupKeySym && status != XLookupBoth) sym = NoSymbol;
    } else {
      XLookupString(&key, nullptr, 0, &sym, nullptr);
    }
    // Text that is not UTF-8 (an input method in a locale of single-byte
    // characters gives Latin-1): the key's own character instead, else the
    // bytes read as Latin-1.
    if (n > 0 && Platform::ToValidUtf8(buffer, static_cast<size_t>(n)) != std::string(buffer, static_cast<size_t>(n))) {
      int converted = sym != NoSymbol ? KeysymToUtf8(sym, buffer) : 0;
      if (converted == 0) {
        const std::string latin1(buffer, static_cast<size_t>(n));
        char utf8[sizeof(buffer)] = {0};
        for (unsigned char c : latin1) {
          if (converted + 2 >= static_cast<int>(sizeof(utf8))) break;
          converted += KeysymToUtf8(c, utf8 + converted);
        }
        std::memcpy(buffer, utf8, sizeof(buffer));
      }
      n = converted;
    }
    // No text from an input method: the key's own character.
    if (n == 0 && sym != NoSymbol) n = KeysymToUtf8(sym, buffer);
    switch (sym) {
      case XK_Return:
      case XK_KP_Enter:
      case XK_Linefeed:
        return _Accept();
      case XK_Escape:
        return _Cancel();
      case XK_BackSpace:
        if (_HasField() && !_Asking()) {
          if (m_allSelected)
            m_text.clear();
          else
            EraseLast(m_text);
          m_allSelected = false;
        }
        break;
      default:
        if (!_HasField() || _Asking()) return -1;
        if ((key.state & ControlMask) && (sym == XK_a || sym == XK_A)) {
          // Select all: the next typing, paste or BackSpace replaces it.
          m_allSelected = !m_text.empty();
          return -1;
        }
        if ((key.state & ControlMask) && (sym == XK_v || sym == XK_V)) {
          // Paste: ask the clipboard's owner for its text. A paste still
          // arriving in pieces is waited for, unless its owner has sent
          // nothing for a while.
          if (m_incoming && key.time - m_incomingTime < INCR_QUIET_MS) return -1;
          m_incoming = false;
          XConvertSelection(m_display, m_clipboard, m_utf8, m_pasteProperty, m_window, key.time);
          return -1;
        }
        if (key.state & ControlMask) return -1;
        if (n > 0) {
          if (m_allSelected) m_text.clear();
          m_allSelected = false;
          AppendTyped(m_text, buffer, static_cast<size_t>(n));
        }
        break;
    }
    if (_HasField() && !_Asking()) _SetNote(std::string());
    if (m_files && FolderPart(_Resolved()) != m_listedFolder) _Relist();
    return -1;
  }

  // The clipboard's answer: the text whole in the property, or (a text
  // larger than the owner sends at once) the INCR type, after which the text
  // comes in pieces, each put in the property for us to take and delete,
  // and an empty piece ends it. Either way a text longer than
  // PASTE_MAX_BYTES adds nothing and says so; the pieces of one are still
  // taken, so that its owner is not left waiting.
  void _Pasted(const XSelectionEvent& event) {
    if (event.property == None || !_HasField() || _Asking()) return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_window, event.property, 0, PASTE_MAX_BYTES / 4, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
      return;
    if (type == m_incr) {
      // Deleting the property (done by the read) asks for the first piece.
      m_incoming = true;
      m_incomingTime = event.time;
      m_incomingText.clear();
      m_incomingTooLong = false;
      if (data) XFree(data);
      return;
    }
    if (!data) return;
    if (after > 0) {
      XDeleteProperty(m_display, m_window, event.property);
      _RefusePaste();
    } else if (format == 8) {
      _TakePaste(reinterpret_cast<const char*>(data), count);
    }
    XFree(data);
  }

  // A piece of a paste arriving in pieces (a new value of the property).
  void _PastePiece(const XPropertyEvent& event) {
    if (!m_incoming || event.atom != m_pasteProperty || event.state != PropertyNewValue) return;
    m_incomingTime = event.time;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // At most one byte past the limit is read: a piece that long already
    // refuses the paste, and the rest of it goes with the deletion.
    const long room = m_incomingTooLong ? 0 : (PASTE_MAX_BYTES - static_cast<long>(m_incomingText.size())) / 4 + 1;
    if (XGetWindowProperty(m_display, m_window, event.atom, 0, room, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success)
      return;
    const size_t bytes = format == 8 ? count : 0;
    if (bytes == 0 && after == 0) {
      // The empty piece: the paste is whole.
      m_incoming = false;
      if (m_incomingTooLong)
        _RefusePaste();
      else
        _TakePaste(m_incomingText.data(), m_incomingText.size());
      m_incomingText.clear();
    } else if (!m_incomingTooLong) {
      if (after > 0 || m_incomingText.size() + bytes > static_cast<size_t>(PASTE_MAX_BYTES)) {
        m_incomingTooLong = true;
        m_incomingText.clear();
      } else {
        m_incomingText.append(reinterpret_cast<const char*>(data), bytes);
      }
    }
    if (after > 0) XDeleteProperty(m_display, m_window, event.atom);
    if (data) XFree(data);
  }

  void _RefusePaste() {
    _SetNote("The pasted text is longer than " + std::to_string(PASTE_MAX_BYTES) + " bytes: nothing was pasted.");
  }

  void _TakePaste(const char* data, size_t n) {
    if (!_HasField() || _Asking()) return;
    if (m_allSelected) m_text.clear();
    m_allSelected = false;
    AppendTyped(m_text, data, n);
    _SetNote(std::string());
    if (m_files && FolderPart(_Resolved()) != m_listedFolder) _Relist();
  }

  int _Click(XButtonEvent& b) {
    CPoint p(b.x, b.y);
    bool isDouble = m_clicks.Press(b.button, b.time, b.x, b.y);
    if (b.button == Button4 || b.button == Button5) {
      long last = std::max<long>(0, static_cast<long>(m_entries.size()) - _VisibleRows());
      m_first = std::min(last, std::max<long>(0, m_first + (b.button == Button4 ? -3 : 3)));
      return -1;
    }
    if (b.button != Button1) return -1;
    m_allSelected = false;
    if (_OkRect().pointInside(p)) return _Accept();
    if (_CancelRect().pointInside(p)) return _Cancel();
    if (m_files && !_Asking() && _ListRect().pointInside(p)) {
      long row = m_first + static_cast<long>((p.v - _ListRect().top - 2) / ROW);
      // A double click counts only when both clicks hit the same entry of
      // the same listing: a click that opened a folder does not pair with
      // the next one in the folder opened.
      const bool sameEntry = isDouble && row == m_lastClickRow;
      m_lastClickRow = row;
      if (row < 0 || row >= static_cast<long>(m_entries.size())) return -1;
      const std::string& entry = m_entries[static_cast<size_t>(row)];
      std::string folder = m_listedFolder;
      // A name typed for a save goes along into the folder opened: it is
      // saved where the dialog lists.
      const std::string name = m_save ? NamePart(_Resolved()) : std::string();
      if (entry == "../") {
        std::string trimmed = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
        size_t slash = trimmed.rfind('/');
        m_text = (slash == std::string::npos ? std::string("/") : trimmed.substr(0, slash + 1)) + name;
        _Relist();
      } else if (entry.back() == '/') {
        m_text = folder + entry + name;
        _Relist();
      } else {
        m_text = folder + entry;
        m_selected = row;
        if (sameEntry) return _Accept();
      }
    }
    return -1;
  }

  void _Paint() {
    COffscreenContext c(m_width, m_height, PANEL);
    CFontDesc font("Arial", 12);
    c.setFont(&font);
    c.setDrawMode(kAntialias);
    c.setFontColor(TEXT);
    if (_Asking() || m_form == FORM_MESSAGE) {
      // The question or message, as laid out, above the buttons.
      const std::vector<std::string>& lines = m_confirming ? m_question.lines : m_message;
      CCoord y = m_confirming ? m_question.area.top : MESSAGE_TOP;
      for (const std::string& line : lines) {
        c.drawString(line.c_str(), CRect(10, y, m_width - 10, y + ROW), false, kLeftText);
        y += ROW;
      }
    }
    if (_HasField() && !m_confirming) {
      // Why the answer or paste was not taken, its lines above the buttons.
      CCoord y = m_noteLayout.area.top;
      for (const std::string& line : m_noteLayout.lines) {
        c.drawString(line.c_str(), CRect(m_noteLayout.area.left, y, m_noteLayout.area.right, y + ROW), false,
                     kLeftText);
        y += ROW;
      }
    }
    if (_HasField() && !m_confirming) {
      c.drawString(m_prompt.c_str(), CRect(10, 4, m_width - 10, 24), false, kLeftText);
      c.setFillColor(FIELD);
      c.setFrameColor(ACCENT);
      c.drawRect(_FieldRect(), kDrawFilledAndStroked);
      CRect field = _FieldRect();
      field.inset(4, 0);
      // The end of a long text stays visible, with the caret after it.
      const std::string shown = TailThatFits(c, m_text, field.width() - 8, false);
      if (m_allSelected) {
        // The selected text on the accent colour.
        const CCoord top = field.top + 3, bottom = field.bottom - 3;
        c.setFillColor(ACCENT);
        c.fillRect(CRect(field.left, top, field.left + c.getStringWidth(shown.c_str()) + 1, bottom));
      }
      c.drawString(shown.c_str(), field, false, kLeftText);
      CCoord caret = field.left + c.getStringWidth(shown.c_str()) + 1;
      c.setFrameColor(TEXT);
      c.drawLine(CPoint(caret, field.top + 3), CPoint(caret, field.bottom - 3));
    }
    if (m_files && !m_confirming) {
      CRect list = _ListRect();
      c.setFillColor(FIELD);
      c.setFrameColor(EDGE);
      c.drawRect(list, kDrawFilledAndStroked);
      long rows = _VisibleRows();
      for (long i = 0; i < rows && m_first + i < static_cast<long>(m_entries.size()); ++i) {
        long index = m_first + i;
        CRect r(list.left + 2, list.top + 2 + i * ROW, list.right - 2, list.top + 2 + (i + 1) * ROW);
        if (index == m_selected) {
          c.setFillColor(ACCENT);
          c.fillRect(r);
        }
        r.left += 4;
        c.setFontColor(TEXT);
        c.drawString(m_entries[static_cast<size_t>(index)].c_str(), r, false, kLeftText);
      }
    }
    const char* labels[2] = {_Asking() ? "Replace" : "OK", "Cancel"};
    CRect buttons[2] = {_OkRect(), _CancelRect()};
    const int count = m_form == FORM_MESSAGE ? 1 : 2;
    if (count == 1) buttons[0] = _CancelRect();
    for (int k = 0; k < count; ++k) {
      c.setFillColor(k == 0 ? ACCENT : PANEL);
      c.setFrameColor(EDGE);
      c.drawRect(buttons[k], kDrawFilledAndStroked);
      c.setFontColor(CColor(255, 255, 255, 255));
      c.drawString(labels[k], buttons[k], false, kCenterText);
    }
    cairo_t* cr = cairo_create(m_surface);
    cairo_set_source_surface(cr, c.getSurface(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(m_surface);
    XFlush(m_display);
  }

  const char* m_title;
  std::string m_prompt;
  DIALOG_FORM m_form;
  bool m_files, m_save;
  std::string m_type;
  std::string m_text;
  int m_width, m_height;
  int m_screenWidth = 0, m_screenHeight = 0;
  // A message's lines, and the lines of the question before a save
  // replaces a file.
  std::vector<std::string> m_message;
  NOTE_LAYOUT m_question;
  Display* m_display = nullptr;
  Window m_window = 0;
  XIM m_im = nullptr;
  XIC m_ic = nullptr;
  Atom m_clipboard = 0, m_utf8 = 0, m_pasteProperty = 0, m_incr = 0;
  // A paste arriving in pieces: what came so far (nothing once it is too
  // long), and the server time of its last piece.
  bool m_incoming = false;
  bool m_incomingTooLong = false;
  std::string m_incomingText;
  Time m_incomingTime = 0;
  cairo_surface_t* m_surface = nullptr;
  std::vector<std::string> m_entries;
  std::string m_listedFolder;
  // The folder a relative field text is read from (absolute, ending in
  // "/"): the one listed when the field last held a whole path.
  std::string m_base;
  long m_first = 0;
  long m_selected = -1;
  long m_lastClickRow = -1;
  bool m_confirming = false;
  // Ctrl+A selected the whole field text.
  bool m_allSelected = false;
  // Why the last answer or paste was not taken (shown until the text
  // changes), and its lines.
  std::string m_note;
  NOTE_LAYOUT m_noteLayout;
  CX11ClickCounter m_clicks;
};

}  // namespace

std::vector<std::string> X11ListFolder(const std::string& text, const char* type) {
  std::string folder = FolderPart(text);
  std::vector<std::string> folders, files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.empty() || name[0] == '.') continue;
      const std::string path = folder + name;
      if (IsFolder(path))
        folders.push_back(name + "/");
      else if (HasExtension(name, type) && IsRegularFile(path))
        files.push_back(name);
    }
    closedir(dir);
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  std::vector<std::string> entries;
  if (folder != "/") entries.push_back("../");
  entries.insert(entries.end(), folders.begin(), folders.end());
  entries.insert(entries.end(), files.begin(), files.end());
  return entries;
}

bool X11RunTextDialog(const char* title, const char* prompt, std::string& text) {
  CDialog dialog(title, prompt, FORM_TEXT, false, nullptr, text);
  if (!dialog.Run()) return false;
  text = dialog.Text();
  return true;
}

bool X11RunFileDialog(bool save, const char* type, std::string& text) {
  std::string prompt = save ? "Save as:" : "Open:";
  if (type && *type) prompt += std::string(" (*.") + type + ")";
  CDialog dialog(save ? X11_DIALOG_TITLE_SAVE : X11_DIALOG_TITLE_OPEN, prompt.c_str(), FORM_FILE, save, type, text);
  if (!dialog.Run()) return false;
  text = dialog.Text();
  return true;
}

X11_MESSAGE_LAYOUT X11LayOutMessage(const std::string& text, int screenWidth, int screenHeight) {
  const MESSAGE_LAYOUT layout = LayOutMessage(text, MESSAGE_TOP, screenWidth, screenHeight);
  return X11_MESSAGE_LAYOUT{layout.width, layout.height,
                            static_cast<int>(MESSAGE_TOP + layout.lines.size() * ROW + MESSAGE_BELOW), layout.lines};
}

X11_NOTE_LAYOUT X11LayOutDialogNote(const std::string& note, bool files) {
  const NOTE_LAYOUT layout = LayOutNote(note, files ? FILE_WIDTH : TEXT_WIDTH, files ? FILE_HEIGHT : TEXT_HEIGHT, files);
  return X11_NOTE_LAYOUT{static_cast<int>(layout.area.left), static_cast<int>(layout.area.top),
                         static_cast<int>(layout.area.right), static_cast<int>(layout.area.bottom), layout.lines};
}

X11_NOTE_LAYOUT X11LayOutReplaceQuestion(const std::string& path) {
  const NOTE_LAYOUT layout = LayOutQuestion(path, FILE_WIDTH, FILE_HEIGHT);
  return X11_NOTE_LAYOUT{static_cast<int>(layout.area.left), static_cast<int>(layout.area.top),
                         static_cast<int>(layout.area.right), static_cast<int>(layout.area.bottom), layout.lines};
}

bool X11RunMessageDialog(const char* text) {
  CDialog dialog(X11_DIALOG_TITLE_MESSAGE, text, FORM_MESSAGE, false, nullptr, std::string());
  return dialog.Run();
}

bool X11RunReplaceDialog(const std::string& path) {
  const std::string question = "\"" + path + "\" already exists. Replace it?";
  CDialog dialog(X11_DIALOG_TITLE_CONFIRM, question.c_str(), FORM_CONFIRM, false, nullptr, std::string());
  return dialog.Run();
}
