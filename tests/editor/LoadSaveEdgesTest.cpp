// The editor's loads and saves at their edges. A browser of one kind of
// module preset takes no file of another kind, and a file the engine
// refuses after it was read is reported like any failed load: either way
// the sound, the browser's choice and memory, and the preset's path and
// author stay as they were. A file named in the open dialog is named when
// it does not load; a name as long as the file system takes saves. The
// arrows step past a file that does not load; the LCD's LOAD and the
// wavetable editor's put a file only where the user sees it go.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "EditorFixture.h"
#include "editor/pages/FileView.h"
#include "editor/pages/PresetBrowser.h"
#include "editor/pages/WaveTableEditor.h"
#include "engine/FolderLayout.h"
#include "engine/ParamIds.h"
#include "engine/PresetFile.h"
#include "engine/PresetKinds.h"
#include "engine/SynthTypes.h"
#include "support/TempDataDir.h"

namespace {
namespace load_save_edges_test {

namespace {

const unsigned int PRESET_WORD_V3 = 0x03005057;

// A file of version, kind and body words as given.
bool WriteWords(const std::string& path, const std::vector<uint32_t>& words) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(words.data(), 4, words.size(), f) == words.size();
  return std::fclose(f) == 0 && ok;
}

uint32_t FloatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

}  // namespace

class LoadSaveEdgesTest : public CEditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.Valid());
    CEditorTest::SetUp();
    SetFileDialogResponder([this](bool, const char*, const char*, const char*, std::string& chosen) {
      chosen = answer;
      return !chosen.empty();
    });
    SetMessageResponder([this](const std::string& text) { messages.push_back(text); });
  }
  void TearDown() override {
    SetMessageResponder(nullptr);
    CEditorTest::TearDown();
  }

  // Saves the current sound's block of kind as a file (a whole preset for
  // kind 0) under path, whatever its extension says.
  void SaveKind(unsigned int kind, const std::string& path) {
    CPresetFile file(nullptr);
    const unsigned int n = commands->SavePreset(file.GetBuffer(), kind, 0);
    ASSERT_GT(n, 0u);
    ASSERT_TRUE(file.SaveToFile(commands, kind, n, path.c_str(), nullptr, nullptr, nullptr, nullptr)) << path;
  }
  // The whole sound as the engine would save it.
  std::vector<float> Sound() {
    std::vector<float> image(PARAM_COUNT);
    commands->SavePreset(reinterpret_cast<SYNTH_PRESET*>(image.data()), 0, 0);
    return image;
  }
  void Choose(unsigned int category, const std::string& folder, const std::string& name) {
    editor->OnLoadModulePreset(category, 0);
    CPresetBrowser* browser = editor->GetPresetBrowser();
    browser->GetFileView()->SetDirectory(folder);
    browser->GetFileView()->SelectPreset(name);
  }

  CTempDataDir data;
  std::string answer;
  std::vector<std::string> messages;
};

TEST_F(LoadSaveEdgesTest, AModuleBrowserRefusesAFileOfAnotherKindAndKeepsItsChoice) {
  Open();
  // The files, each made from a sound that differs from the one playing.
  commands->SetFloatParam(PARAM_MASTER_LEVEL, 0.75f);
  SaveKind(PRESET_KIND_SYNTH, FileSpec::FolderArp + "/Whole.mp");
  SaveKind(PRESET_KIND_DELAY, FileSpec::FolderArp + "/Echo.mp");
  SaveKind(PRESET_KIND_WAVETABLE, FileSpec::FolderGate + "/Table.mp");
  SaveKind(PRESET_KIND_DELAY, FileSpec::FolderPresets + "/NotWhole.p");
  SaveKind(PRESET_KIND_ARP, FileSpec::FolderArp + "/Steps.mp");
  SaveKind(PRESET_KIND_GATE, FileSpec::FolderGate + "/Chop.mp");
  commands->SetFloatParam(PARAM_MASTER_LEVEL, 0.3125f);

  // A file of the browser's own kind loads and becomes its choice.
  Choose(PRESET_KIND_ARP, FileSpec::FolderArp, "Steps");
  Choose(PRESET_KIND_GATE, FileSpec::FolderGate, "Chop");
  ASSERT_TRUE(messages.empty()) << messages.front();
  editor->GetPresetFile().SetAuthor("Someone");
  editor->GetPresetFile().SetPath("/kept/Kept.p");
  const std::vector<float> before = Sound();

  struct CASE {
    unsigned int category;
    std::string folder, name;
    const char* says;     // the kind the message names
    std::string kept;     // the browser's choice before and after
  } cases[] = {
      {PRESET_KIND_ARP, FileSpec::FolderArp, "Whole", "a whole preset, where an Arpeggiator preset", "Steps"},
      {PRESET_KIND_ARP, FileSpec::FolderArp, "Echo", "a Delay preset, where an Arpeggiator preset", "Steps"},
      {PRESET_KIND_GATE, FileSpec::FolderGate, "Table", "a wavetable, where a Trancegate preset", "Chop"},
      {0, FileSpec::FolderPresets, "NotWhole", "a Delay preset, where a whole preset", ""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    Choose(c.category, c.folder, c.name);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Not loaded. " + c.folder + "/" + c.name, 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
    EXPECT_TRUE(Sound() == before);
    EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_MASTER_LEVEL), 0.3125f);
    EXPECT_EQ(editor->GetPresetFile().GetAuthor(), "Someone");
    EXPECT_EQ(editor->GetPresetFile().GetPath(), "/kept/Kept.p");
    // The browser still marks the file that loaded, and so does its memory
    // once it is closed and shown again.
    EXPECT_EQ(editor->GetPresetBrowser()->GetSelectedFile(), c.kept);
    editor->ClosePresetBrowser(false);
    editor->ShowPresetBrowser(c.category);
    EXPECT_EQ(editor->GetPresetBrowser()->GetSelectedFile(), c.kept);
    editor->ClosePresetBrowser(false);
  }
}

// A built-in wave reference to wave 60 (there are 55) reads as a file but
// the engine refuses it: the load fails with a message naming the file, and
// neither the sound nor the preset's texts take anything from it.
TEST_F(LoadSaveEdgesTest, ALoadTheEngineRefusesIsReportedAndChangesNothing) {
  Open();
  std::vector<uint32_t> words{PRESET_WORD_V3, PRESET_KIND_WAVE_REF, FloatWord(60.0f)};
  words.resize(1024, 0);
  const std::string refused = FileSpec::FolderPresets + "/Wave60.p";
  ASSERT_TRUE(WriteWords(refused, words));
  SaveKind(PRESET_KIND_SYNTH, FileSpec::FolderPresets + "/Good.p");
  editor->ShowPresetBrowser(0);
  editor->GetPresetBrowser()->GetFileView()->SetDirectory(FileSpec::FolderPresets);
  editor->GetPresetBrowser()->GetFileView()->SelectPreset("Good");
  editor->ClosePresetBrowser(false);
  ASSERT_TRUE(messages.empty()) << messages.front();
  const std::string path = editor->GetPresetFile().GetPath();
  const std::string author = editor->GetPresetFile().GetAuthor();
  ASSERT_EQ(path, FileSpec::FolderPresets + "/Good.p");
  commands->SetFloatParam(PARAM_MASTER_LEVEL, 0.3125f);
  const std::vector<float> before = Sound();

  // Through the open dialog, which takes any kind.
  answer = refused;
  Kick(TAG_LCD_LOAD);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Not loaded. " + refused + ": ", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("refused"), std::string::npos) << messages[0];
  EXPECT_TRUE(Sound() == before);
  EXPECT_EQ(editor->GetPresetFile().GetPath(), path);
  EXPECT_EQ(editor->GetPresetFile().GetAuthor(), author);
  EXPECT_EQ(editor->GetPresetFile().GetKind(), static_cast<unsigned int>(PRESET_KIND_SYNTH));
  // The state a host saves now still names the preset that loaded.
  std::string statePath, stateAuthor, stateName;
  editor->GetPresetTexts(stateAuthor, stateName, statePath);
  EXPECT_EQ(statePath, path);
  EXPECT_EQ(stateAuthor, author);
}

// A file typed into the open dialog that does not load is named in the
// message, whatever the reason.
TEST_F(LoadSaveEdgesTest, AFileFromTheOpenDialogIsNamedWhenItDoesNotLoad) {
  Open();
  std::vector<uint32_t> words{PRESET_WORD_V3, PRESET_KIND_SYNTH, 0, 0};
  ASSERT_TRUE(WriteWords(FileSpec::FolderPresets + "/Short.p", words));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {FileSpec::FolderPresets + "/Missing.p", "cannot be opened"},
      {FileSpec::FolderPresets + "/Short.p", "cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    messages.clear();
    answer = c.path;
    Kick(TAG_LCD_LOAD);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Not loaded. " + c.path + ": " + c.reason, 0), 0u) << messages[0];
  }
}

// Names of 241 to 255 bytes are legal: the editor's preset and module
// saves write them, and the preset then loads from there.
TEST_F(LoadSaveEdgesTest, NamesAsLongAsTheFileSystemTakesAreSaved) {
  Open();
  for (size_t length : {241u, 250u, 255u}) {
    SCOPED_TRACE(length);
    messages.clear();
    const std::string preset = FileSpec::FolderPresets + "/" + std::string(length - 2, 'P') + ".p";
    answer = preset;
    Kick(TAG_LCD_SAVE);
    EXPECT_TRUE(messages.empty()) << messages.front();
    struct stat info;
    EXPECT_EQ(stat(preset.c_str(), &info), 0);
    EXPECT_EQ(editor->GetPresetFile().GetPath(), preset);

    const std::string module = FileSpec::FolderReverb + "/" + std::string(length - 3, 'R') + ".mp";
    answer = module;
    editor->OnSaveModulePreset(PRESET_KIND_REVERB, 0);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(stat(module.c_str(), &info), 0);
    ASSERT_EQ(unlink(preset.c_str()), 0);
    ASSERT_EQ(unlink(module.c_str()), 0);
  }
}

// The arrows of the LCD and of an oscillator go on past a file that does
// not load, as the browser's own next and previous do: a press on the
// damaged file names it, the next press reaches the file after it, and the
// walk wraps as the browser's does. The remembered file stays the last one
// that loaded.
TEST_F(LoadSaveEdgesTest, TheLcdArrowsStepPastADamagedFileAndWrap) {
  Open();
  const std::string& folder = FileSpec::FolderPresets;
  commands->SetFloatParam(PARAM_MASTER_LEVEL, 0.25f);
  SaveKind(PRESET_KIND_SYNTH, folder + "/A.p");
  ASSERT_TRUE(WriteWords(folder + "/B.p", {PRESET_WORD_V3, PRESET_KIND_SYNTH, 0, 0}));
  commands->SetFloatParam(PARAM_MASTER_LEVEL, 0.5f);
  SaveKind(PRESET_KIND_SYNTH, folder + "/C.p");
  Choose(0, folder, "A");
  editor->ClosePresetBrowser(false);
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_FLOAT_EQ(commands->GetFloatParam(PARAM_MASTER_LEVEL), 0.25f);

  const struct {
    long tag;
    const char* file;  // where the press lands
    float level;       // the level it leaves: the file's, or the one before for B
  } steps[] = {
      {TAG_LCD_NEXT, "B", 0.25f}, {TAG_LCD_NEXT, "C", 0.5f}, {TAG_LCD_NEXT, "A", 0.25f},  // wraps
      {TAG_LCD_PREV, "C", 0.5f},                                                           // wraps back
      {TAG_LCD_PREV, "B", 0.5f},  {TAG_LCD_PREV, "A", 0.25f},
  };
  std::string loaded = "A";
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.tag == TAG_LCD_NEXT ? ">" : "<") + " to " + s.file);
    messages.clear();
    const std::vector<float> before = Sound();
    Kick(s.tag);
    if (std::string(s.file) == "B") {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].rfind("Not loaded. " + folder + "/B.p: ", 0), 0u) << messages[0];
      EXPECT_TRUE(Sound() == before);
    } else {
      EXPECT_TRUE(messages.empty()) << messages.front();
      loaded = s.file;
    }
    EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_MASTER_LEVEL), s.level);
    EXPECT_EQ(editor->GetCategoryFile(0), loaded);
    EXPECT_EQ(editor->GetCategoryFolder(0), folder);
  }

  // B clicked in the browser, which is then closed: the LCD's ">" goes on
  // from B too.
  messages.clear();
  Choose(0, folder, "B");
  editor->ClosePresetBrowser(false);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(editor->GetCategoryFile(0), "A");
  Kick(TAG_LCD_NEXT);
  EXPECT_EQ(messages.size(), 1u) << messages.back();
  EXPECT_EQ(editor->GetCategoryFile(0), "C");
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_MASTER_LEVEL), 0.5f);
}

TEST_F(LoadSaveEdgesTest, AnOscillatorsArrowsStepPastADamagedWaveFileAndWrap) {
  Open();
  // Three wave files in the last folder of the oscillator tree, the middle
  // one damaged.
  const std::string& folder = FileSpec::FolderOscWaveTables2;
  std::vector<float> wave(WAVETABLE_LENGTH);
  for (const char* name : {"a", "c"}) {
    for (unsigned int k = 0; k < WAVETABLE_LENGTH; ++k) wave[k] = (k % 64) / 64.f - (name[0] == 'a' ? 0.5f : 0.25f);
    char text[16] = {0};
    text[0] = name[0];
    commands->SetOscWaveTable(wave.data(), text, 0);
    SaveKind(PRESET_KIND_WAVETABLE, folder + "/" + name + ".wav");
  }
  ASSERT_TRUE(WriteWords(folder + "/b.wav", {0x46464952, 8, 0x45564157, 0}));
  editor->SetCategoryInstance(0);
  editor->ShowPresetBrowser(BROWSER_CATEGORY_OSCILLATOR);
  editor->GetPresetBrowser()->GetFileView()->SetDirectory(folder);
  editor->GetPresetBrowser()->GetFileView()->SelectPreset("a");
  editor->ClosePresetBrowser(false);
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_EQ(editor->GetOscFile(0), "a");

  // The oscillator tree in pre-order is the root (no files), Built-In,
  // Samples (empty) and Wavetables: after c the walk wraps to the first
  // built-in wave, and back.
  const std::string builtIn = FileSpec::FolderOscWaveTables + "/Built-In";
  const struct {
    long tag;
    std::string folder, file;
  } steps[] = {
      {TAG_OSC_NEXT, folder, "b"}, {TAG_OSC_NEXT, folder, "c"}, {TAG_OSC_NEXT, builtIn, "Basic Saw"},
      {TAG_OSC_PREV, folder, "c"}, {TAG_OSC_PREV, folder, "b"}, {TAG_OSC_PREV, folder, "a"},
  };
  std::string loadedFolder = folder, loaded = "a";
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.tag == TAG_OSC_NEXT ? ">" : "<") + " to " + s.file);
    messages.clear();
    const std::vector<float> before = Sound();
    Kick(s.tag);
    if (s.file == "b") {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].rfind("Not loaded. " + folder + "/b.wav: ", 0), 0u) << messages[0];
      EXPECT_TRUE(Sound() == before);
    } else {
      EXPECT_TRUE(messages.empty()) << messages.front();
      loadedFolder = s.folder;
      loaded = s.file;
    }
    EXPECT_EQ(editor->GetOscFolder(0), loadedFolder);
    EXPECT_EQ(editor->GetOscFile(0), loaded);
  }
}

// The LCD's LOAD belongs to no module: a module preset opened there goes
// into the first instance of its kind, whatever instance an oscillator's
// arrow left as the browser's.
TEST_F(LoadSaveEdgesTest, TheLcdLoadPutsAModulePresetIntoTheFirstInstance) {
  Open();
  const unsigned int feedback0 = FxParamId(PARAM_FX_DELAY, FxParam::DELAY_FEEDBACK, 0);
  const unsigned int feedback1 = FxParamId(PARAM_FX_DELAY, FxParam::DELAY_FEEDBACK, 1);
  commands->SetFloatParam(PARAM_MSEG_RATE, 0.75f);
  commands->SetFloatParam(feedback0, 0.625f);
  SaveKind(PRESET_KIND_MSEG, FileSpec::FolderMseg + "/Slow.mp");
  SaveKind(PRESET_KIND_DELAY, FileSpec::FolderDelay + "/Echo.mp");
  for (unsigned int m = 0; m < 4; ++m) commands->SetFloatParam(PARAM_MSEG_RATE + m, 0.125f);
  commands->SetFloatParam(feedback0, 0.25f);
  commands->SetFloatParam(feedback1, 0.25f);

  Kick(TAG_OSC_NEXT + 2);  // oscillator 3's ">"
  messages.clear();
  answer = FileSpec::FolderMseg + "/Slow.mp";
  Kick(TAG_LCD_LOAD);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_MSEG_RATE), 0.75f);
  for (unsigned int m = 1; m < 4; ++m) EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_MSEG_RATE + m), 0.125f) << m;

  answer = FileSpec::FolderDelay + "/Echo.mp";
  Kick(TAG_LCD_LOAD);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_FLOAT_EQ(commands->GetFloatParam(feedback0), 0.625f);
  EXPECT_FLOAT_EQ(commands->GetFloatParam(feedback1), 0.25f);
}

// The wavetable editor's LOAD offers wavetables: a wave file loads into the
// oscillator shown, and a file of another kind is refused with its kind
// named, the sound unchanged.
TEST_F(LoadSaveEdgesTest, TheWavetableEditorsLoadTakesWaveFilesOnly) {
  Open();
  commands->SetFloatParam(PARAM_MASTER_LEVEL, 0.75f);
  SaveKind(PRESET_KIND_SYNTH, FileSpec::FolderPresets + "/Whole.p");
  SaveKind(PRESET_KIND_ARP, FileSpec::FolderArp + "/Steps.mp");
  commands->SetFloatParam(PARAM_MASTER_LEVEL, 0.3125f);
  std::vector<float> wave(WAVETABLE_LENGTH);
  for (unsigned int k = 0; k < WAVETABLE_LENGTH; ++k) wave[k] = (k % 128) / 128.f - 0.5f;
  char name[16] = "Ramp";
  commands->SetOscWaveTable(wave.data(), name, 0);
  SaveKind(PRESET_KIND_WAVETABLE, FileSpec::FolderOscWaveTables2 + "/Ramp.wav");

  Change(TAG_OSC_EDIT + 1, 1.f);  // the wavetable editor of oscillator 2
  CWaveTableEditor* panel = editor->GetWaveTableEditor();
  ASSERT_TRUE(frame->isChild(panel));
  CControl* load = panel->GetControl(TAG_WT_LOAD);
  ASSERT_NE(load, nullptr);
  auto pressLoad = [&] {
    load->setValue(1.f);
    panel->valueChanged(load);
    load->setValue(0.f);
    panel->valueChanged(load);
  };
  const std::vector<float> before = Sound();
  const struct {
    std::string path;
    const char* says;
  } refused[] = {
      {FileSpec::FolderPresets + "/Whole.p", "a whole preset, where a wavetable or a reference to a built-in wave"},
      {FileSpec::FolderArp + "/Steps.mp", "an Arpeggiator preset, where a wavetable or a reference to a built-in wave"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    messages.clear();
    answer = c.path;
    pressLoad();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Not loaded. " + c.path + ": the wrong kind of file: " + c.says, 0), 0u)
        << messages[0];
    EXPECT_TRUE(Sound() == before);
    EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_MASTER_LEVEL), 0.3125f);
  }

  messages.clear();
  answer = FileSpec::FolderOscWaveTables2 + "/Ramp.wav";
  pressLoad();
  EXPECT_TRUE(messages.empty()) << messages.front();
  char loaded[17] = {0};
  for (unsigned int k = 0; k < 4; ++k) {
    const float word = commands->GetFloatParam(PARAM_WAVETABLE_NAME + 4 * 1 + k);
    std::memcpy(loaded + 4 * k, &word, 4);
  }
  EXPECT_STREQ(loaded, "Ramp");
}

}  // namespace load_save_edges_test
}  // namespace
