#include "tools/render/MidiFileReader.h"

#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <smf.h>

#include "MidiTestUtil.h"
#include "ToolsTestUtil.h"

namespace {
namespace midi_file_reader_test {

namespace {

const int PPQN = 96;

void AddEvent(smf_track_t* track, int pulses, int b0, int b1, int b2) {
  smf_event_t* e = smf_event_new_from_bytes(b0, b1, b2);
  ASSERT_NE(e, nullptr);
  smf_track_add_event_pulses(track, e, pulses);
}

void AddTempo(smf_track_t* track, int pulses, int microsPerQuarter) {
  unsigned char bytes[6] = {0xFF, 0x51, 0x03, (unsigned char)(microsPerQuarter >> 16),
                            (unsigned char)(microsPerQuarter >> 8), (unsigned char)microsPerQuarter};
  smf_event_t* e = smf_event_new_from_pointer(bytes, 6);
  ASSERT_NE(e, nullptr);
  smf_track_add_event_pulses(track, e, pulses);
}

// A two-track file: 120 BPM for four beats, then 60 BPM. Track 1 holds the
// tempo map and a melody, track 2 a bass line, a controller, a program change
// and a pitch bend.
void WriteTwoTrackFile(const std::string& path, bool withTempo) {
  smf_t* smf = smf_new();
  ASSERT_NE(smf, nullptr);
  ASSERT_EQ(smf_set_ppqn(smf, PPQN), 0);
  smf_track_t* melody = smf_track_new();
  smf_track_t* bass = smf_track_new();
  smf_add_track(smf, melody);
  smf_add_track(smf, bass);
  if (withTempo) {
    AddTempo(melody, 0, 500000);
    AddTempo(melody, 4 * PPQN, 1000000);
  }
  AddEvent(melody, 0, 0x90, 69, 100);
  AddEvent(melody, 2 * PPQN, 0x80, 69, 0);
  AddEvent(melody, 4 * PPQN, 0x90, 72, 90);
  AddEvent(melody, 5 * PPQN, 0x80, 72, 0);
  AddEvent(bass, PPQN, 0x91, 45, 80);
  AddEvent(bass, PPQN, 0xB1, 64, 127);
  AddEvent(bass, 3 * PPQN, 0xC1, 5, -1);
  AddEvent(bass, 6 * PPQN, 0xE1, 0x00, 0x50);
  AddEvent(bass, 6 * PPQN, 0x81, 45, 0);
  ASSERT_EQ(smf_save(smf, path.c_str()), 0);
  smf_delete(smf);
}

}  // namespace

TEST(MidiFileReader, ReadsAllTracksInTimeOrderThroughTheTempoMap) {
  CScratchDir dir;
  const std::string path = dir.File("song.mid");
  WriteTwoTrackFile(path, true);

  CMidiScore score;
  std::string error;
  ASSERT_TRUE(CMidiFileReader::Read(path.c_str(), 120.0, score, error)) << error;

  // Beat b is b/2 s for the first four beats at 120 BPM, then 2 + (b - 4) s.
  struct EXPECTED {
    double seconds;
    uint8_t status, data1, data2;
  };
  const EXPECTED expected[] = {
      {0.0, 0x90, 69, 100}, {0.5, 0x91, 45, 80}, {0.5, 0xB1, 64, 127}, {1.0, 0x80, 69, 0},
      {1.5, 0xC1, 5, 0},    {2.0, 0x90, 72, 90}, {3.0, 0x80, 72, 0},   {4.0, 0xE1, 0x00, 0x50},
      {4.0, 0x81, 45, 0},
  };
  const auto& events = score.Events();
  ASSERT_EQ(events.size(), sizeof(expected) / sizeof(expected[0]));
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(events[i].seconds, expected[i].seconds, 1e-9);
    EXPECT_EQ(events[i].status, expected[i].status);
    EXPECT_EQ(events[i].data1, expected[i].data1);
    EXPECT_EQ(events[i].data2, expected[i].data2);
  }
  EXPECT_NEAR(score.EndSeconds(), 4.0, 1e-9);
  EXPECT_DOUBLE_EQ(score.TempoAtSeconds(1.0), 120.0);
  EXPECT_DOUBLE_EQ(score.TempoAtSeconds(2.5), 60.0);
  EXPECT_NEAR(score.BeatAtSeconds(1.0), 2.0, 1e-9);
  EXPECT_NEAR(score.BeatAtSeconds(3.5), 5.5, 1e-9);
}

TEST(MidiFileReader, FileWithoutTempoUsesTheGivenTempo) {
  CScratchDir dir;
  const std::string path = dir.File("plain.mid");
  WriteTwoTrackFile(path, false);
  CMidiScore score;
  std::string error;
  ASSERT_TRUE(CMidiFileReader::Read(path.c_str(), 90.0, score, error)) << error;
  // The last events sit at beat 6: 4 s at 90 BPM.
  EXPECT_NEAR(score.EndSeconds(), 4.0, 1e-9);
  EXPECT_DOUBLE_EQ(score.TempoAtSeconds(3.0), 90.0);
}

TEST(MidiFileReader, BadFilesAreRefusedAndLeaveTheScoreAlone) {
  CScratchDir dir;
  const std::string good = dir.File("good.mid");
  WriteTwoTrackFile(good, true);
  const std::vector<uint8_t> bytes = ReadBytes(good);
  ASSERT_GT(bytes.size(), 40u);

  const std::string truncated = dir.File("truncated.mid");
  WriteBytes(truncated, bytes.data(), bytes.size() / 2);
  const std::string garbage = dir.File("garbage.mid");
  WriteText(garbage, "this is not a MIDI file at all, just some words\n");
  const std::string empty = dir.File("empty.mid");
  WriteBytes(empty, "", 0);
  // A well-formed file with a tempo but no notes.
  const std::string silent = dir.File("silent.mid");
  {
    smf_t* smf = smf_new();
    smf_track_t* track = smf_track_new();
    smf_add_track(smf, track);
    AddTempo(track, 0, 400000);
    AddEvent(track, 10, 0xB0, 7, 100);
    ASSERT_EQ(smf_save(smf, silent.c_str()), 0);
    smf_delete(smf);
  }

  struct CASE {
    std::string path;
    const char* problem;
  };
  const CASE cases[] = {
      {dir.File("missing.mid"), "cannot open MIDI file"},
      {dir.Path(), "not a regular file"},
      {truncated, "not a valid MIDI file"},
      {garbage, "not a valid MIDI file"},
      {empty, "not a valid MIDI file"},
      {silent, "no notes"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.path);
    CMidiScore score;
    score.Add(1.25, 0x90, 60, 1);
    std::string error;
    EXPECT_FALSE(CMidiFileReader::Read(c.path.c_str(), 120.0, score, error));
    EXPECT_NE(error.find(c.path + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    ASSERT_EQ(score.Events().size(), 1u);
    EXPECT_DOUBLE_EQ(score.Events()[0].seconds, 1.25);
  }
}

// The MIDI library aborts on some damaged files; the reader must survive every
// one of these and either refuse the file or give a well-formed score.
TEST(MidiFileReader, DamagedFilesNeverStopTheProgram) {
  CScratchDir dir;
  const std::string good = dir.File("good.mid");
  WriteTwoTrackFile(good, true);
  const std::vector<uint8_t> bytes = ReadBytes(good);
  const std::string damaged = dir.File("damaged.mid");
  // Every other byte after the header's tag: lengths, counts, delta times,
  // status and data bytes all get hit (each check loads in a child process,
  // so the walk is kept short).
  for (size_t at = 8; at < bytes.size(); at += 2) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> copy = bytes;
    copy[at] ^= 0xFF;
    WriteBytes(damaged, copy.data(), copy.size());
    CMidiScore score;
    std::string error;
    if (CMidiFileReader::Read(damaged.c_str(), 120.0, score, error)) {
      EXPECT_TRUE(score.HasNotes());
      for (const TIMED_MIDI_EVENT& e : score.Events()) {
        EXPECT_GE(e.status, 0x80);
        EXPECT_LT(e.status, 0xF0);
        EXPECT_LT(e.data1, 0x80);
        EXPECT_LT(e.data2, 0x80);
        EXPECT_TRUE(e.seconds >= 0.0 && e.seconds < 1e7);
      }
    } else {
      EXPECT_NE(error.find(damaged), std::string::npos);
    }
  }
}

TEST(MidiFileReader, TruncatedFilesAreRefused) {
  CScratchDir dir;
  const std::string good = dir.File("good.mid");
  WriteTwoTrackFile(good, true);
  const std::vector<uint8_t> bytes = ReadBytes(good);
  const std::string cut = dir.File("cut.mid");
  // Cuts in the header, at chunk starts, inside events and just before the
  // end; among them the lengths where the library itself would abort (a
  // track ending right after a delta time or a status byte).
  std::vector<size_t> lengths = {0, 4, 13, 14, 21, 22, 24, 26, 36, 58, 62, 71, 79, 80, 89};
  lengths.push_back(bytes.size() - 1);
  for (size_t length : lengths) {
    ASSERT_LT(length, bytes.size());
    SCOPED_TRACE(length);
    WriteBytes(cut, bytes.data(), length);
    CMidiScore score;
    std::string error;
    EXPECT_FALSE(CMidiFileReader::Read(cut.c_str(), 120.0, score, error));
    EXPECT_TRUE(score.Events().empty());
  }
}

TEST(MidiScore, TempoMapConvertsBothWays) {
  CMidiScore score;
  score.Clear(120.0);
  EXPECT_TRUE(score.AddTempo(2.0, 60.0));
  EXPECT_TRUE(score.AddTempo(4.0, 240.0));
  EXPECT_FALSE(score.AddTempo(5.0, 0.0));
  EXPECT_FALSE(score.AddTempo(5.0, -1.0));
  for (double beat : {0.0, 1.0, 2.0, 3.0, 4.0, 8.0}) {
    SCOPED_TRACE(beat);
    EXPECT_NEAR(score.BeatAtSeconds(score.SecondsOfBeat(beat)), beat, 1e-12);
  }
  EXPECT_NEAR(score.SecondsOfBeat(3.0), 2.0, 1e-12);  // 1 s + 1 beat at 60
  EXPECT_NEAR(score.SecondsOfBeat(8.0), 4.0, 1e-12);  // 3 s + 4 beats at 240
  // A change at the same beat replaces the earlier one.
  EXPECT_TRUE(score.AddTempo(4.0, 120.0));
  EXPECT_NEAR(score.SecondsOfBeat(8.0), 5.0, 1e-12);
  EXPECT_EQ(score.Tempos().size(), 3u);
}

namespace {

// A format-0 file at 96 ticks per quarter note (120 BPM: no tempo event)
// holding one track of these bytes.
std::vector<uint8_t> RawFile(const std::vector<uint8_t>& track) {
  std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, PPQN};
  const uint32_t n = static_cast<uint32_t>(track.size());
  b.reserve(b.size() + 8 + n);
  const uint8_t head[8] = {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  b.insert(b.end(), head, head + 8);
  b.insert(b.end(), track.begin(), track.end());
  return b;
}

}  // namespace

// A byte with its top bit set where a message's data byte belongs is
// refused with its offset in the file (the track's bytes start at 22), like
// every other damage, instead of being played as a value.
TEST(MidiFileReader, AStatusByteWhereADataByteBelongsIsRefusedWithItsOffset) {
  CScratchDir dir;
  const std::vector<uint8_t> end = {0x00, 0xFF, 0x2F, 0x00};
  struct CASE {
    const char* what;
    std::vector<uint8_t> track;
    const char* says;
  };
  const CASE cases[] = {
      {"note-on velocity", {0x00, 0x90, 0x3C, 0x90, 0x40, 0x00}, "status byte 0x90 where a data byte belongs, at byte 25"},
      {"note-on key", {0x00, 0x90, 0xBC, 0x40}, "status byte 0xBC where a data byte belongs, at byte 24"},
      {"second data byte under running status",
       {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0xC0}, "status byte 0xC0 where a data byte belongs, at byte 28"},
      {"program number", {0x00, 0xC0, 0x85}, "status byte 0x85 where a data byte belongs, at byte 24"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> track = c.track;
    track.insert(track.end(), end.begin(), end.end());
    const std::vector<uint8_t> bytes = RawFile(track);
    const std::string path = dir.File("bad.mid");
    WriteBytes(path, bytes.data(), bytes.size());
    CMidiScore score;
    std::string error;
    EXPECT_FALSE(CMidiFileReader::Read(path.c_str(), 120.0, score, error));
    EXPECT_NE(error.find(path + ": not a valid MIDI file (track 1: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(score.Events().empty());
  }
}

// A file's length is the end of its longest track, closing rest included;
// the last message may come earlier.
TEST(MidiFileReader, TheLengthIsTheEndOfTheLongestTrack) {
  CScratchDir dir;
  struct CASE {
    const char* what;
    std::vector<uint8_t> track;
    double lastMessage, length;
  };
  const CASE cases[] = {
      // Two bars at 120 BPM: the note ends at 3.75 s, the track at 4.0 s.
      {"closing rest", {0x00, 0x90, 0x3C, 0x40, 0x85, 0x50, 0x80, 0x3C, 0x00, 0x30, 0xFF, 0x2F, 0x00}, 3.75, 4.0},
      {"no end of track event", {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}, 0.5, 0.5},
      {"end at the last message", {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}, 0.5, 0.5},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = RawFile(c.track);
    const std::string path = dir.File("len.mid");
    WriteBytes(path, bytes.data(), bytes.size());
    CMidiScore score;
    std::string error;
    ASSERT_TRUE(CMidiFileReader::Read(path.c_str(), 120.0, score, error)) << error;
    EXPECT_DOUBLE_EQ(score.EndSeconds(), c.lastMessage);
    EXPECT_DOUBLE_EQ(score.LengthSeconds(), c.length);
  }
  // Of two tracks the longer one counts, and the tempo map gives its time.
  const std::string good = dir.File("good.mid");
  WriteTwoTrackFile(good, true);
  CMidiScore score;
  std::string error;
  ASSERT_TRUE(CMidiFileReader::Read(good.c_str(), 120.0, score, error)) << error;
  EXPECT_DOUBLE_EQ(score.LengthSeconds(), score.EndSeconds());
  score.Clear(120.0);
  EXPECT_EQ(score.LengthSeconds(), 0.0);
}

// Both tools play at most three hours of music (a looped score up to the
// end of its track, where it starts over; what a render adds after the
// music does not count) and refuse a longer score in the same words, which
// never give a length that would fit. A file's times can lie far past what
// a frame count holds; it reads, and is refused for its length.
TEST(MidiScore, AScoreLongerThanTheToolsPlayIsRefusedForItsLength) {
  struct CASE {
    double last, length;
    bool looped, plays;
    const char* says;  // the start of the reason
  };
  const double MAX = CMidiScore::MAX_SECONDS;
  const CASE cases[] = {
      {MAX - 1.0, 0.0, false, true, ""},
      {MAX, 0.0, false, true, ""},
      {MAX, MAX, true, true, ""},
      {60.0, 1e15, false, true, ""},
      {MAX + 1e-6, 0.0, false, false, "the music lasts more than 10800 seconds; at most 10800 can be rendered"},
      {MAX + 0.6, 0.0, false, false, "the music lasts more than 10800 seconds; at most 10800"},
      {MAX + 1.0, 0.0, true, false, "the music lasts 10801 seconds; at most 10800"},
      {60.0, MAX + 0.25, true, false, "the music lasts more than 10800 seconds"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.last << " s, length " << c.length << (c.looped ? ", looped" : ""));
    CMidiScore score;
    score.Add(0.0, 0x90, 60, 100);
    score.Add(c.last, 0x80, 60, 0);
    score.SetLength(c.length);
    std::string error;
    EXPECT_EQ(score.CheckLength(c.looped, error), c.plays);
    EXPECT_EQ(error.empty(), c.plays) << error;
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
  }

  CScratchDir dir;
  const std::string path = dir.File("far.mid");
  WriteFarApartNotesFile(path);
  CMidiScore score;
  std::string error;
  ASSERT_TRUE(CMidiFileReader::Read(path.c_str(), 120.0, score, error)) << error;
  EXPECT_EQ(score.Events().size(), 120000u);
  EXPECT_NEAR(score.EndSeconds(), 119999 * 268435455.0 * 16.777215, 1e3);
  EXPECT_FALSE(score.CheckLength(false, error));
  EXPECT_EQ(error, "the music lasts more than 540427417459596 seconds; at most 10800 can be rendered");
}

// Music of exactly three hours plays, whatever tempo and ticks a quarter
// note give it (at some, seconds summed in floating point come out a hair
// over), looped or not; one tick more is refused.
TEST(MidiScore, MusicOfExactlyThreeHoursPlaysAndOneTickMoreDoesNot) {
  struct CASE {
    const char* what;
    std::vector<TEST_TEMPO> tempos;
    uint16_t division;
    uint32_t ticks;
  } cases[] = {
      {"96 ppq, 648,000 us a quarter note", {{0, 648000}}, 96, 1600000},
      {"24 ppq, 162,000 us", {{0, 162000}}, 24, 1600000},
      {"120 ppq, 324,000 us", {{0, 324000}}, 120, 4000000},
      {"960 ppq, 500,000 us", {{0, 500000}}, 960, 20736000},
      {"an hour at 500,000 us, then two at 600,000", {{0, 500000}, {691200, 600000}}, 96, 1843200},
  };
  CScratchDir dir;
  for (const CASE& c : cases) {
    for (uint32_t more : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << c.what << (more ? ", one tick more" : ""));
      const std::string path = dir.File("three-hours.mid");
      WriteOneNoteFile(path, c.tempos, c.division, c.ticks + more);
      CMidiScore score;
      std::string error;
      ASSERT_TRUE(CMidiFileReader::Read(path.c_str(), 120.0, score, error)) << error;
      EXPECT_NEAR(score.EndSeconds(), CMidiScore::MAX_SECONDS, 0.01);
      for (bool looped : {false, true}) {
        error.clear();
        EXPECT_EQ(score.CheckLength(looped, error), more == 0) << error;
        EXPECT_EQ(error, more ? "the music lasts more than 10800 seconds; at most 10800 can be rendered" : "");
      }
    }
  }
}

// A score plays in a loop only when it lasts at least a tenth of a second:
// one whose messages all come at once, or a track of one tick at the
// fastest tempo, would start its notes again every sample or so.
TEST(MidiScore, AScoreTooShortToLoopIsRefusedForALoop) {
  struct CASE {
    const char* what;
    uint32_t micros;
    uint16_t division;
    uint8_t ticks;
    bool loops;
  } cases[] = {
      {"all at tick 0", 500000, 96, 0, false},
      {"one tick at the fastest tempo", 1, 0x7FFF, 1, false},
      {"one tick at 120 BPM", 500000, 96, 1, false},
      {"52 ms", 500000, 96, 10, false},
      {"104 ms", 500000, 96, 20, true},
      {"a quarter note", 500000, 96, 96, true},
      // Exactly the shortest loop is taken, however its tempo and ticks
      // divide it; a ninth of a microsecond less is not.
      {"one tick of exactly 0.1 s", 900000, 9, 1, true},
      {"100 ticks of exactly 0.1 s", 9000, 9, 100, true},
      {"one tick just under 0.1 s", 899999, 9, 1, false},
  };
  CScratchDir dir;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("loop.mid");
    WriteOneNoteFile(path, c.micros, c.division, c.ticks);
    CMidiScore score;
    std::string error;
    ASSERT_TRUE(CMidiFileReader::Read(path.c_str(), 120.0, score, error)) << error;
    EXPECT_TRUE(score.CheckLength(true, error)) << error;
    EXPECT_EQ(score.CheckLoop(error), c.loops);
    EXPECT_EQ(error.empty(), c.loops) << error;
    if (!c.loops) {
      EXPECT_NE(error.find("too short to play in a loop"), std::string::npos) << error;
    }
  }
}

// Files at the exact limits are taken or refused by their exact times,
// read at a tempo given for a file without tempo events, or with the
// default tempo before a file's first tempo event.
TEST(MidiScore, FilesAtTheExactLimitsAreTakenOrRefusedByTheirExactTimes) {
  CScratchDir dir;
  for (const LIMIT_FILE& c : LimitFiles()) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("limit.mid");
    WriteOneNoteFile(path, c.tempos, c.division, c.ticks);
    CMidiScore score;
    std::string error;
    ASSERT_TRUE(CMidiFileReader::Read(path.c_str(), c.bpm, score, error)) << error;
    const bool plays = score.CheckLength(c.looped, error) && (!c.looped || score.CheckLoop(error));
    EXPECT_EQ(plays, *c.says == '\0');
    EXPECT_EQ(error, c.says);
  }
}

}  // namespace midi_file_reader_test
}  // namespace
