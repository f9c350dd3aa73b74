// Editor base for a frame-based editor window.

#include "platform/vstgui/AEffGUIEditor.h"

#include "platform/vst/AudioEffectX.h"
#include "platform/vstgui/DrawingLibraries.h"
#include "platform/vstgui/Frame.h"

// Each editor made is reported to CDrawingLibraries and the destructor reports it gone, so the two
// calls pair up over every editor's life.
AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) { CDrawingLibraries::NoteEditorMade(); }

AEffGUIEditor::~AEffGUIEditor() { CDrawingLibraries::NoteEditorGone(); }

bool AEffGUIEditor::getRect(ERect** ppRect) {
  // A null out-pointer is refused; otherwise the host gets the address of the editor's own rect,
  // which stays valid as long as the editor does.
  if (!ppRect) return false;
  *ppRect = &rect;
  return true;
}

bool AEffGUIEditor::open(void* ptr) { return AEffEditor::open(ptr); }

void AEffGUIEditor::close() { AEffEditor::close(); }

void AEffGUIEditor::idle() {
  if (frame) frame->idle();
}

void AEffGUIEditor::doIdleStuff() {
  if (frame) frame->idle();
}

// With no frame the key counts as unhandled; a frame result of -1 also means unhandled.
bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode) { return frame && frame->onKeyDown(keyCode) != -1; }

bool AEffGUIEditor::onKeyUp(VstKeyCode& keyCode) { return frame && frame->onKeyUp(keyCode) != -1; }

bool AEffGUIEditor::onWheel(float distance) {
  // The wheel call carries only a distance, so the position and buttons are read from the frame's
  // current mouse state.
  if (!frame) return false;
  CPoint where;
  frame->getCurrentMouseLocation(where);
  return frame->onWheel(where, distance, frame->getCurrentMouseButtons());
}

bool AEffGUIEditor::setKnobMode(VstInt32 val) {
  knobMode = val;
  return true;
}

void AEffGUIEditor::beginEdit(long index) {
  // Only effects that are AudioEffectX pass the gesture on; for any other effect the call does
  // nothing.
  if (AudioEffectX* fx = dynamic_cast<AudioEffectX*>(effect)) fx->beginEdit((VstInt32)index);
}

void AEffGUIEditor::endEdit(long index) {
  if (AudioEffectX* fx = dynamic_cast<AudioEffectX*>(effect)) fx->endEdit((VstInt32)index);
}
