// Runs the built morlavine-render with bad input and checks that it says what
// is wrong in one line, exits non-zero and writes no output file.
#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <smf.h>
#include <sys/wait.h>

#include "MidiTestUtil.h"
#include "ToolsTestUtil.h"
#include "support/TempDataDir.h"
#include "tools/render/AuPresetFile.h"

namespace {
namespace render_cli_test {

namespace {

struct RUN_RESULT {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

RUN_RESULT RunRender(const CScratchDir& dir, const std::vector<std::string>& args) {
  std::string command = ShellQuoted(MORLAVINE_RENDER_EXE);
  for (const std::string& a : args) command += " " + ShellQuoted(a);
  const std::string outPath = dir.File("stdout.txt"), errPath = dir.File("stderr.txt");
  command += " >" + ShellQuoted(outPath) + " 2>" + ShellQuoted(errPath);
  RUN_RESULT r;
  r.exitCode = RunShellCommand("exec " + command);
  r.out = ReadText(outPath);
  r.err = ReadText(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

}  // namespace

TEST(RenderCli, BadInputGivesOneLineErrorNonZeroExitAndNoOutput) {
  CScratchDir dir;
  const std::string out = dir.File("out.wav");
  const std::string garbage = dir.File("garbage.mid");
  WriteText(garbage, "MThd but not really a MIDI file");
  // A valid file whose one note comes after four hours.
  const std::string endless = dir.File("endless.mid");
  {
    smf_t* smf = smf_new();
    smf_track_t* track = smf_track_new();
    smf_add_track(smf, track);
    smf_track_add_event_seconds(track, smf_event_new_from_bytes(0x90, 60, 100), 4 * 3600.0);
    smf_track_add_event_seconds(track, smf_event_new_from_bytes(0x80, 60, 0), 4 * 3600.0 + 1);
    ASSERT_EQ(smf_save(smf, endless.c_str()), 0);
    smf_delete(smf);
  }
  // One note of 2 h 40 min: at 192 kHz more than a WAV file can hold.
  const std::string longNote = dir.File("long.mid");
  {
    smf_t* smf = smf_new();
    smf_track_t* track = smf_track_new();
    smf_add_track(smf, track);
    smf_track_add_event_seconds(track, smf_event_new_from_bytes(0x90, 60, 100), 0.0);
    smf_track_add_event_seconds(track, smf_event_new_from_bytes(0x80, 60, 0), 9600.0);
    ASSERT_EQ(smf_save(smf, longNote.c_str()), 0);
    smf_delete(smf);
  }
  // Music that ends a second inside three hours: the render's tail does not
  // count against the limit (at 192 kHz the WAV file is what is too small).
  const std::string justInside = dir.File("inside.mid");
  {
    smf_t* smf = smf_new();
    smf_track_t* track = smf_track_new();
    smf_add_track(smf, track);
    smf_track_add_event_seconds(track, smf_event_new_from_bytes(0x90, 60, 100), 0.0);
    smf_track_add_event_seconds(track, smf_event_new_from_bytes(0x80, 60, 0), 10799.0);
    ASSERT_EQ(smf_save(smf, justInside.c_str()), 0);
    smf_delete(smf);
  }
  // One whose times run past what a frame count holds (the last note after
  // about 5.4e14 s).
  const std::string far = dir.File("far.mid");
  WriteFarApartNotesFile(far);
  const std::string badState = dir.File("bad.aupreset");
  WriteText(badState, "<?xml version=\"1.0\"?><plist><dict><key>type</key></dict></plist>");

  struct CASE {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  const CASE cases[] = {
      {{}, 2, "nothing to play"},
      {{"--demo", "-o", out, "--wobble"}, 2, "unknown option '--wobble'"},
      {{"--demo", "-o", out, "--rate", "1000"}, 2, "sample rate out of range"},
      {{"--demo", "-o", out, "--param", "400=0.5"}, 2, "parameter id '400' out of range"},
      {{"--demo", "-o", out, "--param", "4=2"}, 2, "value '2' out of range"},
      {{"--midi", dir.File("none.mid"), "-o", out}, 1, dir.File("none.mid") + ": cannot open"},
      {{"--midi", garbage, "-o", out}, 1, garbage + ": not a valid MIDI file"},
      {{"--midi", endless, "-o", out}, 1, endless + ": the music lasts 14401 seconds"},
      {{"--midi", far, "--rate", "192000", "-o", out}, 1,
       far + ": the music lasts more than 540427417459596 seconds; at most 10800 can be rendered"},
      {{"--midi", justInside, "--rate", "192000", "-o", out}, 1,
       justInside + ": the render would last 10801 seconds; a WAV file holds at most 2796 at 192000 Hz"},
      {{"--midi", longNote, "--rate", "192000", "-o", out}, 1,
       longNote + ": the render would last 9602 seconds; a WAV file holds at most 2796 at "
                  "192000 Hz"},
      {{"--demo", "-o", out, "--tempo", "fast"}, 2, "--tempo 'fast': not a number"},
      {{"--midi", garbage, "-o", garbage}, 2, "is the --midi input; refusing to overwrite it"},
      {{"--demo", "--state", badState, "-o", out}, 1, badState + ": not a valid property list"},
      {{"--demo", "--state", dir.File("none.aupreset"), "-o", out}, 1,
       dir.File("none.aupreset") + ": cannot open state file"},
      {{"--demo", "--preset", dir.File("none.p"), "-o", out}, 1,
       dir.File("none.p") + ": cannot open preset file"},
  };
  for (const CASE& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const RUN_RESULT r = RunRender(dir, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err.compare(0, 18, "morlavine-render: "), 0) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_FALSE(FileExists(out));
  }
  // Only the inputs made above are in the folder: nothing partial was left.
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"bad.aupreset", "endless.mid", "far.mid", "garbage.mid", "inside.mid",
                                      "long.mid"}));
}

// Music of exactly three hours is taken (at 192 kHz it is then the WAV file
// that is too small for the render), one tick more is refused for its
// length: at these tempos and ticks a quarter note, seconds summed in
// floating point come out a hair over three hours.
TEST(RenderCli, MusicOfExactlyThreeHoursIsTakenAndOneTickMoreIsNot) {
  CScratchDir dir;
  struct CASE {
    uint32_t micros;
    uint16_t division;
    uint32_t ticks;
  } cases[] = {{648000, 96, 1600000}, {324000, 120, 4000000}};
  for (const CASE& c : cases) {
    for (uint32_t more : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << c.division << " ppq, " << c.micros << " us" << (more ? ", one tick more" : ""));
      const std::string midi = dir.File("three-hours.mid");
      WriteOneNoteFile(midi, c.micros, c.division, c.ticks + more);
      const RUN_RESULT r = RunRender(dir, {"--midi", midi, "--rate", "192000", "-o", dir.File("out.wav")});
      EXPECT_EQ(r.exitCode, 1);
      const std::string says = more ? ": the music lasts more than 10800 seconds; at most 10800 can be rendered\n"
                                    : ": the render would last 10802 seconds; a WAV file holds at most 2796";
      EXPECT_EQ(r.err.rfind("morlavine-render: " + midi + says, 0), 0u) << r.err;
      EXPECT_FALSE(FileExists(dir.File("out.wav")));
    }
  }
}

// A preset the render tool saves is one it reads back, whatever the letter
// case of its name: a name that reads as a wave file is refused before
// anything is written.
TEST(RenderCli, APresetNameIsReadBackAsItWasWrittenWhateverItsCase) {
  CTempDataDir data;
  CScratchDir dir;
  const std::string midi = dir.File("phrase.mid");
  WriteShortPhrase(midi);
  struct CASE {
    const char* name;
    bool saved;
  } cases[] = {{"s.wav", false}, {"s.WAV", false}, {"s.Wav", false}, {"s.p", true}, {"s.P", true},
               {"s.wav.p", true}, {"s.wave", true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string preset = dir.File(c.name);
    const std::string out = dir.File("out.wav");
    RUN_RESULT r = RunRender(dir, {"--midi", midi, "--tail", "0", "--save-preset", preset, "-o", out});
    if (!c.saved) {
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.err, "morlavine-render: --save-preset " + preset + ": a preset file cannot end in .wav\n");
      EXPECT_FALSE(FileExists(preset));
      EXPECT_FALSE(FileExists(out));
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(FileExists(preset));
    r = RunRender(dir, {"--list-params", "--preset", preset});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("116  M Level"), std::string::npos) << r.out;
    std::remove(preset.c_str());
    std::remove(out.c_str());
  }
}

// A state the instrument refuses says why, with the numbers where there are
// some: a sample block longer than the instrument loads, as a preset file's
// would.
TEST(RenderCli, ARefusedStateSaysWhyWithTheNumbers) {
  CTempDataDir data;
  CScratchDir dir;
  const std::string good = dir.File("good.aupreset");
  RUN_RESULT r = RunRender(dir, {"--demo", "--tail", "0", "--save-state", good, "-o", dir.File("a.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  PLIST_VALUE state;
  std::string error;
  ASSERT_TRUE(CAuPresetFile::Read(good.c_str(), state, error)) << error;
  const PLIST_VALUE* chunk = state.Find("mChunkData");
  ASSERT_NE(chunk, nullptr);
  std::vector<uint8_t> bytes = chunk->bytes;
  ASSERT_GT(bytes.size(), 60u);
  // Oscillator 1 with a sample one frame longer than a sample may be.
  const uint32_t words[] = {1, 0, 0, 0, 0, 0, 0, 60, 0x472C4400u, (1u << 26) + 1};
  for (size_t k = 0; k < 10; ++k)
    for (int b = 0; b < 4; ++b) bytes[8 + 4 * k + b] = static_cast<uint8_t>(words[k] >> (8 * b));
  state.Set("mChunkData", PLIST_VALUE::Data(bytes));
  std::string xml;
  ASSERT_TRUE(CAuPresetFile::FormatState("long", state, xml, error)) << error;
  const std::string refused = dir.File("long.aupreset");
  WriteText(refused, xml);

  r = RunRender(dir, {"--demo", "--state", refused, "-o", dir.File("b.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the instrument refused the state: the sample of oscillator 1 is 67108865 frames long; "
                       "at most 67108864 frames can be loaded"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(FileExists(dir.File("b.wav")));
}

TEST(RenderCli, HelpPrintsTheUsage) {
  CScratchDir dir;
  const RUN_RESULT r = RunRender(dir, {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("usage: morlavine-render [--midi FILE.mid | --demo]"), std::string::npos);
  EXPECT_NE(r.out.find("Exit status: 0 done; 1 an input could not be read, an output could not be\n"
                       "written or the render failed; 2 bad options."),
            std::string::npos);
  EXPECT_TRUE(r.err.empty());
}

}  // namespace render_cli_test
}  // namespace
