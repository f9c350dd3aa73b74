// The whole program, run in this process with the test instrument.
#include "tools/render/RenderApp.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "MidiTestUtil.h"
#include "ToneUnit.h"
#include "ToolsTestUtil.h"
#include "WavTestUtil.h"
#include "tools/render/AuPresetFile.h"
#include "tools/render/DemoScore.h"

namespace {
namespace render_app_test {

namespace {

// Outcome of one in-process run: the exit code `RenderApp::Run` returned, and every byte it wrote
// to its messages stream as text.
struct APP_RUN {
  int exitCode = -1;
  std::string messages;
};

// Runs the program in this process the way a shell would. It prepends the program name as argv[0],
// so `Run` sees the options from argv[1] on. The messages go to a temporary file that is read
// back. The output stream is a second temporary file that is thrown away, so only files named on
// the command line outlive the call.
APP_RUN RunApp(std::vector<std::string> args, const RenderApp::INSTRUMENT& instrument) {
  args.insert(args.begin(), "morlavine-render");
  // The `c_str` pointers stay valid because `args` is not changed again while `Run` uses them.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  FILE* messages = std::tmpfile();
  FILE* out = std::tmpfile();
  APP_RUN run;
  run.exitCode = RenderApp::Run(static_cast<int>(argv.size()), argv.data(), out, messages,
                                instrument);
  // `Run` leaves the file position after its last write, so without rewinding, `fgets` would read
  // nothing and every message check would see an empty string.
  std::rewind(messages);
  // A line longer than 1023 characters arrives in several pieces, but they are appended in order,
  // so `messages` still holds the exact text.
  char line[1024];
  while (std::fgets(line, sizeof(line), messages)) run.messages += line;
  std::fclose(messages);
  std::fclose(out);
  return run;
}

// An instrument backed by `ToneComponent()`. A default `INSTRUMENT` with no component is the "not
// available in this build" case below.
RenderApp::INSTRUMENT ToneInstrument() {
  RenderApp::INSTRUMENT instrument;
  instrument.component = ToneComponent();
  return instrument;
}

}  // namespace

TEST(RenderApp, DemoRendersToAFloatStereoWavWithASummary) {
  CScratchDir dir;
  const std::string out = dir.File("demo.wav");
  const APP_RUN run =
      RunApp({"--demo", "--param", "0=0.5", "--tail", "0.5", "--rate", "48000", "-o", out},
             ToneInstrument());
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  const STEREO_WAV wav = ReadStereoWav(out);
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.format, 3);  // IEEE float
  EXPECT_EQ(wav.rate, 48000u);
  // Four bars at 120 BPM and the tail.
  EXPECT_EQ(wav.left.size(), 8.5 * 48000);
  // The first solo note, measured from the file.
  int count = 0;
  const DEMO_SOLO_NOTE* solo = CDemoScore::SoloNotes(count);
  // The measured window starts 4800 frames (0.1 s) in and spans 24000 frames (0.5 s). The expected
  // pitch uses equal temperament from note 69 = 440 Hz. For example, note 60 gives 440 · 2^(-9/12)
  // ≈ 261.6 Hz.
  EXPECT_NEAR(MeasureFrequency(&wav.left[4800], 24000, 48000),
              440.0 * std::pow(2.0, (solo[0].note - 69) / 12.0), 1.0);

  // The summary: the file, the duration, the levels, the speed, on one line
  // (this render is too short to show progress).
  EXPECT_EQ(run.messages.find("morlavine-render: wrote " + out + ": 8.50 s"), 0u) << run.messages;
  // With parameter 0 at 0.5, a full-scale tone peaks at 0.5, and 20·log10(0.5) ≈ -6.02, printed as
  // -6.0 dBFS.
  EXPECT_NE(run.messages.find("peak -6.0 dBFS"), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("RMS -"), std::string::npos);
  EXPECT_NE(run.messages.find("real time"), std::string::npos);
  // The first newline is the last character, so the whole summary is exactly one line.
  EXPECT_EQ(run.messages.find('\n'), run.messages.size() - 1);
}

TEST(RenderApp, SavedStateRendersTheSameAudioAgain) {
  CScratchDir dir;
  const std::string state = dir.File("setup.aupreset");
  const std::string first = dir.File("first.wav"), second = dir.File("second.wav");
  const std::string plain = dir.File("plain.wav");
  ASSERT_EQ(RunApp({"--demo", "--tail", "0", "--param", "0=0.3", "--seed", "7", "--save-state",
                    state, "-o", first},
                   ToneInstrument())
                .exitCode,
            0);
  ASSERT_TRUE(FileExists(state));
  const APP_RUN again =
      RunApp({"--demo", "--tail", "0", "--state", state, "--seed", "7", "-o", second},
             ToneInstrument());
  ASSERT_EQ(again.exitCode, 0) << again.messages;
  // Identical bytes mean the saved state, together with the same seed, reproduces the first render
  // exactly, including parameter 0 = 0.3.
  EXPECT_EQ(ReadBytes(first), ReadBytes(second));
  // Without the state the level parameter stays at 0: silence.
  ASSERT_EQ(RunApp({"--demo", "--tail", "0", "-o", plain}, ToneInstrument()).exitCode, 0);
  EXPECT_NE(ReadBytes(first), ReadBytes(plain));
}

TEST(RenderApp, RefusalsAfterTheInputsWriteNothing) {
  CScratchDir dir;
  const std::string out = dir.File("out.wav");
  const std::string saved = dir.File("saved.aupreset");
  // A state saved by another unit kind.
  RenderApp::INSTRUMENT other;
  // Same kind of tone unit but with subtype 'Othr', so its saved state names a unit this
  // instrument must reject.
  other.component = ToneComponent("Othr");
  const std::string foreign = dir.File("foreign.aupreset");
  ASSERT_EQ(RunApp({"--demo", "--tail", "0", "--save-state", foreign, "-o", out}, other).exitCode,
            0);
  // Each setup render leaves `out`, which is removed so the `FileExists(out)` checks in the loop
  // start from nothing.
  std::remove(out.c_str());
  // This unit's own state with its type moved by 2^32: the whole integer
  // is compared, not its low 32 bits.
  const std::string own = dir.File("own.aupreset");
  ASSERT_EQ(RunApp({"--demo", "--tail", "0", "--save-state", own, "-o", out}, ToneInstrument()).exitCode, 0);
  std::remove(out.c_str());
  PLIST_VALUE ownState;
  std::string readError;
  ASSERT_TRUE(CAuPresetFile::Read(own.c_str(), ownState, readError)) << readError;
  PLIST_VALUE wideType = *ownState.Find("type");
  const int64_t type = wideType.integer;
  // Adding 2^32 leaves the low 32 bits equal to the real type. Only a comparison of all 64 bits
  // can catch it, and the message must show the full widened number.
  wideType.integer += int64_t(1) << 32;
  ownState.Set("type", wideType);
  const std::string wide = dir.File("wide.aupreset");
  ASSERT_TRUE(CAuPresetFile::Write(wide.c_str(), ownState, readError)) << readError;
  // A unit whose saved state holds a name too long to be read back.
  RenderApp::INSTRUMENT longName;
  // The component's name is 10000001 characters. The save step must refuse it, and the message
  // reports that exact byte count.
  const std::string name(10000001, 'n');
  longName.component = ToneComponent("Long", name.c_str());

  struct CASE {
    std::vector<std::string> args;
    RenderApp::INSTRUMENT instrument;
    std::string message;
  };
  // Each message is what must follow the "morlavine-render: " prefix at the very start of the
  // messages.
  const CASE cases[] = {
      {{"--demo", "--state", foreign, "--save-state", saved, "-o", out}, ToneInstrument(),
       foreign + ": the state is for another unit (subtype 'Othr', expected 'Tone')"},
      {{"--demo", "--state", wide, "--save-state", saved, "-o", out}, ToneInstrument(),
       wide + ": the state is for another unit (type " + std::to_string(type + (int64_t(1) << 32)) +
           ", expected 'aumu')"},
      {{"--demo", "--preset", foreign, "--save-state", saved, "-o", out}, ToneInstrument(),
       foreign + ": this instrument loads no presets"},
      {{"--demo", "--param", "3=0.5", "--param", "200=0.5", "-o", out}, ToneInstrument(),
       "setting parameter 200 failed"},
      {{"--demo", "-o", out}, RenderApp::INSTRUMENT(),
       "the instrument is not available in this build"},
      {{"--demo", "--save-state", saved, "-o", out}, longName,
       saved + ": state not saved: it holds a string of 10000001 bytes"},
      {{"--demo", "--save-state", saved, "-o", dir.File("missing/out.wav")}, ToneInstrument(),
       dir.File("missing/out.wav") + ": cannot write file: No such file or directory"},
  };
  // Every case must fail with `EXIT_FAILED` on a single line and create neither the WAV nor the
  // state file. In the missing-folder case, the state file, which has a valid path, must not be
  // written either.
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.message);
    const APP_RUN run = RunApp(c.args, c.instrument);
    EXPECT_EQ(run.exitCode, RenderApp::EXIT_FAILED);
    EXPECT_EQ(run.messages.find("morlavine-render: " + c.message), 0u) << run.messages;
    EXPECT_EQ(run.messages.find('\n'), run.messages.size() - 1) << run.messages;
    EXPECT_FALSE(FileExists(out));
    EXPECT_FALSE(FileExists(saved));
  }
}

// Block sizes of 1, 137 (which divides none of the lengths evenly) and 4096 check that the final
// partial block is rendered and that no frame is dropped or repeated at any rate.
TEST(RenderApp, EveryRateAndBlockSizeRendersTheWholePiece) {
  CScratchDir dir;
  const std::string out = dir.File("out.wav");
  const std::string midi = dir.File("short.mid");
  WriteNotesFile(midi, {{72, 0.01, 0.1}});
  for (const char* rate : {"44100", "48000", "96000"}) {
    for (const char* block : {"1", "137", "4096"}) {
      SCOPED_TRACE(std::string(rate) + " Hz, block " + block);
      const APP_RUN run = RunApp({"--midi", midi, "--param", "0=1", "--tail", "0.05", "--rate",
                                  rate, "--block", block, "-o", out},
                                 ToneInstrument());
      ASSERT_EQ(run.exitCode, 0) << run.messages;
      const STEREO_WAV wav = ReadStereoWav(out);
      ASSERT_TRUE(wav.ok);
      EXPECT_EQ(wav.rate, static_cast<uint32_t>(std::atoi(rate)));
      // The note ends at 0.1 s and the tail adds 0.05 s, giving 0.15 s. At 44100 Hz that is 6615
      // frames. Adding 0.5 before truncating rounds to the nearest frame, so a product like
      // 6614.9999 still gives 6615.
      EXPECT_EQ(wav.left.size(), static_cast<size_t>(0.15 * std::atoi(rate) + 0.5));
      // The note (C5) sounds through to the end.
      const size_t n = wav.left.size();
      // Note 72 is three semitones above 440 Hz: 440 · 2^(3/12) ≈ 523.25 Hz. It is measured over
      // the second half, which must still be sounding.
      EXPECT_NEAR(MeasureFrequency(&wav.left[n / 2], n / 2, std::atoi(rate)), 523.25, 4.0);
    }
  }
}

namespace {

// Runs the program with standard output captured.
APP_RUN RunAppCapturing(std::vector<std::string> args, const RenderApp::INSTRUMENT& instrument,
                        std::vector<uint8_t>& standardOutput) {
  // Same setup as `RunApp`, but the output stream is kept and read back as well.
  args.insert(args.begin(), "morlavine-render");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  FILE* messages = std::tmpfile();
  FILE* out = std::tmpfile();
  APP_RUN run;
  run.exitCode = RenderApp::Run(static_cast<int>(argv.size()), argv.data(), out, messages,
                                instrument);
  std::rewind(messages);
  char line[1024];
  while (std::fgets(line, sizeof(line), messages)) run.messages += line;
  // The output is read byte by byte with `fgetc` because the WAV holds zero bytes and arbitrary
  // binary, which line-based `fgets` text handling would mangle.
  std::rewind(out);
  standardOutput.clear();
  int c;
  while ((c = std::fgetc(out)) != EOF) standardOutput.push_back(static_cast<uint8_t>(c));
  std::fclose(messages);
  std::fclose(out);
  return run;
}

}  // namespace

TEST(RenderApp, DashWritesTheWavToStandardOutput) {
  CScratchDir dir;
  std::vector<uint8_t> stdoutBytes;
  const APP_RUN run = RunAppCapturing({"--demo", "--param", "0=0.5", "--tail", "0", "-o", "-"},
                                      ToneInstrument(), stdoutBytes);
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(run.messages.find("morlavine-render: wrote standard output: 8.00 s"), 0u)
      << run.messages;
  // The same bytes as a file written by name.
  const std::string file = dir.File("named.wav");
  ASSERT_EQ(RunApp({"--demo", "--param", "0=0.5", "--tail", "0", "-o", file}, ToneInstrument())
                .exitCode,
            0);
  // Writing to "-" must produce the same bytes as writing to a named file, header included.
  EXPECT_EQ(stdoutBytes, ReadBytes(file));
  // Its header's sizes hold the whole file.
  const STEREO_WAV wav = ReadStereoWav(file);
  ASSERT_TRUE(wav.ok);
  // 8 s at the default 44100 Hz is 352800 frames, plus the one extra frame.
  EXPECT_EQ(wav.left.size(), 8u * 44100u + 1u);  // up to the frame of the last message
  uint32_t riff = 0;
  // Bytes 4–7 of a RIFF file hold the size of everything after the first 8 bytes, little-endian.
  // Reading them with `memcpy` assumes a little-endian host. The equality shows the header was
  // completed for the stream output.
  std::memcpy(&riff, &stdoutBytes[4], 4);
  EXPECT_EQ(riff + 8u, stdoutBytes.size());
}

TEST(RenderApp, OutputsKeepLinksAndDevicesAndNeverReplaceAnInput) {
  CScratchDir dir;
  const std::string midi = dir.File("song.mid");
  WriteNotesFile(midi, {{60, 0.0, 0.05}});
  const std::vector<uint8_t> midiBytes = ReadBytes(midi);

  // A link keeps its link; the file it points to gets the audio.
  ASSERT_EQ(mkdir(dir.File("real").c_str(), 0755), 0);
  const std::string target = dir.File("real/take.wav"), link = dir.File("take.wav");
  WriteText(target, "old");
  // The link target is relative, so it resolves against the link's own folder, to `real/take.wav`.
  ASSERT_EQ(symlink("real/take.wav", link.c_str()), 0);
  APP_RUN run = RunApp({"--midi", midi, "--param", "0=1", "--tail", "0", "-o", link},
                       ToneInstrument());
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_TRUE(ReadStereoWav(target).ok);
  // The listing shows only the original names. The link was not replaced by a regular file, and no
  // temporary file was left beside it.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"real", "song.mid", "take.wav"}));

  // A device is written to, not replaced; a full device is an error.
  run = RunApp({"--midi", midi, "--tail", "0", "-o", "/dev/null"}, ToneInstrument());
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  // `/dev/full` exists only on some systems. Where it is missing, the full-device check is
  // skipped.
  if (stat("/dev/full", &info) == 0) {
    run = RunApp({"--midi", midi, "--tail", "0", "-o", "/dev/full"}, ToneInstrument());
    EXPECT_EQ(run.exitCode, RenderApp::EXIT_FAILED);
    EXPECT_NE(run.messages.find("/dev/full: cannot write file: No space left on device"),
              std::string::npos)
        << run.messages;
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }

  // An output naming an input, however it is spelt, is refused before
  // anything is read or written.
  ASSERT_EQ(symlink("song.mid", dir.File("alias.mid").c_str()), 0);
  const std::string state = dir.File("state.aupreset");
  ASSERT_EQ(RunApp({"--midi", midi, "--tail", "0", "--save-state", state, "-o",
                    dir.File("first.wav")},
                   ToneInstrument())
                .exitCode,
            0);
  const std::vector<uint8_t> stateBytes = ReadBytes(state);
  // Each case spells an output that is already an input: the same path, a path through "/./", a
  // symlink, the state file as its own `-o`, and `--save-state` over the MIDI file.
  const std::vector<std::vector<std::string>> refused = {
      {"--midi", midi, "-o", midi},
      {"--midi", midi, "-o", dir.Path() + "/./song.mid"},
      {"--midi", midi, "-o", dir.File("alias.mid")},
      {"--midi", midi, "--state", state, "-o", state},
      {"--midi", midi, "--save-state", midi, "-o", dir.File("x.wav")},
  };
  for (const auto& args : refused) {
    // The trace shows the last argument and the one three places before it, which is the output
    // and the input it collides with.
    SCOPED_TRACE(args[args.size() - 1] + " / " + args[args.size() - 3]);
    // The log is reset so that an empty `blockBeats` proves the instrument rendered nothing during
    // this run.
    g_toneLog = TONE_LOG();
    run = RunApp(args, ToneInstrument());
    EXPECT_EQ(run.exitCode, RenderApp::EXIT_USAGE) << run.messages;
    EXPECT_NE(run.messages.find("refusing to overwrite it"), std::string::npos) << run.messages;
    // No block was rendered, so the refusal came before any rendering started.
    EXPECT_TRUE(g_toneLog.blockBeats.empty());
    EXPECT_EQ(ReadBytes(midi), midiBytes);
    EXPECT_EQ(ReadBytes(state), stateBytes);
    EXPECT_FALSE(FileExists(dir.File("x.wav")));
  }
  // Saving the state over the state it was read from is allowed.
  EXPECT_EQ(RunApp({"--midi", midi, "--state", state, "--save-state", state, "-o",
                    dir.File("again.wav")},
                   ToneInstrument())
                .exitCode,
            0);
}

// Each case is a bad output (a missing folder, a folder named as the WAV, a preset this instrument
// cannot save). Each is refused before any audio is rendered.
TEST(RenderApp, AnOutputThatCannotBeWrittenStopsEverythingBeforeTheRender) {
  CScratchDir dir;
  const std::string out = dir.File("out.wav");
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  struct CASE {
    std::vector<std::string> args;
    std::string message;
  };
  const CASE cases[] = {
      {{"--demo", "--save-state", dir.File("missing/s.aupreset"), "-o", out},
       dir.File("missing/s.aupreset") + ": cannot write file: No such file or directory"},
      {{"--demo", "--save-state", dir.File("s.aupreset"), "-o", dir.File("folder")},
       dir.File("folder") + ": cannot write: it is a folder"},
      {{"--demo", "--save-preset", dir.File("s.p"), "-o", out},
       dir.File("s.p") + ": this instrument saves no presets"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.message);
    g_toneLog = TONE_LOG();
    const APP_RUN run = RunApp(c.args, ToneInstrument());
    EXPECT_EQ(run.exitCode, RenderApp::EXIT_FAILED);
    // The messages must equal this one line exactly, with nothing printed before or after it.
    EXPECT_EQ(run.messages, "morlavine-render: " + c.message + "\n");
    EXPECT_TRUE(g_toneLog.blockBeats.empty()) << "rendered before the refusal";
    // Nothing is left behind: no WAV, no state, no temporary file.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"folder"});
  }
}

}  // namespace render_app_test
}  // namespace
