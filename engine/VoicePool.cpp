/*
 * Keeps a pool of voice objects that are made ahead of time. Reserve and Adopt grow the owning
 * list and the free list together. Take pops a set of unison objects from the end of the free list
 * and starts them as one set, and Return stops a set and pushes its objects back. m_voices owns
 * every object and m_free only points into it, so no object is freed while the pool exists.
 */
#include "engine/VoicePool.h"

#include <new>

#include "engine/Voice.h"

CVoicePool::~CVoicePool() = default;

bool CVoicePool::Reserve(size_t total) {
  if (total <= m_voices.size()) return true;
  try {
    // The free list is reserved first, so that later pushes never reallocate it. If an allocation
    // throws partway, the objects already made stay listed in both vectors.
    m_free.reserve(total);
    m_voices.reserve(total);
    while (m_voices.size() < total) {
      m_voices.emplace_back(new CVoice(m_synth));
      m_free.push_back(m_voices.back().get());
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CVoicePool::Adopt(std::vector<std::unique_ptr<CVoice>>& voices) {
  if (voices.empty()) return true;
  const size_t total = m_voices.size() + voices.size();
  try {
    m_free.reserve(total);
    m_voices.reserve(total);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::unique_ptr<CVoice>& voice : voices) {
    m_free.push_back(voice.get());
    m_voices.push_back(std::move(voice));
  }
  voices.clear();
  return true;
}

CVoice* CVoicePool::Take(int note, float velocity, unsigned int unison) {
  if (unison < 1) unison = 1;
  if (unison > MAX_UNISON) unison = MAX_UNISON;
  // A request for more objects than are free pops nothing, so a failed Take leaves the pool
  // unchanged.
  if (m_free.size() < unison) return nullptr;
  CVoice* set[MAX_UNISON];
  for (unsigned int k = 0; k < unison; ++k) {
    set[k] = m_free.back();
    m_free.pop_back();
  }
  CVoice::Start(set, unison, note, velocity);
  // set[0] is the object that was last in the free list. Return later reads the other members of
  // the set back through it.
  return set[0];
}

void CVoicePool::Return(CVoice* voice) {
  if (!voice) return;
  CVoice* set[MAX_UNISON];
  const unsigned int count = voice->GetUnisonCount();
  for (unsigned int k = 0; k < count; ++k) set[k] = voice->GetVoice(k);
  voice->Stop();
  // Back in reverse order, so that the next Take hands out the same objects
  // in the same roles.
  for (unsigned int k = count; k-- > 0;) m_free.push_back(set[k]);
}
