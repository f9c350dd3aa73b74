#pragma once
// Voice objects made ahead of the notes that play them. The thread that
// changes the voice limit or the unison count (under the engine lock) sizes
// the pool; a note start on the render thread takes a main voice with its
// unison sub-voices from it and the end of the note gives them back, so no
// voice object is made or freed inside a block.

#include <cstddef>
#include <memory>
#include <vector>

class CVoice;
class IGlobalSynth;

class CVoicePool {
 public:
  explicit CVoicePool(IGlobalSynth* synth) : m_synth(synth) {}
  ~CVoicePool();
  CVoicePool(const CVoicePool&) = delete;
  CVoicePool& operator=(const CVoicePool&) = delete;

  // Makes voice objects until the pool holds total in all (a main voice
  // with unison n takes n of them); never drops any, so voices sounding now
  // keep theirs. Not on the render thread. False when the system refused
  // the memory (the pool keeps what it has).
  bool Reserve(size_t total);
  // Takes voice objects made beforehand on another thread (voices is left
  // empty): only the pool's lists grow. Not on the render thread. False
  // when the system refused the memory (voices then keeps them).
  bool Adopt(std::vector<std::unique_ptr<CVoice>>& voices);
  // A main voice for the note with unison - 1 sub-voices (unison 1..8),
  // started as CVoice::Start does; null when fewer than unison objects are
  // free (the note is then not played).
  CVoice* Take(int note, float velocity, unsigned int unison);
  // Stops a main voice that Take handed out and takes back its whole set.
  void Return(CVoice* voice);

  size_t GetTotalCount() const { return m_voices.size(); }
  size_t GetFreeCount() const { return m_free.size(); }

 private:
  IGlobalSynth* m_synth;
  std::vector<std::unique_ptr<CVoice>> m_voices;
  // Free objects, the most recently returned last (taken first: their
  // memory is the most likely to be in the cache). Its capacity holds every
  // object, so Return never grows it.
  std::vector<CVoice*> m_free;
};
