// The editor on a data folder nothing has been written to yet: the built-in
// waves can be stepped through and browsed, every save either writes its
// file or tells the user why not, the dialogs start in the category's
// folder and module saves propose a name; a file that does not load tells
// the user why and changes nothing; the browser lists files whatever
// the case of their extension and scrolls with the wheel.
#include <sys/stat.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "EditorFixture.h"
#include "editor/StringLists.h"
#include "editor/pages/DirectoryView.h"
#include "editor/pages/FileView.h"
#include "editor/pages/PresetBrowser.h"
#include "editor/pages/SampleEditor.h"
#include "engine/FolderLayout.h"
#include "engine/GlobalSynth.h"
#include "engine/PresetFile.h"
#include "support/TempDataDir.h"
#include "engine/ParamIds.h"

namespace {
namespace fresh_install_test {

namespace {

// The user's answers to the save and open dialogs, and the messages shown.
struct DIALOGS {
  std::vector<std::string> folders;  // where each dialog started
  std::vector<std::string> names;    // the proposed names
  std::vector<std::string> messages;
  std::string answer;                // the path chosen ("" cancels)
};

}  // namespace

class FreshInstallTest : public CEditorTest {
 protected:
  void SetUp() override {
    // The data root is this test's own, fresh one (made before the
    // instrument, which lays it out).
    ASSERT_TRUE(data.Valid());
    CEditorTest::SetUp();
    SetFileDialogResponder([this](bool, const char* folder, const char*, const char* name, std::string& chosen) {
      dialogs.folders.push_back(folder ? folder : "");
      dialogs.names.push_back(name ? name : "");
      chosen = dialogs.answer;
      return !chosen.empty();
    });
    SetMessageResponder([this](const std::string& text) { dialogs.messages.push_back(text); });
  }
  void TearDown() override {
    SetMessageResponder(nullptr);
    CEditorTest::TearDown();
  }
  unsigned int Osc1Mode() { return commands->GetIntParam(PARAM_OSC_MODE); }

  CTempDataDir data;
  DIALOGS dialogs;
};

TEST_F(FreshInstallTest, Osc1StepsThroughAllBuiltInWavesAndBackAndTheBrowserListsThem) {
  Open();
  const unsigned int first = Osc1Mode();
  ASSERT_LT(first, 55u);
  // Forward: every built-in wave once, in the browser's name order, the
  // stored mode following the file's wave number; then round to the start.
  std::vector<unsigned int> forward;
  for (int i = 0; i < 55; ++i) {
    Kick(TAG_OSC_NEXT);
    forward.push_back(Osc1Mode());
  }
  EXPECT_EQ(forward.back(), first);
  std::set<unsigned int> seen(forward.begin(), forward.end());
  EXPECT_EQ(seen.size(), 55u);
  EXPECT_EQ(*seen.rbegin(), 54u);
  // The name the browser selected is the wave's file name.
  EXPECT_EQ(editor->GetPresetBrowser()->GetSelectedFile(), slGenWaveformFiles[Osc1Mode()]);
  // Back: the same waves in reverse order.
  std::vector<unsigned int> backward;
  for (int i = 0; i < 55; ++i) {
    Kick(TAG_OSC_PREV);
    backward.push_back(Osc1Mode());
  }
  std::vector<unsigned int> expected(forward.rbegin() + 1, forward.rend());
  expected.push_back(first);
  EXPECT_EQ(backward, expected);

  // The name button opens the "Oscillator" browser at the built-in folder,
  // which lists the 55 names.
  Change(430, 1.f);
  CPresetBrowser* browser = editor->GetPresetBrowser();
  EXPECT_EQ(browser->GetTitle(), "Oscillator");
  EXPECT_EQ(browser->GetSelectedDirectory(), FileSpec::BuiltInWaveFolder());
  std::vector<std::string> names = browser->GetFileNames();
  std::vector<std::string> all(slGenWaveformFiles.begin(), slGenWaveformFiles.end());
  std::sort(names.begin(), names.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(names, all);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FreshInstallTest, SavesOnAFreshFolderWriteAndFailedSavesSayWhy) {
  Open();
  struct SAVE {
    const char* what;
    std::string folder;  // where its dialog should start
    std::function<void()> run;
    const char* file;
  } saves[] = {
      {"preset", FileSpec::FolderPresets, [this] { Kick(TAG_LCD_SAVE); }, "a.p"},
      {"reverb module", FileSpec::FolderReverb, [this] { editor->OnSaveModulePreset(PRESET_KIND_REVERB, 0); },
       "a.mp"},
      {"MSEG module", FileSpec::FolderMseg, [this] { editor->OnSaveModulePreset(PRESET_KIND_MSEG, 0); }, "a.mp"},
      {"wavetable", FileSpec::FolderOscWaveTables2, [this] { editor->SaveWaveTablePreset(0); }, "a.wav"},
  };
  for (SAVE& s : saves) {
    SCOPED_TRACE(s.what);
    dialogs = DIALOGS();
    dialogs.answer = s.folder + "/" + s.file;
    s.run();
    ASSERT_EQ(dialogs.folders.size(), 1u);
    EXPECT_EQ(dialogs.folders[0], s.folder);
    // Every save proposes a name.
    EXPECT_FALSE(dialogs.names[0].empty());
    struct stat st;
    EXPECT_EQ(stat(dialogs.answer.c_str(), &st), 0);
    EXPECT_TRUE(dialogs.messages.empty());

    // Into a folder that is not there: nothing written, and the user is told.
    dialogs = DIALOGS();
    dialogs.answer = s.folder + "/gone/" + s.file;
    s.run();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find(dialogs.answer), std::string::npos) << dialogs.messages[0];

    // Cancelled: no message.
    dialogs = DIALOGS();
    s.run();
    EXPECT_TRUE(dialogs.messages.empty());
  }
  EXPECT_EQ(dialogs.names.size(), 1u);
  dialogs = DIALOGS();
  editor->OnSaveModulePreset(PRESET_KIND_REVERB, 0);
  EXPECT_EQ(dialogs.names, (std::vector<std::string>{"Reverb"}));
}

TEST_F(FreshInstallTest, OpenDialogsStartInTheCategoryFolderAndAFailedLoadChangesNothing) {
  Open();
  const float before = commands->GetFloatParam(PARAM_MASTER_LEVEL);
  dialogs.answer = FileSpec::FolderPresets + "/missing.p";
  Kick(TAG_LCD_LOAD);
  ASSERT_EQ(dialogs.folders.size(), 1u);
  EXPECT_EQ(dialogs.folders[0], FileSpec::FolderPresets);
  EXPECT_EQ(commands->GetFloatParam(PARAM_MASTER_LEVEL), before);
  EXPECT_EQ(editor->GetCategoryFile(0), "");
}

TEST_F(FreshInstallTest, FailedLoadsSayWhyAndChangeNothingCancelledOnesSayNothing) {
  Open();
  // Damaged files of every kind the user can pick: a preset cut to a third,
  // a module preset and a wavetable that are no such thing, a sample with
  // no WAV header.
  CPresetFile file(host->effect->GetGlobalSynth());
  const unsigned int n = commands->SavePreset(file.GetBuffer(), PRESET_KIND_SYNTH, 0);
  std::vector<unsigned char> image;
  ASSERT_TRUE(file.SaveToMemory(commands, PRESET_KIND_SYNTH, n, image));
  image.resize(image.size() / 3);
  const std::string junk = "junk";
  auto write = [](const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(data, 1, size, f), size);
    std::fclose(f);
  };
  const std::string preset = FileSpec::FolderPresets + "/damaged.p";
  const std::string module = FileSpec::FolderReverb + "/damaged.mp";
  const std::string wave = FileSpec::FolderOscWaveTables2 + "/damaged.wav";
  const std::string sample = FileSpec::FolderSample + "/damaged.wav";
  write(preset, image.data(), image.size());
  write(module, junk.data(), junk.size());
  write(wave, junk.data(), junk.size());
  write(sample, junk.data(), junk.size());

  // The sound before: a changed knob and a sample in oscillator 1.
  commands->SetFloatParam(PARAM_MASTER_LEVEL, 0.3125f);
  std::vector<float> ramp(500);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 500.f;
  char name[] = "Ramp";
  ASSERT_TRUE(commands->LoadSampleFromMemory(0, ramp.data(), ramp.data(), 500, 44100.f, name));
  // (Showing the sample editor puts the oscillator in sample mode.)
  editor->ShowSampleEditor(0);
  CSampleEditor* panel = editor->GetSampleEditor();
  ASSERT_NE(panel, nullptr);
  const unsigned int mode = Osc1Mode();

  auto browse = [this](unsigned int category, const std::string& folder) {
    editor->ShowPresetBrowser(category);
    editor->GetPresetBrowser()->GetFileView()->SetDirectory(folder);
    editor->GetPresetBrowser()->GetFileView()->SelectPreset("damaged");
  };
  auto sampleEditorLoad = [panel] {
    CControl* load = CEditor::getViewControlByTag(panel, CSampleEditor::TAG_LOAD);
    ASSERT_NE(load, nullptr);
    load->setValue(1.f);
    panel->valueChanged(load);
    load->setValue(0.f);
    panel->valueChanged(load);
  };
  struct LOAD {
    const char* what;
    std::string answer;  // the open dialog's answer (unused by the browser)
    std::function<void()> run;
    const char* reason;
    bool named;  // the message names the file (the editor knew its path)
  } loads[] = {
      {"preset from the browser", "", [&] { browse(0, FileSpec::FolderPresets); },
       "cut short: the parameter block is incomplete", true},
      {"preset from the open dialog", preset, [this] { Kick(TAG_LCD_LOAD); },
       "cut short: the parameter block is incomplete", false},
      {"module preset from the browser", "", [&] { browse(PRESET_KIND_REVERB, FileSpec::FolderReverb); },
       "not a preset file of a known version", true},
      {"wavetable from the open dialog", wave, [this] { Kick(TAG_LCD_LOAD); },
       "named .wav, but not a WAV file a wavetable can be read from", false},
      {"sample from the browser", "", [&] { browse(BROWSER_CATEGORY_SAMPLES, FileSpec::FolderSample); },
       "not a WAV file", true},
      {"sample from the sample editor", sample, sampleEditorLoad, "not a WAV file", true},
  };
  for (LOAD& l : loads) {
    SCOPED_TRACE(l.what);
    dialogs = DIALOGS();
    dialogs.answer = l.answer;
    l.run();
    EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_MASTER_LEVEL), 0.3125f);
    EXPECT_EQ(Osc1Mode(), mode);
    EXPECT_STREQ(commands->GetLoadedSamplePath(0), "Ramp");
    EXPECT_EQ(dialogs.messages.size(), 1u);
    if (dialogs.messages.size() != 1) continue;
    const std::string& message = dialogs.messages[0];
    EXPECT_EQ(message.rfind("Not loaded. ", 0), 0u) << message;
    EXPECT_NE(message.find(l.reason), std::string::npos) << message;
    if (l.named) {
      EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    }
  }

  // A cancelled open dialog asked for nothing: no message.
  for (LOAD& l : loads) {
    if (l.answer.empty()) continue;
    SCOPED_TRACE(std::string(l.what) + ", cancelled");
    dialogs = DIALOGS();
    l.run();
    EXPECT_EQ(dialogs.folders.size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
  }
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_MASTER_LEVEL), 0.3125f);
}

TEST_F(FreshInstallTest, FilesAreListedAndLoadedWhateverTheCaseOfTheirExtension) {
  Open();
  const std::string bank = FileSpec::FolderPresets + "/Case";
  ASSERT_EQ(mkdir(bank.c_str(), 0755), 0);
  // A preset saved under an upper-case extension, with a changed knob.
  commands->SetFloatParam(PARAM_MASTER_LEVEL, 0.125f);
  CPresetFile file(host->effect->GetGlobalSynth());
  const unsigned int n = commands->SavePreset(file.GetBuffer(), 0, 0);
  ASSERT_TRUE(file.SaveToFile(commands, 0, n, (bank + "/Upper.P").c_str(), nullptr, nullptr, nullptr, nullptr));
  commands->SetFloatParam(PARAM_MASTER_LEVEL, 0.75f);
  editor->InitPresetBrowserCategorySelection(bank + "/Upper.P");
  editor->ShowPresetBrowser(0);
  CPresetBrowser* browser = editor->GetPresetBrowser();
  browser->GetFileView()->SetDirectory(bank);
  EXPECT_EQ(browser->GetFileNames(), (std::vector<std::string>{"Upper"}));
  browser->GetFileView()->SelectPreset("Upper");
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_MASTER_LEVEL), 0.125f);
}

TEST_F(FreshInstallTest, TheWheelScrollsTheFileListAndTheFolderTree) {
  Open();
  const std::string many = FileSpec::FolderPresets + "/Many";
  ASSERT_EQ(mkdir(many.c_str(), 0755), 0);
  for (int i = 0; i < 120; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "/P%03d.p", i);
    FILE* f = std::fopen((many + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::snprintf(name, sizeof(name), "/F%03d", i);
    ASSERT_EQ(mkdir((FileSpec::FolderPresets + name).c_str(), 0755), 0);
  }
  editor->ShowPresetBrowser(0);
  CPresetBrowser* browser = editor->GetPresetBrowser();
  browser->InitRoot(FileSpec::FolderPresets, "Presets");
  ASSERT_GT(browser->GetDirectoryView()->GetCount(), CDirectoryView::VISIBLE_ROWS);
  browser->GetFileView()->SetDirectory(many);
  struct PANE {
    CView* view;
    std::function<unsigned int()> first;
  } panes[] = {
      {browser->GetFileView(), [browser] { return browser->GetFileView()->GetFirstItem(); }},
      {browser->GetDirectoryView(), [browser] { return browser->GetDirectoryView()->GetFirstRow(); }},
  };
  for (PANE& p : panes) {
    // The wheel over the pane's middle, in frame coordinates.
    CRect r = p.view->getViewSize();
    CPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    p.view->getParentView()->localToFrame(at);
    ASSERT_EQ(p.first(), 0u);
    frame->onWheel(at, -1.f, 0);
    const unsigned int down = p.first();
    EXPECT_GT(down, 0u);
    frame->onWheel(at, -1.f, 0);
    EXPECT_GT(p.first(), down);
    frame->onWheel(at, 1.f, 0);
    frame->onWheel(at, 1.f, 0);
    frame->onWheel(at, 1.f, 0);
    EXPECT_EQ(p.first(), 0u);
  }
}

TEST_F(FreshInstallTest, TheDataFolderMessageShowsOverAPaintedEditor) {
  // Data folders that cannot be made (their root lies below a plain file):
  // the editor's first tick tells the user, over the editor already drawn.
  const std::string blocker = data.Path() + "/plain-file";
  FILE* f = std::fopen(blocker.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const std::string root = data.Path();
  setenv("MORLAVINE_DATA_DIR", (blocker + "/Morlavine").c_str(), 1);
  FileSpec::InitFileSpecs();
  EXPECT_FALSE(FileSpec::CreateFolderLayout());
  Open();
  // The window's image when the message shows: the editor's picture, not
  // the blank image of a window never drawn.
  long painted = -1;
  SetMessageResponder([&](const std::string& text) {
    dialogs.messages.push_back(text);
    cairo_surface_t* image = frame->getSurface();
    cairo_surface_flush(image);
    const unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    painted = 0;
    for (int y = 0; y < h; y += 7)
      for (int x = 0; x < w; x += 7) {
        uint32_t px;
        std::memcpy(&px, pixels + y * stride + x * 4, 4);
        if ((px & 0xffffff) != 0) ++painted;
      }
    painted = painted * 100 / ((w / 7 + 1) * (h / 7 + 1));
  });
  editor->notify(nullptr, CVSTGUITimer::kMsgTimer);
  setenv("MORLAVINE_DATA_DIR", root.c_str(), 1);
  FileSpec::InitFileSpecs();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find("incomplete"), std::string::npos) << dialogs.messages[0];
  EXPECT_GT(painted, 90) << "per cent of the window painted";
}

}  // namespace fresh_install_test
}  // namespace
