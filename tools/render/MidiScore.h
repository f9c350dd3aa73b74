#pragma once
// A score of music as the command-line host plays it: channel messages at
// times in seconds, sorted, with the tempo map that gives the host's beat
// position and tempo at any time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One channel message (status 0x80..0xEF with its one or two data bytes).
struct TIMED_MIDI_EVENT {
  double seconds;   // from the start of the score
  uint8_t status;   // status byte including the channel
  uint8_t data1;
  uint8_t data2;    // 0 for two-byte messages
};

// One tempo segment: from `seconds` (= `beat` quarter notes in) on, the tempo
// is `bpm` quarter notes per minute until the next point.
struct TEMPO_POINT {
  double seconds;
  double beat;
  double bpm;
};

class CMidiScore {
 public:
  CMidiScore();

  // Forgets all events and sets one tempo from the start.
  void Clear(double bpm);

  // Appends a tempo change at `beat` (beats must come in rising order; an
  // earlier or equal beat replaces the last point). Non-positive or
  // non-finite tempos are ignored and false returned.
  bool AddTempo(double beat, double bpm);

  // Seconds of a beat position and back, through the tempo map (a binary
  // search of it).
  double SecondsOfBeat(double beat) const;
  double BeatAtSeconds(double seconds) const;
  double TempoAtSeconds(double seconds) const;

  // Room for `count` messages.
  void Reserve(size_t count) { m_events.reserve(count); }
  // Appends a channel message; call Sort once all are in.
  void Add(double seconds, uint8_t status, uint8_t data1, uint8_t data2);
  // Sorts by time, keeping the order of messages at the same time.
  void Sort();

  const std::vector<TIMED_MIDI_EVENT>& Events() const { return m_events; }
  const std::vector<TEMPO_POINT>& Tempos() const { return m_tempos; }

  // Time of the last message (0 when there is none).
  double EndSeconds() const;
  // The length of the score as its file gives it: the end of its longest
  // track, closing rest included, where a loop starts over (0 when not
  // known, as for a score that is not read from a file).
  void SetLength(double seconds);
  double LengthSeconds() const { return m_length; }
  // Whether any note-on with a velocity above 0 is in the score.
  bool HasNotes() const;

  // The exact times of a score read from a file, for the limits below:
  // the end of its music (its last message) and of its track, counted in
  // units of which `unitsPerMicrosecond` make a microsecond (a file's ticks
  // a quarter note: a tick at a tempo of t microseconds a quarter note lasts
  // t units). A time past what a count holds is UINT64_MAX. Without them
  // (0 units a microsecond, as after Clear) the limits are held to the times
  // in seconds; with them, music of exactly the longest length or a loop of
  // exactly the shortest is taken, where seconds summed in floating point
  // can land a hair past either.
  // More than MAX_UNITS_PER_MICROSECOND units a microsecond are not taken.
  void SetExactTimes(uint64_t endUnits, uint64_t lengthUnits, uint64_t unitsPerMicrosecond);
  static constexpr uint64_t MAX_UNITS_PER_MICROSECOND = uint64_t(1) << 24;

  // The longest music the tools play: three hours. Any time within it is a
  // frame count at every sample rate.
  static constexpr uint64_t MAX_MICROSECONDS = 3 * 3600 * uint64_t(1000000);
  static constexpr double MAX_SECONDS = MAX_MICROSECONDS / 1e6;
  // Whether the tools play this score: its music (its last message, and,
  // when it is `looped`, the end of its track, where it starts over) ends
  // within MAX_SECONDS. What a render adds after the music (its tail) does
  // not count: the same music plays in every tool. A file's times can run
  // far past what a frame count holds; such a score is refused before
  // anything counts its frames. False with the reason, in the same words
  // for every tool, otherwise.
  bool CheckLength(bool looped, std::string& error) const;

  // The shortest score the tools play in a loop. A shorter one (all of its
  // messages at one time, or a track of a few ticks at a fast tempo) would
  // start its notes again every few samples: a buzz, and the whole CPU.
  static constexpr uint64_t MIN_LOOP_MICROSECONDS = 100000;
  static constexpr double MIN_LOOP_SECONDS = MIN_LOOP_MICROSECONDS / 1e6;
  // The length a looped score starts over after: the end of its track when
  // known, else its last message.
  double LoopSeconds() const { return m_length > 0.0 ? m_length : EndSeconds(); }
  // Whether the score can play in a loop: false with the reason otherwise.
  bool CheckLoop(std::string& error) const;

  // Frames are counted up to this one: a later time (one past what a frame
  // count holds, or infinite) is this frame, after every earlier time, and
  // a block's length or one more frame can still be added to it.
  static constexpr uint64_t LAST_FRAME = uint64_t(1) << 62;
  // First frame of a message at `seconds` for a sample rate.
  static uint64_t FrameOf(double seconds, double sampleRate);

 private:
  std::vector<TIMED_MIDI_EVENT> m_events;
  std::vector<TEMPO_POINT> m_tempos;
  double m_length = 0.0;
  // The exact times (SetExactTimes); m_unitsPerMicrosecond 0: none.
  uint64_t m_endUnits = 0;
  uint64_t m_lengthUnits = 0;
  uint64_t m_unitsPerMicrosecond = 0;
};
