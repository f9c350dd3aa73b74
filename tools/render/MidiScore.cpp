#include "tools/render/MidiScore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
const double DEFAULT_BPM = 120.0;
}

CMidiScore::CMidiScore() { Clear(DEFAULT_BPM); }

void CMidiScore::Clear(double bpm) {
  m_events.clear();
  m_tempos.clear();
  m_length = 0.0;
  m_endUnits = m_lengthUnits = m_unitsPerMicrosecond = 0;
  if (!(bpm > 0.0) || !std::isfinite(bpm)) bpm = DEFAULT_BPM;
  m_tempos.push_back({0.0, 0.0, bpm});
}

bool CMidiScore::AddTempo(double beat, double bpm) {
  if (!(bpm > 0.0) || !std::isfinite(bpm) || !std::isfinite(beat)) return false;
  if (beat < 0.0) beat = 0.0;
  // A change at (or before) the last point's beat replaces that point.
  while (!m_tempos.empty() && beat <= m_tempos.back().beat) {
    if (m_tempos.size() == 1) {
      m_tempos[0].bpm = bpm;
      return true;
    }
    m_tempos.pop_back();
  }
  const TEMPO_POINT& last = m_tempos.back();
  const double seconds = last.seconds + (beat - last.beat) * 60.0 / last.bpm;
  m_tempos.push_back({seconds, beat, bpm});
  return true;
}

namespace {

// The last tempo point at or before `value` (the first point when none is).
template <typename KEY>
size_t SegmentOf(const std::vector<TEMPO_POINT>& tempos, double value, KEY key) {
  const auto after = std::upper_bound(tempos.begin() + 1, tempos.end(), value,
                                      [&](double v, const TEMPO_POINT& p) { return v < key(p); });
  return static_cast<size_t>(after - tempos.begin()) - 1;
}

double BeatOf(const TEMPO_POINT& p) { return p.beat; }
double SecondsOf(const TEMPO_POINT& p) { return p.seconds; }

}  // namespace

double CMidiScore::SecondsOfBeat(double beat) const {
  const TEMPO_POINT& p = m_tempos[SegmentOf(m_tempos, beat, BeatOf)];
  return p.seconds + (beat - p.beat) * 60.0 / p.bpm;
}

double CMidiScore::BeatAtSeconds(double seconds) const {
  const TEMPO_POINT& p = m_tempos[SegmentOf(m_tempos, seconds, SecondsOf)];
  return p.beat + (seconds - p.seconds) * p.bpm / 60.0;
}

double CMidiScore::TempoAtSeconds(double seconds) const {
  return m_tempos[SegmentOf(m_tempos, seconds, SecondsOf)].bpm;
}

void CMidiScore::Add(double seconds, uint8_t status, uint8_t data1, uint8_t data2) {
  if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
  m_events.push_back({seconds, status, data1, data2});
}

void CMidiScore::Sort() {
  std::stable_sort(m_events.begin(), m_events.end(),
                   [](const TIMED_MIDI_EVENT& a, const TIMED_MIDI_EVENT& b) {
                     return a.seconds < b.seconds;
                   });
}

void CMidiScore::SetLength(double seconds) {
  m_length = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

double CMidiScore::EndSeconds() const {
  double end = 0.0;
  for (const TIMED_MIDI_EVENT& e : m_events) end = std::max(end, e.seconds);
  return end;
}

bool CMidiScore::HasNotes() const {
  for (const TIMED_MIDI_EVENT& e : m_events)
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) return true;
  return false;
}

void CMidiScore::SetExactTimes(uint64_t endUnits, uint64_t lengthUnits, uint64_t unitsPerMicrosecond) {
  // A file's ticks a quarter note are 15 bits; a finer unit is not taken,
  // so that the limits below are counts without overflow.
  const bool taken = unitsPerMicrosecond <= MAX_UNITS_PER_MICROSECOND;
  m_endUnits = taken ? endUnits : 0;
  m_lengthUnits = taken ? lengthUnits : 0;
  m_unitsPerMicrosecond = taken ? unitsPerMicrosecond : 0;
}

bool CMidiScore::CheckLength(bool looped, std::string& error) const {
  const double music = looped ? std::max(EndSeconds(), LengthSeconds()) : EndSeconds();
  // Whole seconds as they are, else the whole seconds the music is known
  // to exceed: a length just past the limit never reads as the limit.
  double whole = std::floor(music);
  bool exact = whole == music;
  if (m_unitsPerMicrosecond > 0) {
    const uint64_t units = looped ? std::max(m_endUnits, m_lengthUnits) : m_endUnits;
    if (units <= MAX_MICROSECONDS * m_unitsPerMicrosecond) return true;
    const uint64_t perSecond = m_unitsPerMicrosecond * 1000000;
    if (units != UINT64_MAX) {
      whole = static_cast<double>(units / perSecond);
      exact = units % perSecond == 0;
    }
  } else if (music <= MAX_SECONDS) {
    return true;
  }
  // Room for the largest double written out in full.
  char text[400];
  std::snprintf(text, sizeof(text), "the music lasts %s%.0f seconds; at most %.0f can be rendered",
                exact ? "" : "more than ", whole, MAX_SECONDS);
  error = text;
  return false;
}

bool CMidiScore::CheckLoop(std::string& error) const {
  if (m_unitsPerMicrosecond > 0) {
    const uint64_t units = m_lengthUnits > 0 ? m_lengthUnits : m_endUnits;
    if (units >= MIN_LOOP_MICROSECONDS * m_unitsPerMicrosecond) return true;
  } else if (LoopSeconds() >= MIN_LOOP_SECONDS) {
    return true;
  }
  char text[200];
  std::snprintf(text, sizeof(text),
                "the music lasts less than %g seconds, too short to play in a loop; play it without --loop",
                MIN_LOOP_SECONDS);
  error = text;
  return false;
}

uint64_t CMidiScore::FrameOf(double seconds, double sampleRate) {
  const double frame = std::floor(seconds * sampleRate + 0.5);
  if (!(frame > 0.0)) return 0;
  // The conversion is defined only for frames a count holds.
  if (!(frame < static_cast<double>(LAST_FRAME))) return LAST_FRAME;
  return static_cast<uint64_t>(frame);
}
