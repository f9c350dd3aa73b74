// Path splitting and the dialog stand-ins.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/FileUtils.h"
#include "support/TempDataDir.h"

namespace {
namespace file_utils_test {

TEST(FileUtils, SplitsPaths) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      {"/x/y/name.p", "/x/y", "name", ".p"},
      {"C:\\x\\y\\name.p", "C:\\x\\y\\name.p", "C:\\x\\y\\name", ".p"},  // a backslash is part of a name
      {"/x\\y/name.p", "/x\\y", "name", ".p"},  // and of a folder's
      {"/lib/Pad.saw.v2.wav", "/lib", "Pad.saw.v2", ".wav"},
      {"/lib/README", "/lib", "README", ""},
      {"name.mp", "name.mp", "name", ".mp"},
      {"plain", "plain", "plain", ""},
      {"/a.b/c", "/a.b", "c", ".b/c"},  // the extension is taken from the whole path
      {"/a/trailing.", "/a", "trailing", "."},
      {"/a/.hidden", "/a", "", ".hidden"},
      {"/a/dir/", "/a/dir", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileUtils::ExtractDirPath(c.path), c.dir);
    EXPECT_EQ(FileUtils::ExtractFileName(c.path), c.name);
    EXPECT_EQ(FileUtils::ExtractExtension(c.path), c.extension);
  }
}

TEST(FileUtils, DialogsReportCancelAndLeavePathUnchanged) {
  std::string path = "/keep/me.p";
  EXPECT_FALSE(FileUtils::ShowLoadFileDialog(path, "Load", ".p"));
  EXPECT_FALSE(FileUtils::ShowLoadFileDialog(path, "Load", nullptr));
  EXPECT_FALSE(FileUtils::ShowSaveFileDialog(path, "/keep", "Save", "wav", "x"));
  EXPECT_FALSE(FileUtils::ShowSaveFileDialog(path, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(path, "/keep/me.p");
}

TEST(FileUtils, ExtensionsCompareWithoutRegardToCase) {
  struct Case {
    const char* path;
    const char* extension;
    bool has;
  };
  const Case cases[] = {
      {"/x/a.wav", ".wav", true},   {"/x/SNARE.WAV", ".wav", true}, {"/x/Upper.P", "p", true},
      {"/x/a.mp", ".p", false},     {"/x/a.wav.p", ".wav", false},  {"/x/.wav", ".wav", false},
      {"/x.wav/name", ".wav", false}, {"mywave", ".wav", false},    {"any", nullptr, true},
      {"/x/a\\.wav", ".wav", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FileUtils::HasExtension(c.path, c.extension), c.has) << c.path;
}

TEST(FileUtils, ALoadKeepsTheFilesOwnSpellingOfItsExtension) {
  CTempDataDir dir;
  const std::string root = dir.Path();
  for (const char* name : {"Upper.P", "lower.p", "Both.p", "Both.P", "Mixed.Wav"}) {
    FILE* f = std::fopen((root + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  const struct {
    const char* asked;
    const char* found;
  } rows[] = {
      {"Upper.p", "Upper.P"}, {"lower.p", "lower.p"}, {"Both.p", "Both.p"},
      {"Mixed.wav", "Mixed.Wav"}, {"upper.p", "upper.p"},  // the name itself keeps its case
      {"missing.p", "missing.p"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(FileUtils::ResolveExtensionCase(root + "/" + r.asked), root + "/" + r.found) << r.asked;
}

// Whether a file lies in a folder is decided by what the two name, however
// either is spelled: with doubled, "." or trailing parts, from the working
// folder, through a symbolic link to the folder, or by the real path of a
// folder named through one. The file comes back spelled from the folder as
// given (in its one form).
TEST(FileUtils, AFileIsInAFolderWhateverTheSpellingOfEither) {
  CTempDataDir dir;
  const std::string real = dir.Path() + "/Real";
  const std::string link = dir.Path() + "/Link";  // -> Real
  const std::string outside = dir.Path() + "/Out";
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((real + "/Sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (real + "/ToOut").c_str()), 0);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  const struct {
    std::string path, folder;
    std::string in;  // the path spelled from the folder; "" when not in it
  } rows[] = {
      {real + "/Sub/x.p", real, real + "/Sub/x.p"},
      {real + "//Sub/./x.p", real + "/", real + "/Sub/x.p"},
      {"Real/Sub/x.p", "./Real//", real + "/Sub/x.p"},
      {real + "/x.p", "Real", real + "/x.p"},
      {link + "/Sub/x.p", real, real + "/Sub/x.p"},
      {real + "/Sub/x.p", link + "/", link + "/Sub/x.p"},
      {link + "/x.p", link, link + "/x.p"},
      {"Link/Sub/../x.p", "Real", real + "/x.p"},
      {real + "/ToOut/../Sub/x.p", real, ""},  // the link's ".." leads to the outside folder's parent
      {real + "/ToOut/x.p", outside, outside + "/x.p"},
      {real + "Sub/x.p", real, ""},  // a name that begins with the folder's
      {real, real, ""},
      {link, real, ""},
      {real + "/Sub/../../x.p", real, ""},
      {dir.Path() + "/x.p", link, ""},
      {"", real, ""},
      {real + "/x.p", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path + " in " + r.folder);
    std::string in = "unchanged";
    EXPECT_EQ(FileUtils::IsInFolder(r.path, r.folder, &in), !r.in.empty());
    EXPECT_EQ(in, r.in.empty() ? "unchanged" : r.in);
  }
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace file_utils_test
}  // namespace
