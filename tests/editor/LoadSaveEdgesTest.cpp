// The editor's loads and saves at their edges. A browser of one kind of
// module preset takes no file of another kind, and a file the engine
// refuses after it was read is reported like any failed load: either way
// the sound, the browser's choice and memory, and the preset's path and
// author stay as they were. A file named in the open dialog is named when
// it does not load; a name as long as the file system takes saves.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "EditorFixture.h"
#include "editor/pages/FileView.h"
#include "editor/pages/PresetBrowser.h"
#include "engine/FolderLayout.h"
#include "engine/ParamIds.h"
#include "engine/PresetFile.h"
#include "engine/PresetKinds.h"
#include "engine/SynthTypes.h"
#include "support/TempDataDir.h"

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
