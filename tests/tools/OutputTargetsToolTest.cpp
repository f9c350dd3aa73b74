// Where the two tools may write: every output option against every kind
// of target (a file, a link to one, a pipe no program reads, the null and
// full devices, a folder, a full file system), a signal in the middle of
// each kind of write, and the options both tools share.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ToolsTestUtil.h"
#include "support/TempDataDir.h"
#include "support/XvfbServer.h"
#include "tools/render/Options.h"

namespace {
namespace output_targets_tool_test {

namespace {

enum TARGET { REGULAR, LINK, FIFO, DEV_NULL, DEV_FULL, FOLDER, FULL_DISK };

const char* const TARGET_NAMES[] = {"file", "link", "fifo", "/dev/null", "/dev/full", "folder", "full disk"};

const char OLD_TEXT[] = "the old file";

// A 64 KB file system of its own (root only): every output of the tools is
// larger, so each write runs out of room. Unmounted when done.
class CFullDisk {
 public:
  explicit CFullDisk(const std::string& folder) : m_folder(folder) {
    if (geteuid() != 0 || mkdir(folder.c_str(), 0755) != 0) return;
    m_mounted = mount("morlavine-test", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~CFullDisk() {
    if (m_mounted) umount(m_folder.c_str());
  }
  bool Mounted() const { return m_mounted; }

 private:
  std::string m_folder;
  bool m_mounted = false;
};

// A target of the given kind in `dir` (the path to give the tool); an
// existing file holds OLD_TEXT. Empty when it cannot be made here.
std::string MakeTarget(TARGET kind, const CScratchDir& dir, const std::string& name, std::unique_ptr<CFullDisk>& disk) {
  switch (kind) {
    case REGULAR:
      WriteText(dir.File(name), OLD_TEXT);
      return dir.File(name);
    case LINK:
      WriteText(dir.File("real-" + name), OLD_TEXT);
      if (symlink(("real-" + name).c_str(), dir.File(name).c_str()) != 0) return "";
      return dir.File(name);
    case FIFO:
      if (mkfifo(dir.File(name).c_str(), 0600) != 0) return "";
      return dir.File(name);
    case DEV_NULL:
      return "/dev/null";
    case DEV_FULL:
      return access("/dev/full", W_OK) == 0 ? "/dev/full" : "";
    case FOLDER:
      mkdir(dir.File(name).c_str(), 0755);
      return dir.File(name);
    case FULL_DISK:
      disk.reset(new CFullDisk(dir.File("disk")));
      if (!disk->Mounted()) return "";
      WriteText(dir.File("disk/" + name), OLD_TEXT);
      return dir.File("disk/" + name);
  }
  return "";
}

// Temporary files left anywhere in `dir` (and its full disk).
std::vector<std::string> LeftOvers(const CScratchDir& dir) {
  std::vector<std::string> left;
  for (const std::string& folder : {dir.Path(), dir.File("disk")}) {
    std::string command = "ls -a " + Quoted(folder) + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) continue;
    char line[4096];
    while (std::fgets(line, sizeof(line), p))
      if (std::string(line).find(".partial-") != std::string::npos) left.push_back(line);
    pclose(p);
  }
  return left;
}

bool IsFifo(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// What became of a target after a run that wrote it (`written`) or did not.
void ExpectTarget(TARGET kind, const std::string& path, bool written, const std::string& label) {
  switch (kind) {
    case REGULAR:
    case LINK:
    case FULL_DISK:
      if (kind == LINK) {
        EXPECT_TRUE(IsLink(path)) << label;
      }
      if (written) {
        EXPECT_NE(ReadAll(path), OLD_TEXT) << label;
        EXPECT_GT(ReadAll(path).size(), 100u) << label;
      } else {
        EXPECT_EQ(ReadAll(path), OLD_TEXT) << label;
      }
      break;
    case FIFO:
      EXPECT_TRUE(IsFifo(path)) << label;
      break;
    case FOLDER: {
      struct stat info;
      EXPECT_TRUE(stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) << label;
      break;
    }
    default:
      break;
  }
}

// How a tool answers an output of each kind.
struct ANSWER {
  bool written;         // exit 0 and the target written
  const char* message;  // else: exit 1 and this in the one line said
};

// morlavine-render streams to devices and to a pipe that a program reads
// (the other files are written under a temporary name and renamed).
const ANSWER RENDER_ANSWERS[] = {
    {true, nullptr},                       // file
    {true, nullptr},                       // link
    {false, "no program reads the pipe"},  // fifo
    {true, nullptr},                       // /dev/null
    {false, "No space left on device"},    // /dev/full
    {false, "it is a folder"},             // folder
    {false, "No space left on device"},    // full disk
};

// The editor's pictures and states are files only.
const ANSWER EDITOR_FILE_ANSWERS[] = {
    {true, nullptr},
    {true, nullptr},
    {false, "device, pipe or socket"},
    {false, "device, pipe or socket"},
    {false, "device, pipe or socket"},
    {false, "it is a folder"},
    {false, "No space left on device"},
};

// The editor's --audio-out is streamed as the render tool's -o is; every
// failure that can be known is said before the window opens (a disk that
// fills while it plays is said when it closes).
const ANSWER EDITOR_AUDIO_ANSWERS[] = {
    {true, nullptr},
    {true, nullptr},
    {false, "no program reads the pipe"},
    {true, nullptr},
    {false, "No space left on device"},
    {false, "it is a folder"},
    {true, nullptr},
};

void ExpectAnswer(const RUN& r, const ANSWER& answer, const std::string& program, const std::string& label) {
  if (answer.written) {
    EXPECT_EQ(r.exitCode, 0) << label << "\n" << r.err;
    return;
  }
  // 137: the watchdog ended a tool that hung.
  EXPECT_EQ(r.exitCode, 1) << label << "\n" << r.err;
  EXPECT_NE(r.err.find(program + ": "), std::string::npos) << label << "\n" << r.err;
  EXPECT_NE(r.err.find(answer.message), std::string::npos) << label << "\n" << r.err;
}

}  // namespace

TEST(OutputTargetsTool, TheRenderToolWritesOrRefusesEachKindOfTargetAtOnce) {
  CTempDataDir data;
  const char* const options[] = {"-o", "--save-state", "--save-preset"};
  for (const char* option : options) {
    for (int kind = REGULAR; kind <= FULL_DISK; ++kind) {
      const std::string label = std::string(option) + " onto " + TARGET_NAMES[kind];
      CScratchDir dir;
      std::unique_ptr<CFullDisk> disk;
      const std::string target = MakeTarget(static_cast<TARGET>(kind), dir, "out", disk);
      if (target.empty()) continue;  // a full disk needs root
      std::vector<std::string> args{"--demo", "--tail", "0", "--seed", "1"};
      const bool main = std::string(option) == "-o";
      if (!main) args.insert(args.end(), {"-o", dir.File("main.wav")});
      args.insert(args.end(), {option, target});
      const RUN r = RunTool(MORLAVINE_RENDER_EXE, dir, args, 60);
      const ANSWER& answer = RENDER_ANSWERS[kind];
      ExpectAnswer(r, answer, "morlavine-render", label);
      ExpectTarget(static_cast<TARGET>(kind), target, answer.written, label);
      // All the outputs appear, or none.
      if (!main) {
        EXPECT_EQ(FileExists(dir.File("main.wav")), answer.written) << label;
      }
      EXPECT_TRUE(LeftOvers(dir).empty()) << label << ": " << LeftOvers(dir)[0];
    }
  }
}

// Names of 241 to 255 bytes are legal: each output of the render tool
// writes them (its temporary file beside them has a name that fits too).
TEST(OutputTargetsTool, TheRenderToolWritesNamesAsLongAsTheFileSystemTakes) {
  CTempDataDir data;
  CScratchDir dir;
  const struct {
    const char* option;
    const char* extension;
  } outputs[] = {{"-o", ".wav"}, {"--save-state", ".aupreset"}, {"--save-preset", ".p"}};
  std::vector<std::string> args{"--demo", "--tail", "0", "--seed", "1"};
  std::vector<std::string> targets;
  for (const auto& o : outputs) {
    const std::string name = std::string(255 - std::strlen(o.extension), 'N') + o.extension;
    targets.push_back(dir.File(name));
    args.insert(args.end(), {o.option, targets.back()});
  }
  const RUN r = RunTool(MORLAVINE_RENDER_EXE, dir, args, 60);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& target : targets) EXPECT_TRUE(FileExists(target)) << target;
  EXPECT_TRUE(LeftOvers(dir).empty()) << LeftOvers(dir)[0];
}

TEST(OutputTargetsTool, TheEditorChecksItsPictureAndStateTargetsBeforeItStarts) {
  CTempDataDir data;
  for (const char* option : {"--snapshot", "--save-state"}) {
    for (int kind = REGULAR; kind <= FULL_DISK; ++kind) {
      const bool snapshot = std::string(option) == "--snapshot";
      // The state is written when a window closes (the window test below);
      // here only the targets refused at the start.
      if (!snapshot && EDITOR_FILE_ANSWERS[kind].written) continue;
      if (!snapshot && kind == FULL_DISK) continue;  // found full only when written
      const std::string label = std::string(option) + " onto " + TARGET_NAMES[kind];
      CScratchDir dir;
      std::unique_ptr<CFullDisk> disk;
      const std::string target = MakeTarget(static_cast<TARGET>(kind), dir, "out", disk);
      if (target.empty()) continue;
      std::vector<std::string> args{option, target};
      if (!snapshot) args.insert(args.end(), {"--snapshot", dir.File("picture.png")});
      const RUN r = RunTool(MORLAVINE_EDITOR_EXE, dir, args, 60);
      const ANSWER& answer = EDITOR_FILE_ANSWERS[kind];
      ExpectAnswer(r, answer, "morlavine-editor", label);
      ExpectTarget(static_cast<TARGET>(kind), target, answer.written, label);
      if (answer.written) {
        EXPECT_EQ(ReadAll(target).compare(1, 3, "PNG"), 0) << label;
      }
      if (!snapshot) {
        EXPECT_FALSE(FileExists(dir.File("picture.png"))) << label;
      }
      EXPECT_TRUE(LeftOvers(dir).empty()) << label << ": " << LeftOvers(dir)[0];
    }
  }
}

namespace {

// A tool started in the background with its messages in files of `dir`.
class CRunningTool {
 public:
  CRunningTool(const std::vector<std::string>& argv, const CScratchDir& dir) : m_err(dir.File("err.txt")) {
    std::string command = "exec";
    for (const std::string& a : argv) command += " " + Quoted(a);
    command += " </dev/null >" + Quoted(dir.File("out.txt")) + " 2>" + Quoted(m_err);
    m_pid = CXvfbServer::Spawn({"/bin/sh", "-c", command});
  }
  ~CRunningTool() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  // Waits (a bounded while) until `ready` holds; false if the tool ended
  // first or it never did.
  template <typename F>
  bool WaitFor(F ready) {
    for (int i = 0; i < 1200; ++i) {
      if (ready()) return true;
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = 0;
        m_status = status;
        return ready();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Sends `signal` and waits for the end: the raw wait status.
  int End(int signal) {
    if (m_pid <= 0) return m_status;
    kill(m_pid, signal);
    int status = 0;
    for (int i = 0; i < 1200; ++i) {
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = 0;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  std::string Messages() const { return ReadAll(m_err); }

 private:
  std::string m_err;
  pid_t m_pid = 0;
  int m_status = -1;
};

bool HasTemporaryFile(const CScratchDir& dir) { return !LeftOvers(dir).empty(); }

}  // namespace

TEST(OutputTargetsTool, TheEditorsAudioOutIsCheckedBeforeTheWindowOpens) {
  CTempDataDir data;
  CXvfbServer server;
  if (!server.Available()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  for (int kind = REGULAR; kind <= FULL_DISK; ++kind) {
    const std::string label = std::string("--audio-out onto ") + TARGET_NAMES[kind];
    CScratchDir dir;
    std::unique_ptr<CFullDisk> disk;
    const std::string target = MakeTarget(static_cast<TARGET>(kind), dir, "out.wav", disk);
    if (target.empty()) continue;
    const ANSWER& answer = EDITOR_AUDIO_ANSWERS[kind];
    if (!answer.written) {
      const RUN r = RunTool(MORLAVINE_EDITOR_EXE, dir, {"--audio", "none", "--audio-out", target}, 60);
      ExpectAnswer(r, answer, "morlavine-editor", label);
      EXPECT_EQ(r.err.find(" open ("), std::string::npos) << label << ": the window opened";
    } else {
      // Played for a moment and closed by SIGTERM, which writes the file;
      // a state saved on the way (a file, or a link to one) likewise.
      const std::string state = kind == LINK ? MakeTarget(LINK, dir, "state.aupreset", disk)
                                             : MakeTarget(REGULAR, dir, "state.aupreset", disk);
      CRunningTool tool({MORLAVINE_EDITOR_EXE, "--audio", "none", "--audio-out", target, "--save-state", state}, dir);
      ASSERT_TRUE(tool.WaitFor([&] { return tool.Messages().find(" open (") != std::string::npos; }))
          << label << "\n"
          << tool.Messages();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const bool fills = kind == FULL_DISK;
      // A second of audio is more than five times what the full disk holds.
      if (fills) std::this_thread::sleep_for(std::chrono::milliseconds(700));
      const int status = tool.End(SIGTERM);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (fills ? 1 : 0)) << label << "\n" << tool.Messages();
      if (fills) {
        EXPECT_NE(tool.Messages().find("No space left on device"), std::string::npos) << tool.Messages();
      }
      ExpectTarget(static_cast<TARGET>(kind), state, true, label + " (the state)");
      ExpectTarget(static_cast<TARGET>(kind), target, !fills, label);
    }
    if (!answer.written) ExpectTarget(static_cast<TARGET>(kind), target, false, label);
    EXPECT_FALSE(HasTemporaryFile(dir)) << label;
  }
}

// A signal that ends a tool while it writes removes the temporary files; the
// files they were to replace stay as they were.
TEST(OutputTargetsTool, ASignalDuringAWriteLeavesTheOldFilesAndNoTemporaryOnes) {
  CTempDataDir data;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    CScratchDir dir;
    std::unique_ptr<CFullDisk> none;
    const std::string wav = MakeTarget(REGULAR, dir, "out.wav", none);
    const std::string state = MakeTarget(REGULAR, dir, "out.aupreset", none);
    const std::string preset = MakeTarget(LINK, dir, "out.p", none);
    // A render of minutes at a high rate: a few seconds of writing.
    CRunningTool tool({MORLAVINE_RENDER_EXE, "--demo", "--rate", "192000", "--tail", "600", "-o", wav, "--save-state",
                       state, "--save-preset", preset},
                      dir);
    ASSERT_TRUE(tool.WaitFor([&] { return LeftOvers(dir).size() == 3; })) << tool.Messages();
    const int status = tool.End(signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << "\n" << tool.Messages();
    EXPECT_TRUE(LeftOvers(dir).empty()) << signal << ": " << LeftOvers(dir)[0];
    for (const std::string& path : {wav, state, preset}) EXPECT_EQ(ReadAll(path), OLD_TEXT) << path;
  }
}

TEST(OutputTargetsTool, ASignalThatEndsTheEditorLeavesItsRecordingAndStateAsTheyWere) {
  CTempDataDir data;
  CXvfbServer server;
  if (!server.Available()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  // SIGHUP (a closed terminal) ends the editor at once (where SIGINT and
  // SIGTERM close it as its window's close box does).
  for (int signal : {SIGHUP}) {
    CScratchDir dir;
    std::unique_ptr<CFullDisk> none;
    const std::string wav = MakeTarget(REGULAR, dir, "out.wav", none);
    const std::string state = MakeTarget(REGULAR, dir, "out.aupreset", none);
    CRunningTool tool({MORLAVINE_EDITOR_EXE, "--audio", "none", "--audio-out", wav, "--save-state", state}, dir);
    ASSERT_TRUE(tool.WaitFor([&] { return tool.Messages().find(" open (") != std::string::npos; })) << tool.Messages();
    ASSERT_TRUE(tool.WaitFor([&] { return HasTemporaryFile(dir); }));
    const int status = tool.End(signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << "\n" << tool.Messages();
    EXPECT_TRUE(LeftOvers(dir).empty()) << signal << ": " << LeftOvers(dir)[0];
    EXPECT_EQ(ReadAll(wav), OLD_TEXT);
    EXPECT_EQ(ReadAll(state), OLD_TEXT);
  }
}

// The options the two tools share take the same names and the same values.
TEST(OutputTargetsTool, BothToolsTakeTheSameNamesAndRangesForTheirSharedOptions) {
  struct CASE {
    const char* value;
    bool accepted;
  };
  const struct {
    const char* option;
    std::vector<CASE> values;
  } options[] = {
      {"--rate", {{"22049", false}, {"22050", true}, {"48000", true}, {"192000", true}, {"192001", false}}},
      {"--block", {{"0", false}, {"1", true}, {"8192", true}, {"8193", false}, {"x", false}}},
      {"--tempo",
       {{"9.9", false}, {"10", true}, {"93.5", true}, {"999", true}, {"1000", false}, {"nan", false}, {"0x20", false}}},
      {"--bpm", {{"9.9", false}, {"10", true}, {"999", true}, {"1000", false}}},
  };
  CScratchDir dir;
  for (const auto& o : options) {
    for (const CASE& c : o.values) {
      const std::string label = std::string(o.option) + " " + c.value;
      RENDER_OPTIONS parsed;
      std::string error;
      const char* argv[] = {"morlavine-render", "--demo", "-o", "x.wav", o.option, c.value};
      EXPECT_EQ(COptions::Parse(6, argv, parsed, error), c.accepted) << "render " << label << ": " << error;
      // The editor without a display stops (exit 1) only after its options
      // were taken; a refused option is exit 2.
      const RUN r =
          RunCommand("env -u DISPLAY " + Quoted(MORLAVINE_EDITOR_EXE) + " " + o.option + " " + Quoted(c.value), dir);
      EXPECT_EQ(r.exitCode, c.accepted ? 1 : 2) << "editor " << label << ": " << r.err;
      // The same with the value after "=".
      const RUN inlined = RunCommand(
          "env -u DISPLAY " + Quoted(MORLAVINE_EDITOR_EXE) + " " + Quoted(std::string(o.option) + "=" + c.value), dir);
      EXPECT_EQ(inlined.exitCode, r.exitCode) << "editor " << label << " after =";
    }
  }
  // Each tool's help names both spellings of the tempo and says its exit codes.
  for (const char* exe : {MORLAVINE_RENDER_EXE, MORLAVINE_EDITOR_EXE}) {
    const RUN help = RunTool(exe, dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << exe;
    for (const char* said : {"--tempo", "--bpm", "--rate", "--block", "Exit status"})
      EXPECT_NE(help.out.find(said), std::string::npos) << exe << " --help lacks " << said;
  }
}

}  // namespace output_targets_tool_test
}  // namespace
