// The folder layout below the data root, the extensions and the file-dialog
// filters.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/TempDataDir.h"
#include "engine/FolderLayout.h"
#include "engine/PresetKinds.h"

namespace {
namespace folder_layout_test {

namespace {

// Sets or clears environment variables for one scope.
class CEnvVar {
 public:
  // Saves whether the variable was set and its old text before changing it, so the destructor can
  // put back exactly that state; a null value unsets the variable for the scope.
  CEnvVar(const char* name, const char* value) : m_name(name) {
    const char* old = getenv(name);
    m_had = old != nullptr;
    // The old text is copied out because the string getenv points at may be overwritten by the
    // setenv or unsetenv call that follows.
    if (old) m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // A variable that was absent before is unset again rather than left holding a value; objects in
  // one scope are destroyed in reverse order, so nested changes unwind cleanly.
  ~CEnvVar() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  // The name is held as a copy so the destructor does not depend on the caller's string still
  // being alive.
  std::string m_name, m_old;
  bool m_had = false;
};

// Under a fresh temporary root every path is the root plus a fixed suffix; GetModuleFolder maps a
// module kind to the address of its FileSpec member and gives null for kinds without a module
// folder.
TEST(FileSpec, FoldersKeepTheirNamesBelowTheRoot) {
  CTempDataDir dir;
  const std::string root = dir.Path();
  EXPECT_EQ(FileSpec::PluginDataPath, root);
  const struct {
    // References, not copies: each row reads the FileSpec string as it stands after CTempDataDir
    // has set the root.
    const std::string& value;
    const char* suffix;
  } rows[] = {
      {FileSpec::PathConfigFile, "/config.bin"},
      {FileSpec::FolderPresets, "/Library/Synth Presets"},
      {FileSpec::FolderCCMap, "/Library/Modules/CC Map"},
      {FileSpec::FolderMseg, "/Library/Modules/MSEG"},
      {FileSpec::FolderArp, "/Library/Modules/Arp"},
      {FileSpec::FolderGate, "/Library/Modules/Trancegate"},
      {FileSpec::FolderFxMatrix, "/Library/Modules/FX Matrix"},
      {FileSpec::FolderReverb, "/Library/Modules/FX/Reverb"},
      {FileSpec::FolderDelay, "/Library/Modules/FX/Delay"},
      {FileSpec::FolderEchoes, "/Library/Modules/FX/Echoes"},
      {FileSpec::FolderChorus, "/Library/Modules/FX/Chorus"},
      {FileSpec::FolderFlanger, "/Library/Modules/FX/Flanger"},
      {FileSpec::FolderPhaser, "/Library/Modules/FX/Phaser"},
      {FileSpec::FolderDistortion, "/Library/Modules/FX/Distortion"},
      {FileSpec::FolderTremolo, "/Library/Modules/FX/Tremolo"},
      {FileSpec::FolderEq, "/Library/Modules/FX/EQ"},
      {FileSpec::FolderGrainShifter, "/Library/Modules/FX/GrainShifter"},
      {FileSpec::FolderOscWaveTables, "/Library/Modules/Oscillator"},
      {FileSpec::FolderOscWaveTables2, "/Library/Modules/Oscillator/Wavetables"},
      {FileSpec::FolderSample, "/Library/Modules/Oscillator/Samples"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.value, root + r.suffix);
  // Comparing addresses checks that the member itself is returned, not an equal string.
  EXPECT_EQ(FileSpec::GetModuleFolder(PRESET_KIND_CC_MAP), &FileSpec::FolderCCMap);
  EXPECT_EQ(FileSpec::GetModuleFolder(PRESET_KIND_GRAINSHIFTER), &FileSpec::FolderGrainShifter);
  EXPECT_EQ(FileSpec::GetModuleFolder(PRESET_KIND_SYNTH), nullptr);
  EXPECT_EQ(FileSpec::GetModuleFolder(PRESET_KIND_WAVETABLE), nullptr);
}

// Lookup order shown here: with the data variable unset, an absolute XDG_DATA_HOME gives the root;
// with an empty data value and a relative XDG path, the root comes from HOME plus .local/share.
TEST(FileSpec, RootFallsBackToXdgThenHome) {
  CTempDataDir dir;  // restores the data root afterwards
  {
    CEnvVar data("MORLAVINE_DATA_DIR", nullptr);
    CEnvVar xdg("XDG_DATA_HOME", "/xdg/data");
    CEnvVar home("HOME", "/home/someone");
    // Paths are recomputed here from the environment, so the CEnvVar objects must be in place
    // before this call.
    FileSpec::InitFileSpecs();
    EXPECT_EQ(FileSpec::PluginDataPath, "/xdg/data/Morlavine");
    EXPECT_EQ(FileSpec::FolderSample, "/xdg/data/Morlavine/Library/Modules/Oscillator/Samples");
  }
  {
    CEnvVar data("MORLAVINE_DATA_DIR", "");
    CEnvVar xdg("XDG_DATA_HOME", "relative/not/used");
    CEnvVar home("HOME", "/home/someone");
    FileSpec::InitFileSpecs();
    EXPECT_EQ(FileSpec::PluginDataPath, "/home/someone/.local/share/Morlavine");
    EXPECT_EQ(FileSpec::PathConfigFile, "/home/someone/.local/share/Morlavine/config.bin");
  }
}

// However the environment spells the data folder, its paths are named in
// one form, from the root: no doubled or trailing separator, no "." part,
// a relative folder read from the working folder.
TEST(FileSpec, TheRootIsNamedInOneFormFromTheRoot) {
  // Besides replacing the root, the temporary data dir puts the old one back when it goes out of
  // scope, after the CEnvVar changes made below.
  CTempDataDir dir;  // restores the data root afterwards
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // Running from the temporary folder gives the relative "./rel//data/" row a known absolute
  // result; the old working folder is restored at the end.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  const struct {
    const char *data, *xdg, *home;
    std::string root;
  } rows[] = {
      {"/data/x/", nullptr, nullptr, "/data/x"},
      {"/data//x/./", nullptr, nullptr, "/data/x"},
      {"./rel//data/", nullptr, nullptr, dir.Path() + "/rel/data"},
      {nullptr, "/xdg/data/", nullptr, "/xdg/data/Morlavine"},
      {nullptr, nullptr, "/home/someone/", "/home/someone/.local/share/Morlavine"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.root);
    // All three variables are set or unset for every row, so each row starts from a known
    // environment; a null entry lets the next source in line supply the root.
    CEnvVar data("MORLAVINE_DATA_DIR", r.data);
    CEnvVar xdg("XDG_DATA_HOME", r.xdg);
    CEnvVar home("HOME", r.home);
    FileSpec::InitFileSpecs();
    EXPECT_EQ(FileSpec::PluginDataPath, r.root);
    // Derived folders follow the tidied root, e.g. "/data//x/./" gives "/data/x/Library/Synth
    // Presets".
    EXPECT_EQ(FileSpec::FolderPresets, r.root + "/Library/Synth Presets");
  }
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(FileSpec, ExtensionsAndDialogFiltersAreExact) {
  EXPECT_STREQ(FileSpec::PresetExtension, ".p");
  EXPECT_STREQ(FileSpec::ModuleExtension, ".mp");
  EXPECT_STREQ(FileSpec::WaveTableExtension, ".wav");
  EXPECT_STREQ(FileSpec::SampleExtension, ".wav");
  const struct {
    const char* filter;
    const char* description;
    const char* pattern;
  } rows[] = {
      {FileSpec::PresetDlgFilter, "Preset file (*.p)", "*.p"},
      {FileSpec::ModulePresetDlgFilter, "Module preset file (*.mp)", "*.mp"},
      {FileSpec::OscWaveTableDlgFilter, "Wavetable (*.wav)", "*.wav"},
      {FileSpec::SampleDlgFilter, "WAV Sample (*.wav)", "*.wav"},
  };
  // A filter is the description, a zero byte, then the pattern, with zeros after it; the expected
  // buffer starts all zero, so comparing 32 bytes also checks that padding. For "Preset file
  // (*.p)" (17 chars) the pattern starts at byte 18.
  for (const auto& r : rows) {
    char expected[32] = {0};
    std::memcpy(expected, r.description, std::strlen(r.description));
    std::memcpy(expected + std::strlen(r.description) + 1, r.pattern, std::strlen(r.pattern));
    EXPECT_EQ(std::memcmp(r.filter, expected, 32), 0) << r.description;
  }
}

// False for a missing path and for anything that is not a directory, such as a plain file.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the whole file; a file that cannot be opened gives an empty vector, so the comparison
// fails instead of the test crashing.
std::vector<unsigned char> Bytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
  }
  return bytes;
}

TEST(FileSpec, AFreshRootGetsEveryFolderAndThe55BuiltInWaveFiles) {
  CTempDataDir dir;
  // On an empty root the layout call must create every folder listed below and the built-in wave
  // references.
  ASSERT_TRUE(FileSpec::CreateFolderLayout());
  const std::string* folders[] = {
      &FileSpec::FolderPresets, &FileSpec::FolderCCMap,         &FileSpec::FolderMseg,
      &FileSpec::FolderArp,     &FileSpec::FolderGate,          &FileSpec::FolderFxMatrix,
      &FileSpec::FolderReverb,  &FileSpec::FolderDelay,         &FileSpec::FolderEchoes,
      &FileSpec::FolderChorus,  &FileSpec::FolderFlanger,       &FileSpec::FolderPhaser,
      &FileSpec::FolderDistortion, &FileSpec::FolderTremolo,    &FileSpec::FolderEq,
      &FileSpec::FolderGrainShifter, &FileSpec::FolderOscWaveTables, &FileSpec::FolderOscWaveTables2,
      &FileSpec::FolderSample};
  for (const std::string* folder : folders) EXPECT_TRUE(IsFolder(*folder)) << *folder;
  const std::string builtIn = FileSpec::FolderOscWaveTables + "/Built-In";
  EXPECT_EQ(FileSpec::BuiltInWaveFolder(), builtIn);
  // Each reference: the version word, kind 17 and the wave number, little-endian.
  const struct {
    unsigned int wave;
    const char* name;
  } rows[] = {{0, "Basic Sine"}, {7, "Fatty 4"}, {11, "Rez Resonant 1"}, {26, "Syn Cello"},
              {34, "Tone Organ 1"}, {44, "Noise Classic White"}, {54, "Noise Click"}};
  for (const auto& r : rows) {
    // Each reference is 12 bytes: four header bytes, then kind 17 and the wave number as 32-bit
    // little-endian words, so the number's low byte sits at offset 8.
    const std::vector<unsigned char> expected = {0x57, 0x50, 0x00, 0x03, 17, 0, 0, 0,
                                                 static_cast<unsigned char>(r.wave), 0, 0, 0};
    EXPECT_EQ(Bytes(builtIn + "/" + r.name + ".wav"), expected) << r.name;
  }
  // The order of BUILT_IN_WAVE_NAMES fixes each wave's number: file w must be 12 bytes with w at
  // offset 8.
  for (unsigned int w = 0; w < FileSpec::BUILT_IN_WAVE_COUNT; ++w) {
    const std::vector<unsigned char> bytes = Bytes(builtIn + "/" + FileSpec::BUILT_IN_WAVE_NAMES[w] + ".wav");
    ASSERT_EQ(bytes.size(), 12u) << FileSpec::BUILT_IN_WAVE_NAMES[w];
    EXPECT_EQ(bytes[8], w);
  }
  // An empty problem text means the layout was created without anything to report.
  EXPECT_TRUE(FileSpec::TakeLayoutProblem().empty());
}

TEST(FileSpec, ALayoutNeverReplacesWhatTheUserHas) {
  CTempDataDir dir;
  const std::string builtIn = FileSpec::FolderOscWaveTables + "/Built-In";
  // The quotes keep a root path with spaces as a single argument to mkdir -p.
  ASSERT_EQ(system(("mkdir -p '" + builtIn + "'").c_str()), 0);
  const std::string mine = builtIn + "/Basic Saw.wav";
  FILE* f = std::fopen(mine.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("my own wave", f);
  std::fclose(f);
  // The unusual mode is set so the test can tell whether the file was rewritten or recreated.
  ASSERT_EQ(chmod(mine.c_str(), 0600), 0);
  ASSERT_TRUE(FileSpec::CreateFolderLayout());
  const std::string text = "my own wave";
  EXPECT_EQ(Bytes(mine), std::vector<unsigned char>(text.begin(), text.end()));
  struct stat st;
  ASSERT_EQ(stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The other built-in files are still written next to the user's file.
  EXPECT_EQ(Bytes(builtIn + "/Basic Sine.wav").size(), 12u);
}

TEST(FileSpec, AnUnwritableRootIsReportedOnceAndNothingBreaks) {
  CTempDataDir dir;
  // A root below a plain file can never be made, whoever runs the test.
  const std::string blocker = dir.Path() + "/plain-file";
  FILE* f = std::fopen(blocker.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Every folder creation below a plain file fails, whatever the permissions, so the layout call
  // cannot succeed.
  CEnvVar data("MORLAVINE_DATA_DIR", (blocker + "/Morlavine").c_str());
  FileSpec::InitFileSpecs();
  EXPECT_FALSE(FileSpec::CreateFolderLayout());
  const std::string problem = FileSpec::TakeLayoutProblem();
  // The reported problem names the blocking path so the user can find it.
  EXPECT_NE(problem.find(blocker), std::string::npos) << problem;
  // Told once: a second instance neither retries nor reports again.
  EXPECT_FALSE(FileSpec::CreateFolderLayout());
  EXPECT_TRUE(FileSpec::TakeLayoutProblem().empty());
}

}  // namespace

}  // namespace folder_layout_test
}  // namespace
