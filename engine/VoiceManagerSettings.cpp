// The voice manager's settings that rebuild memory (the oversampling, the
// voice limit, unison, the filter and bus modes): where a setting comes
// from decides who builds what it needs. A setting thread builds it itself
// (_ChangeSetting, in VoiceManager.cpp); the render thread posts it to the
// instrument's own thread, which builds it and also frees the memory that a
// block's swap replaced.
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/BuildCancel.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"

namespace {

// The settings that rebuild memory, one worker slot each.
const unsigned int SETTING_IDS[] = {
    PARAM_OVERSAMPLING,        PARAM_MAX_VOICES,          PARAM_UNISON_COUNT,        PARAM_BUS_MODE,
    PARAM_OSC_FILTER_MODE + 0, PARAM_OSC_FILTER_MODE + 1, PARAM_OSC_FILTER_MODE + 2, PARAM_OSC_FILTER_MODE + 3,
    PARAM_BUS_FILTER_MODE + 0, PARAM_BUS_FILTER_MODE + 1,
};
const unsigned int SETTING_COUNT = sizeof(SETTING_IDS) / sizeof(SETTING_IDS[0]);
static_assert(SETTING_COUNT <= CSettingWorker::SLOTS, "every setting has a slot");

size_t ThisThread() { return std::hash<std::thread::id>()(std::this_thread::get_id()); }

}  // namespace

int CVoiceManager::_SettingSlot(unsigned int id) {
  for (unsigned int k = 0; k < SETTING_COUNT; ++k)
    if (SETTING_IDS[k] == id) return static_cast<int>(k);
  return -1;
}

CVoiceManager::CRenderScope::CRenderScope(CVoiceManager& engine)
    : m_engine(engine), m_previous(engine.m_renderingThread.exchange(ThisThread(), std::memory_order_relaxed)) {}

CVoiceManager::CRenderScope::~CRenderScope() {
  m_engine.m_renderingThread.store(m_previous, std::memory_order_relaxed);
}

bool CVoiceManager::_OnRenderThread() const {
  const size_t rendering = m_renderingThread.load(std::memory_order_relaxed);
  return rendering != 0 && rendering == ThisThread();
}

void CVoiceManager::SetSetting(unsigned int id, float value) {
  const int slot = _SettingSlot(id);
  // Other ids, and values the store refuses, go to the store as they are.
  if (slot < 0 || !std::isfinite(value)) {
    m_params.SetParam(id, value);
    return;
  }
  if (_OnRenderThread()) {
    // Built on the instrument's own thread; the latest value posted wins.
    if (m_worker.IsRunning()) {
      m_worker.Post(static_cast<unsigned int>(slot), value);
      return;
    }
    m_params.SetParam(id, value);
    return;
  }
  // Taken before waiting for the changes under way (a controller's value
  // being built, say): a value posted from the render thread after this
  // call began is the latest, whether it waits, is being built or is in
  // place by the time this call gets its turn; this one is then dropped.
  // One posted before is older and is forgotten.
  const uint32_t stamp = m_worker.Stamp();
  if (m_buildStepHook) m_buildStepHook(2);
  std::lock_guard<std::recursive_mutex> serial(m_changeLock);
  if (m_worker.DiscardOlder(static_cast<unsigned int>(slot), stamp)) {
    _ChangeSetting(id, value);
    return;
  }
  // The newer value is made here, now, unless the instrument's own thread
  // made it already: when this call returns, the latest value is in place
  // as a setting made here would be.
  float newer = 0.0f;
  if (!m_worker.Take(static_cast<unsigned int>(slot), newer)) return;
  m_buildingSlot.store(slot, std::memory_order_relaxed);
  _ChangeSetting(id, newer);
  m_buildingSlot.store(-1, std::memory_order_relaxed);
  m_worker.Done(static_cast<unsigned int>(slot));
}

bool CVoiceManager::_Superseded() const {
  const int slot = m_buildingSlot.load(std::memory_order_relaxed);
  return slot >= 0 && m_worker.Pending(static_cast<unsigned int>(slot));
}

float CVoiceManager::_LatestSetting(unsigned int id) {
  // Asked before the store: a value in the worker's record is in the
  // store by the time it leaves the record.
  const int slot = _SettingSlot(id);
  float pending = 0.0f;
  if (slot >= 0 && m_worker.Peek(static_cast<unsigned int>(slot), pending)) return pending;
  return m_params.GetParamDeffered(id);
}

void CVoiceManager::_SaveLatestSettings(SYNTH_PRESET& image) {
  for (unsigned int k = 0; k < SETTING_COUNT; ++k) {
    float pending = 0.0f;
    if (m_worker.Peek(k, pending)) image[SETTING_IDS[k]] = pending;
  }
}

void CVoiceManager::ApplyPostedSettings() {
  if (_OnRenderThread()) return;
  _RunWorker();
}

void CVoiceManager::_RunWorker() {
  PREPARED_ENGINE swapped;
  {
    std::lock_guard<std::recursive_mutex> serial(m_changeLock);
    for (unsigned int k = 0; k < SETTING_COUNT && !CBuildCancel::Requested(); ++k) {
      float value = 0.0f;
      if (!m_worker.Take(k, value)) continue;
      m_buildingSlot.store(static_cast<int>(k), std::memory_order_relaxed);
      _ChangeSetting(SETTING_IDS[k], value);
      m_buildingSlot.store(-1, std::memory_order_relaxed);
      // In place now (a save reads it from the store), dropped for a newer
      // value, or cancelled.
      m_worker.Done(k);
    }
    _TakeSwappedOut(swapped);
  }
  // What a block's swap replaced is freed as swapped leaves, here.
}
