#pragma once
// Writes small Standard MIDI Files for the tests with the MIDI library.

#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <smf.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct TEST_NOTE {
  int note;
  double start, end;  // seconds
};

// One track at 120 BPM.
inline void WriteNotesFile(const std::string& path, const std::vector<TEST_NOTE>& notes) {
  smf_t* smf = smf_new();
  ASSERT_NE(smf, nullptr);
  smf_track_t* track = smf_track_new();
  smf_add_track(smf, track);
  for (const TEST_NOTE& n : notes) {
    smf_track_add_event_seconds(track, smf_event_new_from_bytes(0x90, n.note, 100), n.start);
    smf_track_add_event_seconds(track, smf_event_new_from_bytes(0x80, n.note, 0), n.end);
  }
  ASSERT_EQ(smf_save(smf, path.c_str()), 0);
  smf_delete(smf);
}

// Half a second of playing that touches what the seed and the state affect:
// a chord held by the sustain pedal, a melody note with a pitch bend, and a
// modulation-wheel sweep.
inline void WriteShortPhrase(const std::string& path) {
  smf_t* smf = smf_new();
  ASSERT_NE(smf, nullptr);
  smf_track_t* track = smf_track_new();
  smf_add_track(smf, track);
  auto add = [&](double at, int b0, int b1, int b2) {
    smf_track_add_event_seconds(track, smf_event_new_from_bytes(b0, b1, b2), at);
  };
  add(0.0, 0xB0, 64, 127);
  for (int note : {48, 55, 60, 64}) add(0.01, 0x90, note, 50);
  for (int note : {48, 55, 60, 64}) add(0.15, 0x80, note, 0);
  add(0.1, 0x90, 72, 80);
  for (int i = 0; i <= 8; ++i) add(0.15 + i * 0.025, 0xE0, 0, 64 + i * 7);
  for (int i = 0; i <= 16; ++i) add(0.1 + i * 0.02, 0xB0, 1, i * 7);
  add(0.45, 0x80, 72, 0);
  add(0.5, 0xB0, 64, 0);
  ASSERT_EQ(smf_save(smf, path.c_str()), 0);
  smf_delete(smf);
}

// A valid file whose times run past what a frame count holds: at 1 tick per
// quarter note and the slowest tempo (16.777215 s a quarter), `notes` notes
// of one key follow each other 0x0FFFFFFF ticks (about 4.5e9 s) apart, so
// that the last of the default 120,000 comes after about 5.4e14 s, some
// 2.4e19 frames at 44.1 kHz. Notes alternate on and off (velocity 0).
inline void WriteFarApartNotesFile(const std::string& path, int notes = 120000) {
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF,  // tempo
                                0x00, 0x90, 60, 100};                       // the first note
  track.reserve(track.size() + 6 * static_cast<size_t>(notes) + 4);
  for (int i = 1; i < notes; ++i) {
    // The delta 0x0FFFFFFF, then the note in running status.
    const uint8_t event[6] = {0xFF, 0xFF, 0xFF, 0x7F, 60, static_cast<uint8_t>(i % 2 ? 0 : 100)};
    track.insert(track.end(), event, event + 6);
  }
  const uint8_t end[4] = {0x00, 0xFF, 0x2F, 0x00};
  track.insert(track.end(), end, end + 4);
  const uint32_t n = static_cast<uint32_t>(track.size());
  std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1,
                                'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  bytes.insert(bytes.end(), track.begin(), track.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

// A tempo change of a test file: `microsPerQuarter` from `tick` on.
struct TEST_TEMPO {
  uint32_t tick;
  uint32_t microsPerQuarter;
};

// A variable-length quantity as a MIDI file spells a delta time.
inline void AppendDelta(std::vector<uint8_t>& track, uint32_t delta) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = delta & 0x7F;
    delta >>= 7;
  } while (delta > 0);
  while (n-- > 0) track.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

// One track: its tempo changes (rising ticks), a note starting at tick 0 and
// ending after `ticks` ticks of `division` a quarter note, then the end of
// the track.
inline void WriteOneNoteFile(const std::string& path, const std::vector<TEST_TEMPO>& tempos, uint16_t division,
                             uint32_t ticks) {
  std::vector<uint8_t> track;
  uint32_t at = 0;
  bool noteOn = false;
  for (const TEST_TEMPO& t : tempos) {
    if (!noteOn && t.tick > 0) {
      AppendDelta(track, 0);
      track.insert(track.end(), {0x90, 60, 100});
      noteOn = true;
    }
    AppendDelta(track, t.tick - at);
    at = t.tick;
    track.insert(track.end(), {0xFF, 0x51, 0x03, uint8_t(t.microsPerQuarter >> 16), uint8_t(t.microsPerQuarter >> 8),
                               uint8_t(t.microsPerQuarter)});
  }
  if (!noteOn) {
    AppendDelta(track, 0);
    track.insert(track.end(), {0x90, 60, 100});
  }
  AppendDelta(track, ticks - at);
  track.insert(track.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
  const uint32_t n = static_cast<uint32_t>(track.size());
  std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, uint8_t(division >> 8), uint8_t(division),
                                'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  bytes.insert(bytes.end(), track.begin(), track.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

// The same with one tempo throughout.
inline void WriteOneNoteFile(const std::string& path, uint32_t microsPerQuarter, uint16_t division, uint32_t ticks) {
  WriteOneNoteFile(path, {{0, microsPerQuarter}}, division, ticks);
}

// A file at an exact limit of the tools, written by WriteOneNoteFile and
// read at `bpm` (the tempo of a file without tempo events): taken, or
// refused with `says`, the score's reason. At some tempos a quarter note
// lasts a whole number of microseconds, at others not; a file with tempo
// events has 120 BPM until its first, wherever that lies.
struct LIMIT_FILE {
  const char* what;
  std::vector<TEST_TEMPO> tempos;  // none: `bpm` throughout
  uint16_t division;
  uint32_t ticks;
  int bpm;
  bool looped;
  const char* says;  // empty when the file is taken
};

inline std::vector<LIMIT_FILE> LimitFiles() {
  const char* tooShort = "the music lasts less than 0.1 seconds, too short to play in a loop; play it without --loop";
  const char* overThreeHours = "the music lasts more than 10800 seconds; at most 10800 can be rendered";
  return {
      // 5,000,000 us a quarter note: the tick lasts exactly 0.1 s, where
      // seconds in floating point come out a hair short.
      {"0.1 s at 12 BPM, one tick of 50 a quarter note", {}, 50, 1, 12, true, ""},
      {"three hours at 12 BPM", {}, 50, 108000, 12, false, ""},
      // 857,142.857... us a quarter note: no whole count, the seconds hold.
      {"0.1 s at 70 BPM, 7 ticks of 60", {}, 60, 7, 70, true, ""},
      {"all at tick 0 at 70 BPM", {}, 60, 0, 70, true, tooShort},
      {"10,800.009 s at 70 BPM", {}, 2000, 25200021, 70, false, overThreeHours},
      {"4.8 hours at 70 BPM", {}, 60, 1209600, 70, false,
       "the music lasts 17280 seconds; at most 10800 can be rendered"},
      // Half a second at 120 BPM before the first tempo event, whatever
      // tempo the file is read at.
      {"three hours, the first tempo event at tick 96", {{96, 600000}}, 96, 1728016, 70, false, ""},
      {"a 96th of a microsecond more", {{96, 600000}, {1728016, 1}}, 96, 1728017, 70, false, overThreeHours},
      // A tempo event of 0 us a quarter note is no tempo: four hours at
      // 120 BPM before the real one.
      {"four hours after a tempo event of 0 us", {{0, 0}, {2764800, 500000}}, 96, 2764800, 70, false,
       "the music lasts 14400 seconds; at most 10800 can be rendered"},
  };
}
