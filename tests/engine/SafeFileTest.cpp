// The one file writer: whole files or nothing, links kept, permission bits
// kept, devices and pipes refused; and the check of a name to be written
// later.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/SafeFile.h"
#include "platform/TemporaryFiles.h"
#include "support/ChildProcess.h"
#include "support/TempDataDir.h"

namespace {
namespace safe_file_test {

namespace {

std::string ReadText(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
    std::fclose(f);
  }
  return text;
}

void PutText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The folder's entries other than the given ones (left-over temporary
// files).
size_t EntryCount(const std::string& folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    closedir(d);
  }
  return n;
}

class SafeFileTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir.Path() + "/" + name; }
  CTempDataDir dir;
};

}  // namespace

TEST_F(SafeFileTest, ANewFileGetsTheUsualPermissionsAndAnExistingOneKeepsItsOwn) {
  const mode_t mask = umask(022);
  std::string error;
  ASSERT_TRUE(SafeFile::WriteAll(File("new.p"), "abc", 3, error)) << error;
  EXPECT_EQ(ReadText(File("new.p")), "abc");
  EXPECT_EQ(ModeOf(File("new.p")), 0644u);

  const mode_t kept[] = {0600, 0640, 0664, 0755};
  for (mode_t mode : kept) {
    PutText(File("old.p"), "old");
    ASSERT_EQ(chmod(File("old.p").c_str(), mode), 0);
    ASSERT_TRUE(SafeFile::WriteAll(File("old.p"), "replaced", 8, error)) << error;
    EXPECT_EQ(ReadText(File("old.p")), "replaced");
    EXPECT_EQ(ModeOf(File("old.p")), mode) << std::oct << mode;
  }
  umask(mask);
  // Nothing else is left in the folder.
  EXPECT_EQ(EntryCount(dir.Path()), 2u);
}

TEST_F(SafeFileTest, ALinkKeepsPointingWhereItDidAndItsTargetIsReplaced) {
  ASSERT_EQ(mkdir(File("real").c_str(), 0755), 0);
  PutText(File("real/target.p"), "old");
  ASSERT_EQ(symlink("real/target.p", File("link.p").c_str()), 0);
  std::string error;
  ASSERT_TRUE(SafeFile::WriteAll(File("link.p"), "new", 3, error)) << error;
  struct stat st;
  ASSERT_EQ(lstat(File("link.p").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadText(File("real/target.p")), "new");
  // The temporary file was made beside the target, not beside the link.
  EXPECT_EQ(EntryCount(File("real")), 1u);
}

TEST_F(SafeFileTest, AFolderAPipeOrADeviceIsRefusedAndLeftAsItIs) {
  ASSERT_EQ(mkdir(File("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(File("pipe").c_str(), 0644), 0);
  struct CASE {
    std::string path;
    const char* says;
  } cases[] = {
      {File("folder"), "folder"},
      {File("pipe"), "pipe"},
      {"/dev/null", "device"},
  };
  for (const CASE& c : cases) {
    std::string error;
    CSafeFile file;
    EXPECT_FALSE(file.Open(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_FALSE(SafeFile::CheckWritable(c.path, error)) << c.path;
  }
  struct stat st;
  ASSERT_EQ(lstat(File("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(SafeFileTest, AFailedOrDiscardedWriteLeavesTheOldFileAndNoTemporaryFile) {
  PutText(File("keep.p"), "old");
  {
    CSafeFile file;
    std::string error;
    ASSERT_TRUE(file.Open(File("keep.p"), error)) << error;
    file.Write("half", 4);
    // Dropped without Commit.
  }
  EXPECT_EQ(ReadText(File("keep.p")), "old");
  EXPECT_EQ(EntryCount(dir.Path()), 1u);

  std::string error;
  EXPECT_FALSE(SafeFile::WriteAll(File("missing/x.p"), "x", 1, error));
  EXPECT_NE(error.find(File("missing/x.p")), std::string::npos) << error;
}

// Any name the file system takes is written, up to its longest (255 bytes
// here), also in a script of several bytes a character; a new file and a
// replaced one alike, and no temporary file is left beside it.
TEST_F(SafeFileTest, NamesUpToTheLongestTheFolderTakesAreWritten) {
  const std::string umlaut = "\xc3\xa4";  // two bytes
  const struct {
    std::string name;
  } cases[] = {
      {std::string(240, 'a')}, {std::string(241, 'b')}, {std::string(250, 'c') + ".p"},
      {std::string(255, 'd')}, {std::string(1, 'e') + [&] {
         std::string text;
         for (int i = 0; i < 127; ++i) text += umlaut;
         return text;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    ASSERT_LE(c.name.size(), 255u);
    const std::string path = File(c.name);
    for (const char* content : {"first", "second"}) {
      std::string error;
      EXPECT_TRUE(SafeFile::WriteAll(path, content, std::strlen(content), error)) << error;
      EXPECT_EQ(ReadText(path), content);
      EXPECT_EQ(EntryCount(dir.Path()), 1u);
    }
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

TEST_F(SafeFileTest, CheckWritableNamesWhatIsWrongBeforeAnythingIsWritten) {
  PutText(File("file.aupreset"), "x");
  ASSERT_EQ(symlink("nowhere/x", File("dangling").c_str()), 0);
  PutText(File("plain"), "x");
  struct CASE {
    std::string path;
    bool ok;
    const char* says;
  } cases[] = {
      {File("file.aupreset"), true, ""},
      {File("fresh.aupreset"), true, ""},
      {File("no-such-folder/s.aupreset"), false, "does not exist"},
      {File("plain/s.aupreset"), false, "not a folder"},
      {File("dangling"), false, "does not exist"},
      {"", false, "no file name"},
  };
  for (const CASE& c : cases) {
    std::string error;
    EXPECT_EQ(SafeFile::CheckWritable(c.path, error), c.ok) << c.path;
    if (!c.ok) {
      EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
    }
  }
  // Nothing was created on the way.
  EXPECT_FALSE(SafeFile::IsSameFile(File("fresh.aupreset"), File("file.aupreset")));
  EXPECT_NE(access(File("fresh.aupreset").c_str(), F_OK), 0);
}

TEST_F(SafeFileTest, ARewrittenFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  // Another user's file, and one of root's own given another group.
  const struct {
    uid_t owner;
    gid_t group;
  } cases[] = {{4321, 4322}, {0, 4323}};
  for (const auto& c : cases) {
    PutText(File("theirs.p"), "old");
    ASSERT_EQ(chown(File("theirs.p").c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(File("theirs.p").c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(SafeFile::WriteAll(File("theirs.p"), "new", 3, error)) << error;
    struct stat st;
    ASSERT_EQ(stat(File("theirs.p").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadText(File("theirs.p")), "new");
  }
  // A new file is the writer's.
  std::string error;
  ASSERT_TRUE(SafeFile::WriteAll(File("mine.p"), "x", 1, error)) << error;
  struct stat st;
  ASSERT_EQ(stat(File("mine.p").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(SafeFileTest, ATemporaryFileIsListedWhileWrittenAndForgottenOnceDone) {
  PutText(File("keep.p"), "old");
  const int before = Platform::TemporaryFiles::Count();
  {
    CSafeFile committed, discarded;
    std::string error;
    ASSERT_TRUE(committed.Open(File("new.p"), error)) << error;
    ASSERT_TRUE(discarded.Open(File("keep.p"), error)) << error;
    EXPECT_EQ(Platform::TemporaryFiles::Count(), before + 2);
    committed.Write("new", 3);
    ASSERT_TRUE(committed.Commit(error)) << error;
    EXPECT_EQ(Platform::TemporaryFiles::Count(), before + 1);
    discarded.Write("half", 4);
  }
  EXPECT_EQ(Platform::TemporaryFiles::Count(), before);
  EXPECT_EQ(ReadText(File("keep.p")), "old");
  EXPECT_EQ(ReadText(File("new.p")), "new");
  EXPECT_EQ(EntryCount(dir.Path()), 2u);
}

// A process writing files is ended by a signal in the middle of the write:
// each temporary file goes, the files they were to replace stay as they
// were, and the process ends by that signal (as it would have without the
// clean-up).
TEST_F(SafeFileTest, ASignalThatEndsTheWriterRemovesItsTemporaryFiles) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
    PutText(File("a.p"), "old a");
    // Forked with the signal's default action, whatever this process
    // inherited (a suite run as a background job has SIGINT ignored).
    const pid_t child = ForkChild();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Platform::TemporaryFiles::RemoveOnSignal(sig);
      CSafeFile a, b;
      std::string error;
      if (!a.Open(File("a.p"), error) || !b.Open(File("b.p"), error)) _exit(3);
      a.Write("half of a", 9);
      b.Write("half of b", 9);
      raise(sig);
      _exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(ReadText(File("a.p")), "old a");
    EXPECT_EQ(access(File("b.p").c_str(), F_OK), -1);
    EXPECT_EQ(EntryCount(dir.Path()), 1u) << sig;
  }
}

}  // namespace safe_file_test
}  // namespace
