// Memory of the built program, read from the kernel's accounting of each
// child process (peak resident set), not from timings: a long render holds
// no more than a short one, and hostile state files are refused without
// growing.
#include <sys/resource.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "CraftedStates.h"
#include "MidiTestUtil.h"
#include "ToolsTestUtil.h"

namespace {
namespace render_memory_test {

namespace {

struct CHILD_RUN {
  int exitCode = -1;
  long peakKb = 0;  // peak resident set size
};

// Runs the built program with its output streams sent to /dev/null; a run
// still going after `watchdogSeconds` is ended (exit code -1).
CHILD_RUN RunMeasured(const std::vector<std::string>& args, int watchdogSeconds = 3600) {
  std::vector<std::string> all = {MORLAVINE_RENDER_EXE};
  all.insert(all.end(), args.begin(), args.end());
  CHILD_IO io;
  io.out = "/dev/null";
  io.err = "/dev/null";
  CHILD_RUN run;
  const pid_t child = SpawnChild(all, io);
  if (child <= 0) return run;
  struct rusage usage;
  std::memset(&usage, 0, sizeof(usage));
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds);
  pid_t ended = 0;
  while ((ended = wait4(child, &status, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended == 0) {
    KillChild(child);
    return run;
  }
  if (ended == child && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  run.peakKb = usage.ru_maxrss;
  return run;
}

// A note at the start and a controller message at `seconds`, which sets the
// length of the render.
void WriteSparseFile(const std::string& path, double seconds) {
  smf_t* smf = smf_new();
  ASSERT_NE(smf, nullptr);
  smf_track_t* track = smf_track_new();
  smf_add_track(smf, track);
  smf_track_add_event_seconds(track, smf_event_new_from_bytes(0x90, 60, 100), 0.0);
  smf_track_add_event_seconds(track, smf_event_new_from_bytes(0x80, 60, 0), 0.1);
  smf_track_add_event_seconds(track, smf_event_new_from_bytes(0xB0, 7, 100), seconds);
  ASSERT_EQ(smf_save(smf, path.c_str()), 0);
  smf_delete(smf);
}

}  // namespace

// Thirty minutes at the lowest rate: the whole render held in memory would
// take 318 MB more than ten seconds of it.
TEST(RenderMemory, LongRenderPeaksWithinAFewMegabytesOfAShortOne) {
  CScratchDir dir;
  const std::string shortMidi = dir.File("short.mid"), longMidi = dir.File("long.mid");
  WriteSparseFile(shortMidi, 10.0);
  WriteSparseFile(longMidi, 1800.0);
  const CHILD_RUN shortRun =
      RunMeasured({"--midi", shortMidi, "--rate", "22050", "--tail", "0", "-o", "/dev/null"});
  const CHILD_RUN longRun =
      RunMeasured({"--midi", longMidi, "--rate", "22050", "--tail", "0", "-o", "/dev/null"});
  ASSERT_EQ(shortRun.exitCode, 0);
  ASSERT_EQ(longRun.exitCode, 0);
  ASSERT_GT(shortRun.peakKb, 0);
  EXPECT_LT(longRun.peakKb, shortRun.peakKb + 4 * 1024)
      << "short " << shortRun.peakKb << " KB, long " << longRun.peakKb << " KB";
}

// A billion-laughs state (nine levels of ten) is refused, and the program
// peaks no higher than with a state file it cannot open at all.
TEST(RenderMemory, BillionLaughsStateIsRefusedWithoutGrowing) {
  CScratchDir dir;
  std::string entities = "<!ENTITY lol \"lol\">";
  for (int level = 1; level <= 9; ++level) {
    entities += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int k = 0; k < 10; ++k)
      entities += level == 1 ? "&lol;" : "&lol" + std::to_string(level - 1) + ";";
    entities += "\">";
  }
  const std::string laughs = dir.File("laughs.aupreset");
  WriteText(laughs, "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [" + entities +
                        "]>\n<plist version=\"&lol9;\"><dict><key>name</key><string>&lol9;"
                        "</string></dict></plist>\n");
  const CHILD_RUN missing =
      RunMeasured({"--demo", "--state", dir.File("none.aupreset"), "-o", dir.File("a.wav")});
  const CHILD_RUN refused = RunMeasured({"--demo", "--state", laughs, "-o", dir.File("b.wav")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_LT(refused.peakKb, missing.peakKb + 4 * 1024)
      << "missing " << missing.peakKb << " KB, refused " << refused.peakKb << " KB";
  EXPECT_FALSE(FileExists(dir.File("b.wav")));
}

// Crafted states of up to 50 MB (millions of values in a small file,
// hundreds of thousands of distinct keys, gigabytes of zero bytes, noise, a
// large data item followed by what no state holds) are refused after reading
// only as far as the first thing that cannot be in a state: the program
// peaks within a few megabytes of one whose state file is missing (the data
// item's bytes aside), where a parse of the whole file took up to 42 times
// its size. The watchdog only stops a run that hangs.
// Writes a crafted state from a child process: a spawned program's peak
// includes the memory of the process that started it, so the test's own
// memory must not grow with the files it writes (under the address
// sanitizer freed memory is held back for a while).
bool WriteCraftedInChild(const std::string& path, CraftedStates::SHAPE shape, uint64_t count) {
  const pid_t pid = ForkChild();
  if (pid == 0) _exit(CraftedStates::Write(path, shape, count) ? 0 : 1);
  return pid > 0 && WaitChild(pid) == 0;
}

TEST(RenderMemory, CraftedStatesAreRefusedWithoutGrowing) {
  CScratchDir dir;
  const CHILD_RUN missing =
      RunMeasured({"--demo", "--state", dir.File("none.aupreset"), "-o", dir.File("a.wav")}, 120);
  ASSERT_EQ(missing.exitCode, 1);
  for (const CraftedStates::CASE& c : CraftedStates::Refused()) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.File("crafted.aupreset");
    ASSERT_TRUE(WriteCraftedInChild(path, c.shape, c.count));
    const CHILD_RUN refused = RunMeasured({"--demo", "--state", path, "-o", dir.File("b.wav")}, 120);
    EXPECT_EQ(refused.exitCode, 1) << "-1: still running when the watchdog ended it";
    // The one case that reads a data item holds its bytes.
    const long allowedKb = 16 * 1024 + (c.shape == CraftedStates::kDataThenJunk ? long(c.count / 1024) : 0);
    EXPECT_LT(refused.peakKb, missing.peakKb + allowedKb)
        << "missing " << missing.peakKb << " KB, refused " << refused.peakKb << " KB";
    EXPECT_FALSE(FileExists(dir.File("b.wav")));
    ::unlink(path.c_str());
  }
}

}  // namespace render_memory_test
}  // namespace
