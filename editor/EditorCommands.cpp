// The editor's commands (the main window's command tags), its main menu and
// the modal pop-up menu runner shared by every menu of the editor.
#include <string>

#include "editor/DlgDefaultAuthor.h"
#include "editor/Editor.h"
#include "engine/PresetFile.h"
#include "editor/EditorTags.h"
#include "editor/ValueMaps.h"
#include "editor/XYControl.h"
#include "editor/pages/MiniPresetBrowser.h"
#include "editor/pages/PresetBrowser.h"
#include "engine/FolderLayout.h"
#include "engine/FileUtils.h"
#include "engine/ICommandHandler.h"
#include "engine/IGlobalSynth.h"
#include "engine/MidiMap.h"
#include "platform/FileDialogs.h"

namespace {

// The tag the main menu is created with; ShowPopupMenu hands back the tag of whichever menu held
// the choice, but _showMainMenu acts on the index alone.
const long MAIN_MENU_TAG = -1;

// Main menu entries, by index without separators.
enum MAIN_MENU_ENTRY {
  // These values must follow the order of the addEntry calls in _showMainMenu, counting entries
  // only, since the index there skips separators; for example "Load MidiCC map..." is the fifth
  // entry after the first, past two separators, and so has index 4.
  MAIN_MENU_AUTHOR = 0,
  MAIN_MENU_FACTORY_RESET = 1,
  MAIN_MENU_SET_DEFAULT_PRESET = 2,
  MAIN_MENU_CLEAR_DEFAULT_PRESET = 3,
  MAIN_MENU_LOAD_CC_MAP = 4,
  MAIN_MENU_SAVE_CC_MAP = 5,
  MAIN_MENU_RESET_CC_MAP = 6,
};

}  // namespace

// Routes a control's value change by its tag. Most buttons act on release, when the value returns
// to 0. The mini browser opens on press (value 1), the oscillator edit buttons act on any value,
// and the pads, oversampling and page selectors act on every change.
void CEditor::_runCommand(CControl* control, long tag, float value) {
  const bool released = value == 0.f;
  if (tag == TAG_LCD_NEW) {
    if (released) DoLoadPreset(PRESET_LOAD_FROM_DEFAULT_PRESET, true, FileSpec::PresetDlgFilter, nullptr);
  } else if (tag == TAG_LCD_LOAD) {
    // The LCD belongs to no module: a module preset or a wave opened here
    // goes into the first instance of its kind (MSEG 1, Delay 1, oscillator
    // 1), never into one an earlier browse left as the category's.
    if (released)
      DoLoadPreset("", true, FileSpec::PresetDlgFilter, FileSpec::PresetExtension, m_presetFolder.c_str(),
                   CPresetFile::ANY_KIND, 0);
  } else if (tag == TAG_LCD_SAVE) {
    if (released) _savePreset();
  } else if (tag == TAG_LCD_NEXT || tag == TAG_LCD_PREV) {
    if (released) {
      // The synth preset category (0) is set up before stepping through its presets.
      _initPresetBrowserCategory(0, true);
      if (tag == TAG_LCD_NEXT) SelectNextPreset();
      else SelectPrevPreset();
    }
  } else if (tag == TAG_LCD_BROWSE) {
    if (released) ShowPresetBrowser(0);
  } else if (tag == TAG_MINI_BROWSER) {
    if (value == 1.f) ShowMiniBrowserMenu();
  } else if (tag == TAG_PANIC) {
    if (released && m_commands) m_commands->Panic();
  } else if (tag == TAG_RECORD) {
    if (released) ShowRecorder();
  } else if (tag >= TAG_OSC_NEXT && tag < TAG_OSC_NEXT + 4) {
    if (released) SelectNextOscPreset(static_cast<unsigned int>(tag - TAG_OSC_NEXT), false);
  } else if (tag >= TAG_OSC_PREV && tag < TAG_OSC_PREV + 4) {
    if (released) SelectPrevOscPreset(static_cast<unsigned int>(tag - TAG_OSC_PREV), false);
  } else if (tag >= TAG_OSC_EDIT && tag < TAG_OSC_EDIT + 4) {
    unsigned int osc = static_cast<unsigned int>(tag - TAG_OSC_EDIT);
    // Which editor opens depends on the oscillator's integer parameter 430 + osc; without
    // m_commands the wave table editor opens.
    if (m_commands && m_commands->GetIntParam(430 + osc) == 56) ShowSampleEditor(osc);
    else ShowWaveTableEditor(osc);
  } else if (tag >= TAG_OSC_XY && tag < TAG_OSC_XY + 4) {
    unsigned int osc = static_cast<unsigned int>(tag - TAG_OSC_XY);
    // The cast is made only after isTypeOf confirms a CXYControl; the pad index is kept in
    // m_pendingPad after both coordinates are written.
    if (control->isTypeOf("CXYControl") && m_commands) {
      CXYControl* pad = static_cast<CXYControl*>(control);
      m_commands->SetFloatParam(4 + osc, pad->GetX());
      m_commands->SetFloatParam(8 + osc, pad->GetY());
      m_pendingPad = static_cast<long>(osc);
    }
  } else if (tag == TAG_MORPH_XY) {
    if (control->isTypeOf("CXYControl") && m_commands) {
      CXYControl* pad = static_cast<CXYControl*>(control);
      m_commands->SetFloatParam(1577, pad->GetX());
      m_commands->SetFloatParam(1578, pad->GetY());
    }
  } else if (tag == TAG_OVERSAMPLING) {
    if (m_commands) m_commands->SetIntParam(1581, static_cast<unsigned int>(EditorMaps::OversamplingToStored(value)));
  } else if (tag == TAG_MODMTX_PAGE) {
    unsigned int page = EditorMaps::ControlIndex(value);
    // An index outside 0..3 falls back to page 0, and the view is rebuilt before the mod matrix
    // cache.
    m_modMatrixPage = page < 4 ? static_cast<long>(page) : 0;
    updateMainView();
    RebuildModMatrixCache();
  } else if (tag == TAG_VIEW_PAGE) {
    unsigned int page = EditorMaps::ControlIndex(value);
    // View pages are 0..2; any other index falls back to page 1, not 0.
    m_viewPage = page < 3 ? static_cast<long>(page) : 1;
    updateMainView();
  }
}

void CEditor::ReportSaveFailure(const std::string& error) {
  // An empty error shows no message at all.
  if (!error.empty()) ShowMessage("Not saved. " + error);
}

void CEditor::ReportLoadFailure(const std::string& path, const std::string& reason) {
  // A missing path drops the prefix and a missing reason reads as unreadable, so path "a" with
  // reason "" shows "Not loaded. a: unreadable".
  ShowMessage("Not loaded. " + (path.empty() ? std::string() : path + ": ") +
              (reason.empty() ? std::string("unreadable") : reason));
}

// Serializes the synth state into m_file's buffer, stamps the default author, and writes the file
// with the current name as the suggestion (null when empty). On failure the error is reported, and
// neither the folder nor the browser changes.
void CEditor::_savePreset() {
  if (!m_commands) return;
  unsigned int size = m_commands->SavePreset(m_file.GetBuffer(), PRESET_KIND_SYNTH, 0);
  if (m_synth) m_file.SetAuthor(m_synth->GetDefaultAuthorName());
  std::string name = m_file.GetName();
  if (!m_file.SaveToFile(m_commands, PRESET_KIND_SYNTH, size, nullptr, m_presetFolder.c_str(),
                         FileSpec::PresetDlgFilter, FileSpec::PresetExtension, name.empty() ? nullptr : name.c_str())) {
    ReportSaveFailure(m_file.GetSaveError());
    return;
  }
  const std::string& path = m_file.GetPath();
  // The next save starts in the folder just used.
  m_presetFolder = FileUtils::ExtractDirPath(path);
  std::string inFolder;
  // Only a file under the presets folder is remembered, for browser category 0: the directory and
  // file name of what IsInFolder puts in inFolder are stored before the category is reinitialized.
  if (FileUtils::IsInFolder(path, FileSpec::FolderPresets, &inFolder)) {
    _remember(0, FileUtils::ExtractDirPath(inFolder), FileUtils::ExtractFileName(inFolder));
    InitPresetBrowserCategory(0);
  }
  _showMiniBrowserTexts();
}

// Builds the main menu anew on each call so its first entry shows the current default author, runs
// it through ShowPopupMenu, then acts on the chosen index.
void CEditor::_showMainMenu(CControl* anchor) {
  std::string author = m_synth ? m_synth->GetDefaultAuthorName() : std::string();
  std::string first = "Set default author name (" + (author.empty() ? std::string("not set") : author) + ")...";
  COptionMenu* menu = new COptionMenu(CRect(0, 0, 0, 0), this, MAIN_MENU_TAG);
  menu->addEntry(first.c_str());
  menu->addSeparator();
  menu->addEntry("Factory reset");
  menu->addEntry("Set current preset as default");
  menu->addEntry("Clear default preset");
  menu->addSeparator();
  menu->addEntry("Load MidiCC map...");
  menu->addEntry("Save MidiCC map...");
  menu->addEntry("Reset MidiCC map");

  long tag = -1;
  long index = -1;
  CMenuItem* chosen = ShowPopupMenu(anchor, menu, tag, index);
  // ShowPopupMenu has already dropped the frame's reference; this forget drops the one taken by
  // new.
  menu->forget();
  // Nothing chosen, or a menu that could not be shown, means no action and no automation notice.
  if (!chosen) return;

  switch (index) {
    case MAIN_MENU_AUTHOR: {
      CDlgDefaultAuthor dialog;
      // The dialog starts from the current author, and its answer is stored as returned, empty
      // included.
      std::string answer = dialog.GetDefaultAuthor(frame, author);
      if (m_synth) m_synth->SetDefaultAuthorName(answer);
      break;
    }
    case MAIN_MENU_FACTORY_RESET:
      DoLoadPreset(PRESET_LOAD_FACTORY_RESET, true, FileSpec::PresetDlgFilter, nullptr);
      break;
    case MAIN_MENU_SET_DEFAULT_PRESET:
      // Category 0 is initialized before its selection is read. The default path is set only when
      // both directory and file are non-empty, built as directory + "/" + file + extension.
      InitPresetBrowserCategory(0);
      if (m_presetBrowser && m_synth && !m_presetBrowser->GetSelectedDirectory().empty() &&
          !m_presetBrowser->GetSelectedFile().empty()) {
        m_synth->SetDefaultPresetPath(FileUtils::ResolveExtensionCase(m_presetBrowser->GetSelectedDirectory() + "/" +
                                                                      m_presetBrowser->GetSelectedFile() +
                                                                      m_presetBrowser->GetExtension()));
      }
      break;
    case MAIN_MENU_CLEAR_DEFAULT_PRESET:
      if (m_synth) m_synth->SetDefaultPresetPath("");
      break;
    case MAIN_MENU_LOAD_CC_MAP:
      ShowPresetBrowser(PRESET_KIND_CC_MAP);
      break;
    case MAIN_MENU_SAVE_CC_MAP:
      OnSaveModulePreset(PRESET_KIND_CC_MAP, 0);
      break;
    case MAIN_MENU_RESET_CC_MAP:
      if (m_synth) {
        if (CMidiMap* map = static_cast<CMidiMap*>(m_synth->GetMidiMap())) map->ResetMidiMap();
        m_synth->SetDefaultMidiMapPath("");
      }
      break;
    default:
      break;
  }
  // anchor is non-null here, because ShowPopupMenu returns null for a null anchor and that case
  // returned above.
  OnSetParameterAutomated(anchor->getTag());
}

// Places the menu over the anchor, runs it, and reports the chosen item. It also reports the tag
// of the menu or submenu holding that item and its index counted without separators. All outputs
// stay -1 or null when any pointer is null or nothing is chosen.
CMenuItem* CEditor::ShowPopupMenu(CControl* anchor, COptionMenu* menu, long& tag, long& index) {
  tag = -1;
  index = -1;
  if (!anchor || !menu || !frame) return nullptr;
  // The anchor's rectangle in frame coordinates.
  CRect place = anchor->getViewSize();
  // Only the top-left corner is converted, since moveTo shifts the rectangle and keeps its size.
  CPoint corner(place.left, place.top);
  anchor->localToFrame(corner);
  place.moveTo(corner);
  menu->setViewSize(place, false);
  menu->setMouseableArea(place);

  menu->remember();  // the frame's reference, dropped by removeView
  frame->addView(menu);
  // Focusing the option menu opens it and blocks until the user chooses or dismisses it, so the
  // choice is settled before removeView runs.
  frame->setFocusView(menu);
  // Passing true forgets the view on removal, which drops the reference taken by remember while
  // the caller keeps its own.
  frame->removeView(menu, true);

  CMenuItem* chosen = nullptr;
  long indexInMenu = -1;
  // getLastItemMenu names the menu, possibly a submenu, holding the last chosen item and that
  // item's index there. getCurrent(nullptr, false) gives the index without separators, which
  // callers match against their entry enums.
  if (COptionMenu* holder = menu->getLastItemMenu(indexInMenu)) {
    tag = holder->getTag();
    index = holder->getCurrent(nullptr, false);
    chosen = holder->getEntry(indexInMenu);
  }
  anchor->invalid();
  return chosen;
}
