// A sound a host starts the unit on, from a preset file or from a saved
// state, is the editor's place in the preset folders: the LCD's arrows step
// on from it as they do from a file clicked in the browser, and a state
// saved after such a start names the file the sound came from.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editor/Editor.h"
#include "editor/EditorTags.h"
#include "editor/pages/FileView.h"
#include "editor/pages/PresetBrowser.h"
#include "engine/FileUtils.h"
#include "engine/FolderLayout.h"
#include "engine/ParamIds.h"
#include "engine/PresetFile.h"
#include "engine/PresetKinds.h"
#include "engine/VoiceManager.h"
#include "host/au/AUCocoaView.h"
#include "host/au/AUSynth.h"
#include "host/au/AUSynthEntry.h"
#include "host/au/AUSynthProperties.h"
#include "host/vst/VstSynth.h"
#include "platform/au/AUComponent.h"
#include "support/TempDataDir.h"

namespace {
namespace au_synth_presets_test {

namespace {

// The folder's presets in the browser's order, each with a master level of
// its own. The first three are there for every test; the others are made
// for the rows that name them: a name holding a backslash (a plain
// character in a file name), listed before B_Two, and a preset in the
// sub-folder Sub of a folder "Linked" that links to the oscillators'
// samples folder, which the walk reaches after the last file.
const char* const NAMES[] = {"A_One", "B_Two", "C_Three", "B\\x", "Linked/Sub/D_Four"};
const float LEVELS[] = {0.125f, 0.375f, 0.625f, 0.25f, 0.875f};
const size_t EVERY_TEST_FILES = 3;
const size_t LINKED_FILE = 4;

class AUSynthPresetsTest : public ::testing::Test {
 protected:
  struct UNIT {
    AudioUnit unit = nullptr;
    std::unique_ptr<CAUCocoaView> view;
    ~UNIT() {
      view.reset();
      if (unit) AudioComponentInstanceDispose(unit);
    }
    CVstSynth* Vst() const {
      CAUSynth* synth = nullptr;
      UInt32 size = sizeof(synth);
      AudioUnitGetProperty(unit, kAUSynthProperty_Instance, kAudioUnitScope_Global, 0, &synth, &size);
      return static_cast<CVstSynth*>(static_cast<AudioEffect*>(synth->GetEffect()->object));
    }
    CEditor* Editor() const { return Vst()->GetEditorObject(); }
    float Level() const { return Vst()->GetVoiceManager()->GetFloatParam(PARAM_MASTER_LEVEL); }
  };

  void SetUp() override {
    ASSERT_TRUE(data.Valid());
    folder = FileSpec::FolderPresets;
    UNIT maker;
    ASSERT_TRUE(Open(maker));
    for (size_t i = 0; i < EVERY_TEST_FILES; ++i) Make(maker, i);
  }

  std::string Path(const std::string& name) const { return folder + "/" + name + ".p"; }

  // Writes file index with its level, through a unit whose level it sets
  // (the linked folder made first for the file below it); Unmake takes it
  // away again.
  void Make(UNIT& maker, size_t index) {
    if (index == LINKED_FILE) {
      ASSERT_EQ(mkdir((FileSpec::FolderSample + "/Sub").c_str(), 0755), 0);
      ASSERT_EQ(symlink(FileSpec::FolderSample.c_str(), (folder + "/Linked").c_str()), 0);
    }
    ICommandHandler* commands = maker.Vst()->GetVoiceManager();
    commands->SetFloatParam(PARAM_MASTER_LEVEL, LEVELS[index]);
    CPresetFile file(nullptr);
    const unsigned int n = commands->SavePreset(file.GetBuffer(), PRESET_KIND_SYNTH, 0);
    ASSERT_GT(n, 0u);
    const std::string path = Path(NAMES[index]);
    ASSERT_TRUE(file.SaveToFile(commands, PRESET_KIND_SYNTH, n, path.c_str(), nullptr, nullptr, nullptr, nullptr))
        << path;
  }
  void Unmake(size_t index) {
    EXPECT_EQ(unlink(Path(NAMES[index]).c_str()), 0);
    if (index == LINKED_FILE) {
      EXPECT_EQ(unlink((folder + "/Linked").c_str()), 0);
      EXPECT_EQ(rmdir((FileSpec::FolderSample + "/Sub").c_str()), 0);
    }
  }

  static bool Open(UNIT& u) {
    return AudioComponentInstanceNew(CAUSynthRegister(), &u.unit) == noErr && u.unit;
  }
  // The editor's window, as a host opens it after the unit.
  static void ShowEditor(UNIT& u) {
    CAUCocoaViewFactory factory;
    u.view.reset(factory.UiViewForAudioUnit(u.unit, 100, 100));
    ASSERT_NE(u.view, nullptr);
    ASSERT_NE(u.Editor()->getFrame(), nullptr);
  }
  static OSStatus LoadFile(UNIT& u, const std::string& path, std::string& message) {
    char text[512] = {};
    AUSynthPresetFileLoad load{path.c_str(), text, sizeof(text)};
    const OSStatus status =
        AudioUnitSetProperty(u.unit, kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &load, sizeof(load));
    message = text;
    return status;
  }
  // One click on an LCD arrow: pressed, then released.
  static void Kick(UNIT& u, long tag) {
    CControl* c = u.Editor()->getControlByTag(tag);
    ASSERT_NE(c, nullptr) << tag;
    for (float v : {1.f, 0.f}) {
      c->setValue(v);
      u.Editor()->valueChanged(c);
    }
  }
  // The state chunk as a host saves it.
  static std::vector<UInt8> Chunk(UNIT& u) {
    void* bytes = nullptr;
    AEffect* effect = u.Vst()->getAeffect();
    const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 1, 0, &bytes, 0.0f);
    if (size <= 0 || !bytes) return {};
    return std::vector<UInt8>(static_cast<UInt8*>(bytes), static_cast<UInt8*>(bytes) + size);
  }
  static bool SetChunk(UNIT& u, std::vector<UInt8> chunk) {
    AEffect* effect = u.Vst()->getAeffect();
    return effect->dispatcher(effect, effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data(), 0.0f) ==
           1;
  }
  // Where an arrow landed: the sound's file, its level and the LCD's name.
  void ExpectOn(UNIT& u, size_t index) {
    const std::string name = NAMES[index];
    EXPECT_EQ(u.Editor()->GetPresetPath(), Path(name));
    EXPECT_FLOAT_EQ(u.Level(), LEVELS[index]);
    EXPECT_EQ(u.Editor()->GetPresetName(), name.substr(name.rfind('/') + 1));
  }

  CTempDataDir data;
  std::string folder;
};

// The data folder named by MORLAVINE_DATA_DIR as given for one scope, the
// working folder (when given) made from for a relative name meanwhile.
class CDataFolderNamed {
 public:
  CDataFolderNamed(const std::string& name, const std::string& from) {
    const char* old = getenv("MORLAVINE_DATA_DIR");
    if (old) m_oldName = old;
    char cwd[4096];
    if (!from.empty() && getcwd(cwd, sizeof(cwd)) && chdir(from.c_str()) == 0) m_oldCwd = cwd;
    setenv("MORLAVINE_DATA_DIR", name.c_str(), 1);
    FileSpec::InitFileSpecs();
  }
  ~CDataFolderNamed() {
    setenv("MORLAVINE_DATA_DIR", m_oldName.c_str(), 1);
    FileSpec::InitFileSpecs();
    if (!m_oldCwd.empty() && chdir(m_oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_oldCwd;
  }
  CDataFolderNamed(const CDataFolderNamed&) = delete;
  CDataFolderNamed& operator=(const CDataFolderNamed&) = delete;

 private:
  std::string m_oldName, m_oldCwd;
};

// The ways a data folder and a preset in it are named in the tests below:
// the folder plainly, with a trailing "/", from the working folder, or
// through a symbolic link to it (a home folder on another disk); the preset
// by its real path or through that link.
struct SPELLING {
  std::string what;
  std::string dataDir;
  std::string from;      // the working folder a relative dataDir is read from
  std::string root;      // the data folder from the root, as the editor names its files
  bool presetThroughLink;
};

std::vector<SPELLING> Spellings(const std::string& real, const std::string& link) {
  const size_t slash = real.rfind('/');
  const std::string parent = real.substr(0, slash), base = real.substr(slash + 1);
  const struct {
    const char* what;
    std::string dataDir, from, root;
  } folders[] = {
      {"plain", real, "", real},
      {"ending in /", real + "/", "", real},
      {"relative", "./" + base + "//", parent, real},
      {"through a link", link, "", link},
  };
  std::vector<SPELLING> all;
  for (const auto& f : folders)
    for (bool throughLink : {false, true})
      all.push_back({std::string("data folder ") + f.what +
                         (throughLink ? ", preset through the link" : ", preset by its real path"),
                     f.dataDir, f.from, f.root, throughLink});
  return all;
}

// Each arrow from the first, a middle and the last file, the ends wrapping
// as the browser's walk does; the window opened after the load (as the
// editor program does) or before it. A name holding a backslash is the
// file's whole name, and the arrow steps on from it; a preset in a folder
// linked into the presets from the samples' folder loads as the preset it
// is in the tree being browsed.
TEST_F(AUSynthPresetsTest, TheLcdArrowsStepOnFromThePresetTheUnitStartedOn) {
  const struct {
    size_t start;
    long tag;
    size_t lands;
  } cases[] = {
      {0, TAG_LCD_NEXT, 1}, {0, TAG_LCD_PREV, 2}, {1, TAG_LCD_NEXT, 2},
      {1, TAG_LCD_PREV, 0}, {2, TAG_LCD_NEXT, 0}, {2, TAG_LCD_PREV, 1},
      {3, TAG_LCD_NEXT, 1}, {2, TAG_LCD_NEXT, LINKED_FILE},
  };
  for (bool windowFirst : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(NAMES[c.start]) + (c.tag == TAG_LCD_NEXT ? " > " : " < ") + NAMES[c.lands] +
                   (windowFirst ? ", window open first" : ""));
      const size_t made = std::max(c.start, c.lands);
      UNIT u;
      ASSERT_TRUE(Open(u));
      if (made >= EVERY_TEST_FILES) Make(u, made);
      if (windowFirst) ShowEditor(u);
      std::string message;
      ASSERT_EQ(LoadFile(u, Path(NAMES[c.start]), message), noErr) << message;
      if (!windowFirst) ShowEditor(u);
      u.view->TimerTick();
      ExpectOn(u, c.start);
      Kick(u, c.tag);
      ExpectOn(u, c.lands);
      if (made >= EVERY_TEST_FILES) Unmake(made);
    }
  }
}

// The arrows step on from the preset the unit started on, whatever the
// spelling of the data folder and of the preset: from the first, a middle
// and the last file, each way. The file they land on is named from the
// data folder's one form (no doubled or trailing separator).
TEST_F(AUSynthPresetsTest, TheLcdArrowsStepOnWhateverTheDataFolderAndThePresetAreNamed) {
  const std::string link = data.Path() + "/linked";
  ASSERT_EQ(symlink(data.Path().c_str(), link.c_str()), 0);
  const struct {
    size_t start;
    long tag;
    size_t lands;
  } cases[] = {
      {0, TAG_LCD_NEXT, 1}, {0, TAG_LCD_PREV, 2}, {1, TAG_LCD_NEXT, 2},
      {1, TAG_LCD_PREV, 0}, {2, TAG_LCD_NEXT, 0}, {2, TAG_LCD_PREV, 1},
  };
  for (const SPELLING& spelling : Spellings(data.Path(), link)) {
    const std::string named = (spelling.presetThroughLink ? link : data.Path()) + "/Library/Synth Presets/";
    for (const auto& c : cases) {
      SCOPED_TRACE(spelling.what + ": " + NAMES[c.start] + (c.tag == TAG_LCD_NEXT ? " >" : " <"));
      CDataFolderNamed folderNamed(spelling.dataDir, spelling.from);
      UNIT u;
      ASSERT_TRUE(Open(u));
      std::string message;
      ASSERT_EQ(LoadFile(u, named + NAMES[c.start] + ".p", message), noErr) << message;
      ShowEditor(u);
      u.view->TimerTick();
      EXPECT_EQ(u.Editor()->GetPresetName(), NAMES[c.start]);
      Kick(u, c.tag);
      EXPECT_EQ(u.Editor()->GetPresetName(), NAMES[c.lands]);
      EXPECT_FLOAT_EQ(u.Level(), LEVELS[c.lands]);
      EXPECT_EQ(u.Editor()->GetPresetPath(), spelling.root + "/Library/Synth Presets/" + NAMES[c.lands] + ".p");
    }
  }
}

// A state saved after a start on a file names it in one form, and restored
// in the same setup the arrows step on from it, whatever the spelling of
// the data folder and the preset. A state that names the file with doubled
// separators (as one saved with a data folder ending in "/" did) restores
// to its one form and steps on from it too.
TEST_F(AUSynthPresetsTest, AStateRestoredStepsOnWhateverTheDataFolderAndThePresetAreNamed) {
  const std::string link = data.Path() + "/linked";
  ASSERT_EQ(symlink(data.Path().c_str(), link.c_str()), 0);
  std::vector<std::pair<std::string, std::vector<UInt8>>> states;  // what the state names, the state
  for (const SPELLING& spelling : Spellings(data.Path(), link)) {
    SCOPED_TRACE(spelling.what);
    const std::string named = (spelling.presetThroughLink ? link : data.Path()) + "/Library/Synth Presets/B_Two.p";
    CDataFolderNamed folderNamed(spelling.dataDir, spelling.from);
    UNIT started;
    ASSERT_TRUE(Open(started));
    std::string message;
    ASSERT_EQ(LoadFile(started, named, message), noErr) << message;
    for (long tag : {TAG_LCD_NEXT, TAG_LCD_PREV}) {
      SCOPED_TRACE(tag == TAG_LCD_NEXT ? ">" : "<");
      UNIT restored;
      ASSERT_TRUE(Open(restored));
      ASSERT_TRUE(SetChunk(restored, Chunk(started)));
      ShowEditor(restored);
      restored.view->TimerTick();
      EXPECT_EQ(restored.Editor()->GetPresetPath(), named);
      Kick(restored, tag);
      EXPECT_EQ(restored.Editor()->GetPresetName(), tag == TAG_LCD_NEXT ? "C_Three" : "A_One");
      EXPECT_FLOAT_EQ(restored.Level(), tag == TAG_LCD_NEXT ? LEVELS[2] : LEVELS[0]);
    }
  }
  {
    SCOPED_TRACE("a state naming the file with doubled separators");
    UNIT old;
    ASSERT_TRUE(Open(old));
    old.Editor()->InitPresetBrowserCategorySelection(data.Path() + "//Library/./Synth Presets//B_Two.p");
    UNIT restored;
    ASSERT_TRUE(Open(restored));
    ASSERT_TRUE(SetChunk(restored, Chunk(old)));
    ShowEditor(restored);
    restored.view->TimerTick();
    EXPECT_EQ(restored.Editor()->GetPresetPath(), Path("B_Two"));
    Kick(restored, TAG_LCD_NEXT);
    EXPECT_EQ(restored.Editor()->GetPresetPath(), Path("C_Three"));
  }
}

// A path given from the working folder, with "." and ".." parts, names the
// same file from the root: the arrows step from it and a state saved later
// names it where it is restored.
TEST_F(AUSynthPresetsTest, ARelativePathIsTheFileFromTheRoot) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(data.Path().c_str()), 0);
  const std::string inData = folder.substr(data.Path().size() + 1);
  const std::string last = inData.substr(inData.rfind('/') + 1);
  const std::string relative = "./" + inData + "/../" + last + "//B_Two.p";
  UNIT u;
  ASSERT_TRUE(Open(u));
  std::string message;
  const OSStatus status = LoadFile(u, relative, message);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_EQ(status, noErr) << relative << ": " << message;
  ShowEditor(u);
  ExpectOn(u, 1);
  Kick(u, TAG_LCD_NEXT);
  ExpectOn(u, 2);
}

// The state saved after a start on a file is the one saved after a click on
// that file in the browser, byte for byte; restored into a fresh unit (before
// its window opens, as the editor program does, or into an open one), the
// arrows step on from that file.
TEST_F(AUSynthPresetsTest, AStateSavedAfterAStartOnAFileNamesItAndTheArrowsStepFromIt) {
  UNIT started;
  ASSERT_TRUE(Open(started));
  std::string message;
  ASSERT_EQ(LoadFile(started, Path("B_Two"), message), noErr) << message;
  const std::vector<UInt8> afterStart = Chunk(started);
  ASSERT_FALSE(afterStart.empty());

  UNIT clicked;
  ASSERT_TRUE(Open(clicked));
  ShowEditor(clicked);
  CEditor* editor = clicked.Editor();
  editor->ShowPresetBrowser(0);
  editor->GetPresetBrowser()->GetFileView()->SetDirectory(folder);
  editor->GetPresetBrowser()->GetFileView()->SelectPreset("B_Two");
  editor->ClosePresetBrowser(false);
  ExpectOn(clicked, 1);
  EXPECT_TRUE(Chunk(clicked) == afterStart);

  for (bool windowFirst : {false, true}) {
    for (long tag : {TAG_LCD_NEXT, TAG_LCD_PREV}) {
      SCOPED_TRACE(std::string(tag == TAG_LCD_NEXT ? ">" : "<") + (windowFirst ? ", window open first" : ""));
      UNIT restored;
      ASSERT_TRUE(Open(restored));
      if (windowFirst) ShowEditor(restored);
      ASSERT_TRUE(SetChunk(restored, afterStart));
      if (!windowFirst) ShowEditor(restored);
      restored.view->TimerTick();
      ExpectOn(restored, 1);
      Kick(restored, tag);
      ExpectOn(restored, tag == TAG_LCD_NEXT ? 2 : 0);
    }
  }

  // The factory sound names no file.
  ASSERT_EQ(LoadFile(started, "??", message), noErr) << message;
  EXPECT_EQ(started.Editor()->GetPresetPath(), "");
}

}  // namespace

}  // namespace au_synth_presets_test
}  // namespace
