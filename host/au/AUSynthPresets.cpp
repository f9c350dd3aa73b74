// The unit's private properties that reach the instrument's preset files and
// its open editor, so that a host outside the unit's binary can use them
// through the Audio Unit calls alone.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/Editor.h"
#include "editor/EditorTags.h"
#include "engine/AccessLock.h"
#include "engine/FileUtils.h"
#include "engine/GlobalSynth.h"
#include "engine/PresetFile.h"
#include "engine/SoundChange.h"
#include "engine/VoiceManager.h"
#include "host/au/AUSynth.h"
#include "host/vst/VstSynth.h"

namespace {

void SetMessage(const AUSynthPresetFileLoad& request, const std::string& text) {
  if (!request.outMessage || request.inMessageSize == 0) return;
  std::snprintf(request.outMessage, request.inMessageSize, "%s", text.c_str());
}

}  // namespace

OSStatus CAUSynth::_LoadPresetFile(const AUSynthPresetFileLoad& request) {
  SetMessage(request, "");
  CVstSynth* vst = mEffect ? static_cast<CVstSynth*>(static_cast<AudioEffect*>(mEffect->object)) : nullptr;
  if (!vst || !vst->GetVoiceManager()) {
    SetMessage(request, "the instrument is not open");
    return kAudioUnitErr_Uninitialized;
  }
  if (!request.inPath) return kAudioUnitErr_InvalidPropertyValue;
  // Read and check the whole file, and decode its samples, before anything
  // changes; only a whole preset goes on to the engine.
  CPresetFile loaded(vst->GetGlobalSynth());
  SOUND_CHANGE change;
  if (!loaded.ReadSound(request.inPath, change)) {
    SetMessage(request, loaded.GetLoadError() == PRESET_LOAD_NOT_WHOLE
                            ? "a module preset or wavetable, not a whole preset"
                            : "not a readable preset file (" + loaded.DescribeLoadFailure() + ")");
    return kAudioUnitErr_InvalidPropertyValue;
  }
  // The preset's author, name and file are the sound's, as after a load in
  // the editor: they change in the same step as the preset and samples, so
  // that a save never gives them with another sound. The file is named
  // from the root (as the browser names its files), so that a saved state
  // names it wherever it is restored, and the editor's preset arrows step
  // on from it; the default and factory sounds name none.
  CEditor* editor = vst->GetEditorObject();
  const std::string author = loaded.GetAuthor();
  const std::string name = loaded.GetName();
  const std::string path = FileUtils::AbsolutePath(loaded.GetPath());
  change.underLock = [editor, &author, &name, &path]() {
    if (editor) editor->RecordHostTexts(author, name, path);
  };
  change.afterLock = [editor, &author, &name, &path]() {
    if (editor) editor->RestoreFromHost(author, name, path);
  };
  if (!vst->GetVoiceManager()->ChangeSound(change)) {
    SetMessage(request, "the instrument refused the preset");
    return kAudioUnitErr_InvalidPropertyValue;
  }
  return noErr;
}

OSStatus CAUSynth::_SavePresetImage(CFDataRef* outData) {
  *outData = nullptr;
  CVstSynth* vst = mEffect ? static_cast<CVstSynth*>(static_cast<AudioEffect*>(mEffect->object)) : nullptr;
  if (!vst || !vst->GetVoiceManager()) return kAudioUnitErr_Uninitialized;
  CVoiceManager* engine = vst->GetVoiceManager();
  CPresetFile file(vst->GetGlobalSynth());
  CEditor* editor = vst->GetEditorObject();
  SAVED_SAMPLE saved[SOUND_OSC_COUNT];
  std::string author, name, path;
  unsigned int size = 0;
  {
    // The image, the samples (shared, not copied) and the author are taken
    // in one short hold of the engine lock, as the state chunk is: a sound
    // changed on another thread meanwhile cannot leave a file that mixes two
    // sounds. The file is written after it.
    CAutoLock lock(*vst->GetEngineLock());
    size = engine->SavePreset(file.GetBuffer(), 0, 0);
    if (size == 0) return kAudioUnitErr_CannotDoInCurrentContext;
    engine->SaveSamples(saved);
    if (editor) editor->GetPresetTexts(author, name, path);
  }
  if (editor) file.SetAuthor(author);
  std::vector<unsigned char> bytes;
  if (!file.SaveSoundToMemory(saved, size, bytes)) return kAudioUnitErr_CannotDoInCurrentContext;
  *outData = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  return *outData ? noErr : memFullErr;
}

OSStatus CAUSynth::_ShowEditorPage(const AUSynthEditorPage& request) {
  CVstSynth* vst = mEffect ? static_cast<CVstSynth*>(static_cast<AudioEffect*>(mEffect->object)) : nullptr;
  CEditor* editor = vst ? vst->GetEditorObject() : nullptr;
  if (!editor || !editor->getFrame()) return kAudioUnitErr_CannotDoInCurrentContext;
  if (request.page < -1 || request.page > kAUSynthEditorPage_FX || request.overlay < -1 ||
      request.overlay > kAUSynthEditorOverlay_Recorder)
    return kAudioUnitErr_InvalidPropertyValue;
  if (request.page >= 0) {
    if (CControl* page = editor->getControlByTag(TAG_VIEW_PAGE)) {
      page->setValue(static_cast<float>(request.page));
      editor->valueChanged(page);
    }
  }
  switch (request.overlay) {
    case kAUSynthEditorOverlay_Browser: editor->ShowPresetBrowser(0); break;
    case kAUSynthEditorOverlay_WaveTable: editor->ShowWaveTableEditor(0); break;
    case kAUSynthEditorOverlay_Sample: editor->ShowSampleEditor(0); break;
    case kAUSynthEditorOverlay_Recorder: editor->ShowRecorder(); break;
    default: break;
  }
  return noErr;
}
