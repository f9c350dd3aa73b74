/*
 * Sets up one instance's global services. The constructor prepares the data folders, allocates the
 * band-limited tables and loads the settings; most other methods forward to the attached parameter
 * handler or keep small shared values. The tables come in two sets: a live set for m_tablesRate
 * and an optional spare set for m_spareRate. PrepareTables and AdoptTables fill the spare set, and
 * SetSampleRate swaps it in when the oversampled rate matches; otherwise SetSampleRate rebuilds
 * the live set in place.
 */
#include "engine/GlobalSynth.h"

#include <cmath>
#include <utility>
#include <cstdlib>
#include <new>

#include "engine/FolderLayout.h"
#include "engine/ParamHandler.h"
#include "tables/KaiserTables.h"

namespace {

float Sinc(double x) { return x == 0.0 ? 1.0f : static_cast<float>(std::sin(x) / x); }

}  // namespace

CGlobalSynth::CGlobalSynth() {
  m_random.Seed(FreshRandomSeed(this));
  FileSpec::InitFileSpecs();
  // A fresh install gets its data folders and built-in wave files here,
  // when the instance is made (never on the audio thread).
  FileSpec::CreateFolderLayout();
  m_oversamplingShift = static_cast<unsigned int>(std::log(static_cast<double>(m_oversampling)) / std::log(2.0));
  // Zero until the first SetSampleRate fills them (calloc does not clear
  // memory fresh from the system a second time).
  m_sawTable = static_cast<float*>(std::calloc(BL_SAW_TABLE_SIZE, sizeof(float)));
  m_stepTable = static_cast<float*>(std::calloc(BL_STEP_TABLE_SIZE, sizeof(float)));
  m_impTable = static_cast<float*>(std::calloc(BL_IMP_TABLE_SIZE, sizeof(float)));
  // free ignores null pointers, so all three buffers are freed whichever allocations succeeded.
  // After the throw no object exists, so no destructor runs.
  if (!m_sawTable || !m_stepTable || !m_impTable) {
    std::free(m_sawTable);
    std::free(m_stepTable);
    std::free(m_impTable);
    throw std::bad_alloc();
  }
  LoadConfig();
}

CGlobalSynth::~CGlobalSynth() {
  std::free(m_sawTable);
  std::free(m_stepTable);
  std::free(m_impTable);
  _FreeSpareTables();
}

void CGlobalSynth::SetSampleRate(float rate) {
  m_sampleRate = rate;
  // For example, 48000 Hz at factor 4 gives tables for 192000 Hz.
  float r = rate * static_cast<float>(GetOversampling());
  // The tables depend on the oversampled rate alone: one they were built
  // for already (a host that sets the same rate again) keeps them.
  if (r == m_tablesRate) return;
  // Both sets stay allocated. The old live set becomes the spare with its rate, so going back is
  // also a swap, and a table pointer fetched earlier now points into the spare set.
  if (r > 0.0f && r == m_spareRate) {
    // Built ahead by PrepareTables: only swapped in.
    std::swap(m_sawTable, m_spareSaw);
    std::swap(m_stepTable, m_spareStep);
    std::swap(m_impTable, m_spareImp);
    std::swap(m_tablesRate, m_spareRate);
    return;
  }
  // With no matching spare, the live tables are rebuilt in place. A rate not above zero leaves
  // their contents as they were but records no rate.
  _BuildSawTable(r, m_sawTable, m_impTable);
  _BuildStepResponce(r, m_stepTable);
  m_tablesRate = r > 0.0f ? r : 0.0f;
}

void CGlobalSynth::PrepareTables(float oversampledRate) {
  const float r = oversampledRate;
  if (!(r > 0.0f) || r == m_tablesRate || r == m_spareRate) return;
  // The spare buffers are allocated once and then reused, so building for a new rate overwrites
  // the previous spare. A failed allocation keeps none.
  if (!m_spareSaw) {
    m_spareSaw = static_cast<float*>(std::calloc(BL_SAW_TABLE_SIZE, sizeof(float)));
    m_spareStep = static_cast<float*>(std::calloc(BL_STEP_TABLE_SIZE, sizeof(float)));
    m_spareImp = static_cast<float*>(std::calloc(BL_IMP_TABLE_SIZE, sizeof(float)));
    if (!m_spareSaw || !m_spareStep || !m_spareImp) {
      _FreeSpareTables();
      return;
    }
  }
  _BuildSawTable(r, m_spareSaw, m_spareImp);
  _BuildStepResponce(r, m_spareStep);
  m_spareRate = r;
}

// Touches no member. It fills a fresh set and swaps it into tables only once it is built, which
// leaves the caller's old pointers in built. A rate not above zero, or a failed allocation, leaves
// tables as it was.
void CGlobalSynth::BuildTablesAside(float oversampledRate, BL_TABLE_SET& tables) {
  const float r = oversampledRate;
  BL_TABLE_SET built;
  if (!(r > 0.0f)) return;
  built.saw = static_cast<float*>(std::calloc(BL_SAW_TABLE_SIZE, sizeof(float)));
  built.step = static_cast<float*>(std::calloc(BL_STEP_TABLE_SIZE, sizeof(float)));
  built.imp = static_cast<float*>(std::calloc(BL_IMP_TABLE_SIZE, sizeof(float)));
  if (!built.saw || !built.step || !built.imp) return;
  _BuildSawTable(r, built.saw, built.imp);
  _BuildStepResponce(r, built.step);
  std::swap(tables.saw, built.saw);
  std::swap(tables.step, built.step);
  std::swap(tables.imp, built.imp);
  tables.rate = r;
}

// The caller gets the previous spare pointers and rate back. A later SetSampleRate at the adopted
// rate then swaps them live without building.
void CGlobalSynth::AdoptTables(BL_TABLE_SET& tables) {
  // Tables for the rate in use or built ahead already stay.
  if (!(tables.rate > 0.0f) || tables.rate == m_tablesRate || tables.rate == m_spareRate) return;
  std::swap(m_spareSaw, tables.saw);
  std::swap(m_spareStep, tables.step);
  std::swap(m_spareImp, tables.imp);
  std::swap(m_spareRate, tables.rate);
}

void CGlobalSynth::_FreeSpareTables() {
  std::free(m_spareSaw);
  std::free(m_spareStep);
  std::free(m_spareImp);
  m_spareSaw = m_spareStep = m_spareImp = nullptr;
  m_spareRate = 0.0f;
}

SYNTH_PRESET* CGlobalSynth::GetPreset() { return m_params ? m_params->GetPreset() : nullptr; }
float CGlobalSynth::GetParam(unsigned int id) { return m_params ? m_params->GetParam(id) : 0.0f; }
float* CGlobalSynth::GetParamPointer(unsigned int id) { return m_params ? m_params->GetParamBuffer(id) : nullptr; }
bool CGlobalSynth::IsParamSettled(unsigned int id, unsigned int frames) {
  return m_params && m_params->IsSettled(id, frames);
}
const unsigned int* CGlobalSynth::GetParamChangeCount() { return m_params ? m_params->GetChangeCount() : nullptr; }
void CGlobalSynth::UpdateParam(unsigned int id, unsigned int frames) {
  if (m_params) m_params->UpdateParam(id, frames);
}
void CGlobalSynth::SetParam(unsigned int id, float value) {
  if (m_params) m_params->SetParam(id, value);
}

void CGlobalSynth::SetParamHandler(void* paramHandler) {
  m_params = static_cast<CParamHandler*>(paramHandler);
  if (m_params) m_params->SetWaveTableQuality(m_quality);
}

// Zero, negative, NaN and infinite tempos fall back to 120 BPM.
void CGlobalSynth::SetHostTempo(float bpm) { m_tempo = (bpm > 0.0f && std::isfinite(bpm)) ? bpm : 120.0f; }

void CGlobalSynth::SetOversampling(unsigned int factor) {
  if (factor == 0) factor = 1;
  m_oversampling = factor;
  m_oversamplingShift = static_cast<unsigned int>(std::log(static_cast<double>(factor)) / std::log(2.0));
  if (m_params) m_params->NoteChange();  // stages take the new shift again
}

void CGlobalSynth::SetRecordOnMidiInputFlag(bool flag) {
  m_recordOnMidi = flag;
  SaveConfig(CONFIG_FIELD_RECORD_ON_MIDI);
}

void CGlobalSynth::SetWaveTableQuality(unsigned int quality) {
  m_quality = quality;
  if (m_params) m_params->SetWaveTableQuality(quality);
  SaveConfig(0);
}

void CGlobalSynth::SetDefaultAuthorName(std::string name) {
  m_defaultAuthor = std::move(name);
  SaveConfig(CONFIG_FIELD_AUTHOR);
}

void CGlobalSynth::SetDefaultPresetPath(std::string path) {
  m_defaultPresetPath = std::move(path);
  SaveConfig(CONFIG_FIELD_PRESET_PATH);
}

void CGlobalSynth::SetDefaultMidiMapPath(std::string path) {
  m_defaultMidiMapPath = std::move(path);
  SaveConfig(CONFIG_FIELD_MIDI_MAP_PATH);
}

void CGlobalSynth::_BuildSawTable(float rate, float* saw, float* imp) {
  if (!(rate > 0.0f)) return;
  const int N = 108000;
  // r is 15000 Hz over the oversampled rate, and x runs from -4πr to +4πr over N steps, centred on
  // index 54000. At 192000 Hz, r = 0.078125 and x spans about ±0.98.
  float rs = 15000.0f / rate;
  double r = rs;
  double x = -4.0 * M_PI * r;
  double dx = (r * 8.0 * M_PI) / 108000.0;
  // The windowed sinc's running sum.
  static_assert(N == static_cast<int>(Tables::BL_SAW_WINDOW_N), "the window spans the table");
  const float* window = Tables::BL_SAW_WINDOW_TABLE;
  float acc = 0.0f;
  // The running sum of the windowed sinc forms a smoothed step. Both tables take it, and imp is
  // then scaled to a peak of 1.
  for (int i = 0; i <= N; ++i) {
    float s = Sinc(x);
    acc = acc + s * window[i];
    saw[i] = acc;
    imp[i] = acc;
    x = x + dx;
  }
  float m = -1000000.0f;
  for (int i = 0; i <= N; ++i)
    if (imp[i] > m) m = imp[i];
  for (int i = 0; i <= N; ++i) imp[i] /= m;

  // Scaling the sum to end at 2 and taking 2 off past the centre leaves both ends at 0, with the
  // jump at index 54000. The curve is then scaled to a peak of 1, and the zero checks keep both
  // divisions from dividing by zero.
  float s = (saw[N] != 0.0f) ? 2.0f / saw[N] : 2.0f;
  m = -1000000.0f;
  for (int i = 0; i <= N; ++i) {
    float v = saw[i] * s;
    if (i > 54000) v -= 2.0f;
    saw[i] = v;
    if (v > m) m = v;
  }
  if (m == 0.0f) m = 1.0f;
  for (int i = 0; i <= N; ++i) saw[i] /= m;
  saw[54000] = 0.0f;
}

void CGlobalSynth::_BuildStepResponce(float rate, float* step) {
  if (!(rate > 0.0f)) return;
  // The same running sum over a wider span: x runs from -30πr to +30πr, centred on index 75000.
  const int N = 150000;
  double r = 15000.0f / rate;
  double x = -30.0 * M_PI * r;
  double dx = (r * 60.0 * M_PI) / 150000.0;
  static_assert(N == static_cast<int>(Tables::BL_STEP_WINDOW_N), "the window spans the table");
  const float* window = Tables::BL_STEP_WINDOW_TABLE;
  float acc = 0.0f;
  for (int i = 0; i <= N; ++i) {
    float s = Sinc(x);
    acc = acc + s * window[i];
    step[i] = acc;
    x = x + dx;
  }
  float last = step[N];
  // Dividing by the final sum makes the run end at 1, and 2(v - 0.5) maps 0..1 onto -1..1.
  for (int i = 0; i <= N; ++i) step[i] = 2.0f * (step[i] / last - 0.5f);
  step[75000] = 0.0f;
}
