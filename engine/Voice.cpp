/*
 * Builds, starts and stops the voices of notes. A constructed main voice creates its unison
 * sub-voices and deletes them later, while a pooled one borrows them through Start and hands them
 * back through Stop. Every path first clears the state areas with _Clear and only then takes
 * filter blocks, in a fixed order that _ReleaseBlocks walks in reverse. The setters and requests
 * loop over m_unison up to m_unisonCount, so on a sub-voice, whose count stays 0, they do nothing.
 */
#include "engine/Voice.h"

#include <cstdlib>
#include <cstring>

#include "engine/IGlobalSynth.h"
#include "engine/Random.h"
#include "engine/MemoryPool.h"

// For example, 3.7 gives 3, 12 gives 8, and 0.5 gives 1.
unsigned int ClampUnisonCount(float value) {
  if (!(value >= 1.0f)) return 1;  // also NaN
  if (value >= static_cast<float>(MAX_UNISON)) return MAX_UNISON;
  return static_cast<unsigned int>(value);
}

CVoice::CVoice(IGlobalSynth* synth, int note, float velocity, float sampleRate, unsigned int unisonIndex)
    : m_synth(synth) {
  _Clear(note, velocity, unisonIndex);
  // Only index 0 builds sub-voices; each sub-voice is built with its own nonzero index, so it
  // skips this and keeps a count of 0.
  if (unisonIndex == 0) {
    m_ownsSubVoices = true;
    m_unisonCount = ClampUnisonCount(synth->GetParam(PARAM_UNISON_COUNT));
    m_unison[0] = this;
    for (unsigned int k = 1; k < m_unisonCount; ++k) {
      m_unison[k] = new CVoice(synth, note, velocity, sampleRate, k);
    }
  }
  // This runs after the sub-voices were built, so the sub-voices draw their random phases first
  // and the main voice draws last. Start repeats that order.
  _TakeBlocksAndPhase(synth->GetFilterMemoryPool());
}

CVoice::CVoice(IGlobalSynth* synth, float, CMemoryPool* pool) : m_synth(synth) {
  _Clear(0, 0.0f, MONO_VOICE_UNISON_INDEX);
  m_unisonCount = 1;
  _TakeBlocks(pool ? pool : synth->GetFilterMemoryPool());
  m_unison[0] = this;
}

CVoice::CVoice(IGlobalSynth* synth) : m_synth(synth) {
  _Clear(0, 0.0f, 0);
  std::memset(m_oscFxState, 0, sizeof(m_oscFxState));
  std::memset(m_busState, 0, sizeof(m_busState));
  // _Clear never touches m_envState, so it is zeroed here. An idle voice holds no blocks, so Stop
  // and the destructor release nothing for it.
  std::memset(m_envState, 0, sizeof(m_envState));
}

CVoice::~CVoice() {
  _ReleaseBlocks();
  // A pooled main voice has this flag false, so the sub-voices it borrowed are left to the voice
  // pool.
  if (m_ownsSubVoices) {
    for (unsigned int k = 1; k < m_unisonCount; ++k) {
      delete m_unison[k];
      m_unison[k] = nullptr;
    }
  }
}

void CVoice::Start(CVoice* const* set, unsigned int count, int note, float velocity) {
  CVoice* main = set[0];
  main->_Clear(note, velocity, 0);
  main->m_unisonCount = count;
  main->m_unison[0] = main;
  for (unsigned int k = 1; k < count; ++k) {
    CVoice* sub = set[k];
    sub->_Clear(note, velocity, k);
    sub->_TakeBlocksAndPhase(sub->m_synth->GetFilterMemoryPool());
    main->m_unison[k] = sub;
  }
  // The main voice takes its blocks after its sub-voices, as in the constructor, so the pool hands
  // each voice the same blocks a constructed set would get.
  main->_TakeBlocksAndPhase(main->m_synth->GetFilterMemoryPool());
}

void CVoice::Stop() {
  _ReleaseBlocks();
  // The main voice releases first, then sub-voices 1 and up, which is the destructor's order. A
  // mono voice (count 1) skips the loop.
  for (unsigned int k = 1; k < m_unisonCount; ++k) {
    m_unison[k]->_ReleaseBlocks();
    m_unison[k] = nullptr;
  }
  m_unisonCount = 0;
}

void CVoice::_Clear(int note, float velocity, unsigned int unisonIndex) {
  // The state areas not written here belong to the stages, which reset them
  // before use; start them zeroed so nothing reads indeterminate memory.
  std::memset(m_oscState, 0, sizeof(m_oscState));
  std::memset(m_oscFxState, 0, sizeof(m_oscFxState));
  std::memset(m_busState, 0, sizeof(m_busState));
  std::memset(m_lfoState, 0, sizeof(m_lfoState));
  std::memset(m_msegState, 0, sizeof(m_msegState));
  std::memset(&m_voiceSwitchState, 0, sizeof(m_voiceSwitchState));
  m_voiceSwitchState.state = VOICE_SWITCH_ON;
  m_oscDeclicker = 0.0f;

  m_note = note;
  m_velocity = velocity;
  m_unisonCount = 0;
  m_gate = 1;
  m_legato = 0;
  m_unisonIndex = unisonIndex;
  for (unsigned int k = 0; k < MAX_UNISON; ++k) m_unison[k] = nullptr;
}

void CVoice::_TakeBlocksAndPhase(CMemoryPool* pool) {
  _TakeBlocks(pool);
  // The draw is scaled toward 0..1. A product that rounds to 1.0 or above becomes 0, so every
  // oscillator of this sub-voice shares one phase in [0, 1).
  float r = static_cast<float>(m_synth->GetRandom().Next()) * 4.656613e-10f;
  if (r >= 1.0f) r = 0.0f;
  for (unsigned int osc = 0; osc < 4; ++osc) m_oscState[osc].randomPhase = r;
}

void CVoice::_ReleaseBlocks() {
  CMemoryPool* pool = m_synth->GetFilterMemoryPool();
  if (!pool) return;
  // In the reverse of the order _TakeBlocks takes them: the pool hands out
  // the block released last first, so the next voice takes each block for
  // the same filter as this one did (whose pages the filter's mode mapped
  // in, the whole block for a comb).
  for (unsigned int bus = 2; bus-- > 0;) {
    for (unsigned int c = 2; c-- > 0;) {
      if (m_busState[bus].memory[c]) pool->Release(m_busState[bus].memory[c]);
      m_busState[bus].memory[c] = nullptr;
    }
  }
  for (unsigned int osc = 4; osc-- > 0;) {
    for (unsigned int c = 2; c-- > 0;) {
      if (m_oscFxState[osc].memory[c]) pool->Release(m_oscFxState[osc].memory[c]);
      m_oscFxState[osc].memory[c] = nullptr;
    }
  }
}

void CVoice::DoAllocation(float) { _TakeBlocks(m_synth->GetFilterMemoryPool()); }

void CVoice::_TakeBlocks(CMemoryPool* pool) {
  for (unsigned int osc = 0; osc < 4; ++osc) {
    OSC_FX_STATE& s = m_oscFxState[osc];
    // Four oscillator states take two blocks each (8), then two bus states take two each (4):
    // twelve in all. Without a pool, each pointer is null and blockSize is 0.
    s.blockSize = pool ? pool->GetBlockSize() : 0;
    s.memory[0] = pool ? pool->Allocate() : nullptr;
    s.memory[1] = pool ? pool->Allocate() : nullptr;
  }
  for (unsigned int bus = 0; bus < 2; ++bus) {
    BUS_STATE& s = m_busState[bus];
    s.blockSize = pool ? pool->GetBlockSize() : 0;
    s.memory[0] = pool ? pool->Allocate() : nullptr;
    s.memory[1] = pool ? pool->Allocate() : nullptr;
  }
  // Every taking of blocks also restarts the envelopes at attack, so DoAllocation restarts them as
  // well.
  for (unsigned int i = 0; i < 4; ++i) {
    m_envState[i].finished = 0;
    m_envState[i].position = 0.0f;
    m_envState[i].level = 0.0f;
    m_envState[i].stage = ENV_STAGE_ATTACK;
  }
}

void CVoice::SetPitch(int note) {
  for (unsigned int k = 0; k < m_unisonCount; ++k) m_unison[k]->m_note = note;
}

void CVoice::SetVelocity(float velocity) {
  for (unsigned int k = 0; k < m_unisonCount; ++k) m_unison[k]->m_velocity = velocity;
}

void CVoice::SetLegato(bool legato) {
  for (unsigned int k = 0; k < m_unisonCount; ++k) m_unison[k]->m_legato = legato ? 1 : 0;
}

void CVoice::SetGate(bool gate) {
  for (unsigned int k = 0; k < m_unisonCount; ++k) m_unison[k]->m_gate = gate ? 1 : 0;
}

void CVoice::Release() { SetGate(false); }

void CVoice::SetVoiceSwitchReleaseLevel(float level) {
  for (unsigned int k = 0; k < m_unisonCount; ++k) m_unison[k]->m_voiceSwitchState.releaseLevel = level;
}

void CVoice::Mute() {
  for (unsigned int k = 0; k < m_unisonCount; ++k) {
    VOICE_SWITCH_STATE& s = m_unison[k]->m_voiceSwitchState;
    // Once a release has been requested, mute and unmute requests are ignored. ImmediateRelease
    // clears both requests and overrides them.
    if (!s.releaseRequest) {
      s.muteRequest = 1;
      s.unmuteRequest = 0;
    }
  }
}

void CVoice::UnMute() {
  for (unsigned int k = 0; k < m_unisonCount; ++k) {
    VOICE_SWITCH_STATE& s = m_unison[k]->m_voiceSwitchState;
    if (!s.releaseRequest) {
      s.muteRequest = 0;
      s.unmuteRequest = 1;
    }
  }
}

void CVoice::ImmediateRelease() {
  for (unsigned int k = 0; k < m_unisonCount; ++k) {
    VOICE_SWITCH_STATE& s = m_unison[k]->m_voiceSwitchState;
    s.unmuteRequest = 0;
    s.muteRequest = 0;
    s.releaseRequest = 1;
  }
}
