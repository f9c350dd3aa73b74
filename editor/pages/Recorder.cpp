/*
 * Records a take through the command handler, shows it in a CSampleView with loop markers, and
 * edits, saves or inserts it from a tools menu. Buttons and switches report to valueChanged, which
 * starts and stops recording and playback. The periodic Update reads the engine's state, keeping
 * the switches, the panel's copy of the take (m_take) and the view in step. Loop markers are held
 * in frames in the view but sent to the engine as fractions of the take's length. The last save's
 * folder and name are shared across instances behind a mutex.
 */
#include "editor/pages/Recorder.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "editor/Editor.h"
#include "editor/pages/SampleArtwork.h"
#include "editor/pages/SampleView.h"
#include "engine/FileUtils.h"
#include "engine/FolderLayout.h"
#include "engine/ICommandHandler.h"
#include "engine/IGlobalSynth.h"
#include "engine/SampleRecorder.h"
#include "osc/WaveLib.h"
#include "platform/vst/AudioEffect.h"
#include "platform/FileDialogs.h"

namespace {

// Chosen entries are recognised by comparing their titles with these constants, so every title
// must stay distinct.
const char* const SAVE_AS = "Save As...";
// The index of an entry is the oscillator number passed to InsertRecordedSampleToOsc, 0 to 3.
const char* const INSERT[4] = {"Insert to OSC 1", "Insert to OSC 2", "Insert to OSC 3", "Insert to OSC 4"};
const char* const CROP = "Crop silence";
const char* const TRIM = "Trim";
const char* const REVERSE = "Reverse";
const char* const CLEAR = "Clear";
const char* const RECORD_ON_MIDI = "Start recording on MIDI input";

// The last save's folder and name, shared by every instance of the process.
std::mutex g_saveLock;
// Both are empty until the first save; _saveAs then fills in the sample folder and "Recording".
std::string g_saveFolder;
std::string g_saveName;

// A button as large as one of the two images stacked in its bitmap.
CRect ButtonAt(CCoord x, CCoord y, CBitmap* bitmap) {
  // Example: a 30 by 40 bitmap at (883, 94) gives 883,94 to 913,114, because the two button states
  // are stacked vertically.
  return CRect(x, y, x + bitmap->getWidth(), y + bitmap->getHeight() / 2);
}

}  // namespace

// Returned as a copy taken under the lock, so a later save cannot change what the caller holds.
std::string CRecorder::GetDefaultSaveFolder() {
  std::lock_guard<std::mutex> guard(g_saveLock);
  return g_saveFolder;
}

std::string CRecorder::GetDefaultSaveName() {
  std::lock_guard<std::mutex> guard(g_saveLock);
  return g_saveName;
}

CRecorder::CRecorder(CEditor* editor, ICommandHandler* commands, IGlobalSynth* synth, const CRect& size,
                     CFrame* frame, CBitmap* background)
    : COverlayPanel(size, frame, background), m_editor(editor), m_commands(commands), m_synth(synth) {
  RegisterSampleArtwork();

  CBitmap* close = new CBitmap("GuiPBCloseButton.png");
  addView(new CKickButton(ButtonAt(883, 94, close), this, TAG_CLOSE, close));
  // The button keeps its own reference to the bitmap, so this one is released.
  close->forget();

  CBitmap* tools = new CBitmap("GuiWTToolsMenu.png");
  addView(new CKickButton(ButtonAt(880, 505, tools), this, TAG_TOOLS, tools));
  tools->forget();

  CBitmap* play = new CBitmap("GuiPlayStopSwitch.png");
  m_playSwitch = new COnOffButton(ButtonAt(540, 504, play), this, TAG_PLAY, play, COnOffButton::kPreListenerUpdate);
  addView(m_playSwitch);
  play->forget();

  CBitmap* record = new CBitmap("GuiRecordStopSwitch.png");
  m_recordSwitch =
      new COnOffButton(ButtonAt(445, 504, record), this, TAG_RECORD, record, COnOffButton::kPostListenerUpdate);
  addView(m_recordSwitch);
  record->forget();

  m_sampleView = new CSampleView(CRect(108, 145, 889, 474), this);
  addView(m_sampleView);

  // The engine's loop starts out covering the whole take, from fraction 0 to 1.
  if (m_commands) m_commands->SetRecSampleLoop(0.f, 1.f);
}

CRecorder::~CRecorder() = default;

bool CRecorder::isTypeOf(const char* type) const {
  return (type && std::strcmp(type, "CRecorder") == 0) || COverlayPanel::isTypeOf(type);
}

// The view stores m_take's buffers and reads them only in its own Update, so m_take must be
// refreshed before SetSource.
void CRecorder::UpdateSampleView() {
  m_take.Refresh(m_commands);
  m_sampleView->SetSource(m_take.GetLeft(), m_take.GetRight(), m_take.GetLength());
}

// Example: a 1000-frame take gives markers 0 and 999; an empty take gives 0 and 0.
void CRecorder::_wholeTakeLoop() {
  if (m_commands) m_commands->SetRecSampleLoop(0.f, 1.f);
  const unsigned int n = m_take.GetLength();
  m_sampleView->SetLoop(0, n > 0 ? n - 1 : 0);
}

void CRecorder::Update() {
  COverlayPanel::Update();
  if (!m_commands) return;
  const bool recording = m_commands->IsRecordingActive();
  // The switches follow the engine rather than the user, so they are also right when a recording
  // starts without the switch.
  m_recordSwitch->setValue(recording ? 1.f : 0.f);
  m_playSwitch->setValue(m_commands->IsPlaybackActive() ? 1.f : 0.f);
  if (recording) {
    // While recording, the take is fetched on every update so the waveform grows.
    UpdateSampleView();
  } else if (m_wasRecording) {
    // The recording ended without the switch (a full buffer): show the
    // whole new take, as switching off would.
    UpdateSampleView();
    _wholeTakeLoop();
  }
  // Remembered so the next update can see a recording that has just ended.
  m_wasRecording = recording;
  // Markers cannot be dragged while the take is still changing length.
  m_sampleView->EnableLoop(!recording);
  m_recordSwitch->setDirty(true);
  m_playSwitch->setDirty(true);
  m_sampleView->setDirty(true);
}

void CRecorder::valueChanged(CControl* control) {
  if (!control) return;
  const float value = control->getValue();
  switch (control->getTag()) {
    case TAG_CLOSE:
      // Kick buttons report 1 on press and 0 on release, so the action happens on release.
      if (value == 0.f && m_editor) m_editor->CloseRecorder();
      return;
    case TAG_TOOLS:
      if (value == 0.f) _showToolsMenu(control);
      return;
    case TAG_RECORD:
      if (!m_commands) return;
      // The loop is reset before recording starts, and m_wasRecording is set so Update can catch
      // an end that comes without the switch.
      if (value == 1.f) {
        m_take.Refresh(m_commands);
        _wholeTakeLoop();
        m_commands->StartRecording();
        m_wasRecording = true;
      } else {
        // The take is fetched after stopping, so the view shows its final length.
        m_commands->StopRecording();
        UpdateSampleView();
        _wholeTakeLoop();
        m_wasRecording = false;
      }
      return;
    case TAG_PLAY:
      if (!m_commands) return;
      // Starting or stopping playback always stops any recording first.
      m_commands->StopRecording();
      if (value == 1.f)
        m_commands->StartPlayback();
      else
        m_commands->StopPlayback();
      return;
    default:
      break;
  }
  // The sample view's tag is -1, so it reaches this point after the switch. Example: markers 250
  // and 749 on a 1000-frame take go to the engine as fractions.
  if (control == m_sampleView && m_commands) {
    const unsigned int n = m_take.GetLength();
    m_commands->SetRecSampleLoop(CSampleRecorder::FractionOf(m_sampleView->GetLoopStart(), n),
                                 CSampleRecorder::FractionOf(m_sampleView->GetLoopEnd(), n));
  }
}

void CRecorder::_showToolsMenu(CControl* anchor) {
  if (!m_editor || !m_commands) return;
  // The take as it stands now is what the entries act on; "Save As..."
  // writes this very copy even if a note starts a new recording meanwhile.
  const bool recording = m_commands->IsRecordingActive();
  // While recording, the copy is left as it is and the editing entries are disabled.
  if (!recording) UpdateSampleView();
  const bool editable = m_take.GetLength() > 0 && !recording;
  const long itemFlags = editable ? CMenuItem::kNoFlags : CMenuItem::kDisabled;

  // A new menu is built for each click and released after the popup closes.
  COptionMenu* menu = new COptionMenu(CRect(0, 0, 0, 0), nullptr, -1, nullptr, nullptr, 1025);
  menu->addEntry(SAVE_AS, -1, itemFlags);
  menu->addSeparator();
  for (const char* entry : INSERT) menu->addEntry(entry, -1, itemFlags);
  menu->addSeparator();
  menu->addEntry(CROP, -1, itemFlags);
  menu->addEntry(TRIM, -1, itemFlags);
  menu->addEntry(REVERSE, -1, itemFlags);
  menu->addEntry(CLEAR, -1, itemFlags);
  menu->addSeparator();
  const bool onMidi = m_synth && m_synth->GetRecordOnMidiInputFlag();
  // The check mark shows the current setting.
  menu->addEntry(RECORD_ON_MIDI, -1, onMidi ? CMenuItem::kChecked : CMenuItem::kNoFlags);

  long tag = -1, index = -1;
  CMenuItem* chosen = m_editor->ShowPopupMenu(anchor, menu, tag, index);
  // The title is copied before forget, because the chosen item belongs to the menu.
  std::string title = chosen ? chosen->getTitle() : "";
  menu->forget();
  // A dismissed menu gives no item and nothing happens.
  if (title.empty()) return;

  if (title == RECORD_ON_MIDI) {
    // Each choice flips the setting.
    if (m_synth) m_synth->SetRecordOnMidiInputFlag(!onMidi);
    return;
  }
  // Apart from the MIDI toggle, entries act only on a non-empty take while not recording, whatever
  // the popup returns.
  if (!editable) return;
  if (title == SAVE_AS) {
    _saveAs();
    return;
  }
  for (unsigned int osc = 0; osc < 4; ++osc) {
    if (title == INSERT[osc]) {
      // After inserting, the recorder closes and the whole editor refreshes so the oscillator
      // shows the new sample.
      m_commands->InsertRecordedSampleToOsc(osc);
      m_editor->CloseRecorder();
      m_editor->updateAll();
      return;
    }
  }
  if (title == CROP || title == TRIM) {
    if (title == CROP)
      m_commands->CropRecordedSample();
    else
      m_commands->TrimRecordedSample();
    // Crop and trim change the length, so the markers go back to the whole take; reverse keeps the
    // length and the markers.
    UpdateSampleView();
    _wholeTakeLoop();
  } else if (title == REVERSE) {
    m_commands->ReverseRecordedSample();
    UpdateSampleView();
  } else if (title == CLEAR) {
    m_commands->DeleteRecordedSample();
    UpdateSampleView();
  }
}

void CRecorder::_saveAs() {
  // The frames as shown when the entry was chosen: the dialog is modal but
  // the editor's timer may go on refreshing the panel's copy meanwhile.
  const unsigned int frames = m_take.GetLength();
  if (frames == 0) return;
  // The copies are saved so the panel's take can change during the modal dialog.
  std::vector<float> left, right;
  try {
    left.assign(m_take.GetLeft(), m_take.GetLeft() + frames);
    right.assign(m_take.GetRight(), m_take.GetRight() + frames);
  } catch (const std::bad_alloc&) {
    return;  // nothing is written; the take stays as it is
  }
  std::string folder, name;
  {
    std::lock_guard<std::mutex> guard(g_saveLock);
    // Defaults are filled in under the same lock they are read under, so concurrent instances
    // agree.
    if (g_saveFolder.empty()) g_saveFolder = FileSpec::FolderSample;
    if (g_saveName.empty()) g_saveName = "Recording";
    folder = g_saveFolder;
    name = g_saveName;
  }
  std::string path;
  // If the dialog is cancelled, nothing is written and the remembered folder and name stay
  // unchanged.
  if (!FileUtils::ShowSaveFileDialog(path, folder.c_str(), FileSpec::SampleDlgFilter, FileSpec::SampleExtension,
                                     name.c_str()))
    return;
  AudioEffect* effect = m_editor ? m_editor->getEffect() : nullptr;
  // Without an effect the file is written at 44100 Hz.
  const float rate = effect ? effect->getSampleRate() : 44100.f;
  float* channels[2] = {left.data(), right.data()};
  std::string error;
  if (!WaveLib::saveToFile(path.c_str(), channels, 2, rate, frames, &error)) {
    ShowMessage("Not saved. " + error);
    return;
  }
  // Only a successful save updates the folder and name that the next dialog opens with.
  std::lock_guard<std::mutex> guard(g_saveLock);
  g_saveFolder = FileUtils::ExtractDirPath(path);
  g_saveName = FileUtils::ExtractFileName(path);
}
