#pragma once
// Small modal dialogs drawn by our own layer in a top-level X11 window of
// their own: a prompt line, a one-line text field, OK and Cancel; the file
// form adds the entries of the folder named by the field (folders first,
// files filtered by type, extensions compared without regard to case),
// where a click picks an entry and a double click on a file (both clicks on
// that same entry) accepts it. Return accepts, Escape or closing the window
// cancels. Text comes through the input method as UTF-8; Ctrl+V pastes the
// clipboard's text (sent whole or in pieces); a text of more than 64 KiB
// adds nothing and the dialog says so. While a dialog is open the editor's windows stay
// painted, and a signal or a close of the editor's window cancels it at
// once (X11ServiceWindowsDuringModal). Used when the desktop offers no
// dialog program, and for messages.

#include <string>
#include <vector>

// The window titles, by which a test or a window manager finds them.
extern const char* const X11_DIALOG_TITLE_OPEN;
extern const char* const X11_DIALOG_TITLE_SAVE;
extern const char* const X11_DIALOG_TITLE_AUTHOR;
extern const char* const X11_DIALOG_TITLE_MESSAGE;
extern const char* const X11_DIALOG_TITLE_CONFIRM;

// Text entry. True with the edited text (which may be empty) on accept;
// false (text unchanged) on cancel or when no display can be opened.
bool X11RunTextDialog(const char* title, const char* prompt, std::string& text);

// File choice. text starts as the folder (ending in "/") or the proposed
// path; type (without its dot, null for any) filters the listed files; a
// saved name without the type's extension gets it, and saving over an
// existing file asks first ("Replace" or back to the name). A field text
// without a leading "/" (a bare name, "sub/name", "../name") lies in the
// folder listed when it was typed; a name typed for a save goes along into
// a folder opened from the list. True with the whole path on accept.
bool X11RunFileDialog(bool save, const char* type, std::string& text);

// The listed entries for a field's text: the folder part's subfolders
// (with a trailing "/", ".." first) and files (with the type's extension
// when type is given), each sorted by name.
std::vector<std::string> X11ListFolder(const std::string& text, const char* type);

// How the message dialog shows text on a screen of the given size: its
// window's size, the height all its lines take with the button row, and
// the lines (words kept whole where they fit, a longer word broken). A long
// text gets a wider window and as many lines as it needs; the window
// stays within the screen, leaving a margin, and a text too long for that
// keeps its first line, a line of dots and as many of its last lines as
// fit, so that its end and the button always show.
struct X11_MESSAGE_LAYOUT {
  int width, height;
  int needed;
  std::vector<std::string> lines;
};
X11_MESSAGE_LAYOUT X11LayOutMessage(const std::string& text, int screenWidth, int screenHeight);

// Where a file dialog (files) or the text entry shows why an answer or a
// paste was not taken: the note's lines (broken as a message's are) and the
// area they fill, in the dialog's window.
struct X11_NOTE_LAYOUT {
  int left, top, right, bottom;
  std::vector<std::string> lines;
};
X11_NOTE_LAYOUT X11LayOutDialogNote(const std::string& note, bool files);

// Where the drawn Save dialog asks before it replaces the existing file
// path ("... already exists. Replace it?"): the question's lines and their
// area, below the field and above the buttons. A path too long for that
// room keeps its start and its end, so the question always shows.
X11_NOTE_LAYOUT X11LayOutReplaceQuestion(const std::string& path);

// A message with one button; false when no display can be opened.
bool X11RunMessageDialog(const char* text);

// Asks whether the existing file path may be replaced; true for "Replace".
bool X11RunReplaceDialog(const std::string& path);
