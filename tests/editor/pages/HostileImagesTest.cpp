// Preset images whose every value lies outside every control's range (the
// largest floats, NaN, -1, 1e9): loaded into the instrument, each lower page
// (with every effect slot's panel and the modulation page's instances) and
// each overlay is shown, drawn and ticked. Every control that turns a stored
// value into a step, a frame or an index clamps it to its own range first:
// under the sanitizers a conversion that overflows stops the test.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "editor/EditorFixture.h"
#include "editor/pages/FxMatrixPage.h"
#include "editor/pages/ModPage.h"
#include "engine/SynthTypes.h"

namespace {
namespace hostile_images_test {

namespace {

struct IMAGE {
  const char* name;
  float value;
};

const IMAGE IMAGES[] = {
    {"+3e38", 3e38f},
    {"-3e38", -3e38f},
    {"NaN", std::numeric_limits<float>::quiet_NaN()},
    {"-1", -1.f},
    {"1e9", 1e9f},
    {"-2.2e9", -2.2e9f},
};

class HostileImagesTest : public CEditorTest {
 protected:
  void Load(float value) {
    std::unique_ptr<SYNTH_PRESET> image(new SYNTH_PRESET);
    for (float& v : image->data) v = value;
    commands->LoadPreset(image.get(), PRESET_VERSION_V3, 0, 0);
    editor->updateAll();
  }
  // Draws the whole window and runs one tick of the editor's timer.
  void DrawAndTick() {
    frame->render();
    editor->notify(nullptr, CVSTGUITimer::kMsgTimer);
    frame->idle();
  }
};

TEST_F(HostileImagesTest, EveryPageAndOverlayShowsOutOfRangeValuesWithinItsControls) {
  Open();
  for (const IMAGE& image : IMAGES) {
    SCOPED_TRACE(image.name);
    Load(image.value);
    for (long page = 0; page < 3; ++page) {
      Change(TAG_VIEW_PAGE, static_cast<float>(page));
      DrawAndTick();
      if (page == 2) {
        // Each slot's panel of the effects page.
        for (unsigned int slot = 0; slot < FX_SLOT_COUNT; ++slot) {
          CControl* button = editor->GetFxView()->GetSlotButton(slot);
          ASSERT_NE(button, nullptr);
          button->setValue(1.f);
          editor->GetFxView()->valueChanged(button);
          DrawAndTick();
        }
      }
      if (page == 1) {
        // The modulation page's instances: two MSEG and envelope choices
        // and the matrix pages.
        for (float m : {0.f, 1.f, 3.f}) {
          if (Control(CModView::TAG_MSEG_SELECTOR)) Change(CModView::TAG_MSEG_SELECTOR, m);
          DrawAndTick();
        }
        for (float p : {0.f, 1.f, 2.f, 3.f}) {
          Change(TAG_MODMTX_PAGE, p);
          DrawAndTick();
        }
      }
    }
    for (unsigned int osc = 0; osc < 4; ++osc) {
      editor->ShowWaveTableEditor(osc);
      DrawAndTick();
      editor->ShowSampleEditor(osc);
      DrawAndTick();
    }
    editor->ShowRecorder();
    DrawAndTick();
    editor->ShowPresetBrowser(0);
    DrawAndTick();
    // Escape closes the browser again.
    VstKeyCode escape{0, VKEY_ESCAPE, 0};
    frame->onKeyDown(escape);
  }
}

}  // namespace

}  // namespace hostile_images_test
}  // namespace
