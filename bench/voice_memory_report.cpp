// Prints, for each host rate and oversampling factor, the voices' filter
// memory pool the engine sizes for a sound (by default the heavy bench
// sound's voice settings: unison 8, a 64-voice limit), from the sizing
// alone (nothing is allocated): the size of a block, the pool's blocks and
// bytes, the fade reserve, and how many notes sound outside their fast
// release before a new note fades out the oldest released one (at most the
// voice limit). README.md's table of the voices' filter memory is this
// tool's output.
//
//   voice_memory_report [UNISON [VOICE_LIMIT]]

#include <cstdio>
#include <cstdlib>

#include "engine/Voice.h"
#include "engine/VoiceManager.h"

int main(int argc, char** argv) {
  const unsigned int unison = argc > 1 ? static_cast<unsigned int>(std::atoi(argv[1])) : 8;
  const unsigned int limit = argc > 2 ? static_cast<unsigned int>(std::atoi(argv[2])) : 64;
  if (unison < 1 || unison > MAX_UNISON || limit < 1) {
    std::fprintf(stderr, "usage: voice_memory_report [UNISON 1..%u [VOICE_LIMIT]]\n", MAX_UNISON);
    return 1;
  }
  const unsigned int MONO_BLOCKS = 2 * VOICE_FILTER_BLOCKS;
  std::printf("unison %u, voice limit %u\n", unison, limit);
  std::printf("%8s %6s %9s %7s %9s %8s %6s\n", "rate", "factor", "block_KB", "blocks", "pool_MB", "reserve", "notes");
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    for (unsigned int factor : {2u, 4u, 8u}) {
      const unsigned int bytes = CVoiceManager::FilterBlockBytes(rate * static_cast<float>(factor));
      const unsigned int blocks =
          CVoiceManager::VoiceMemoryBlocks(static_cast<float>(limit), static_cast<float>(unison), bytes);
      const size_t reserve =
          CVoiceManager::FadeReserveBlocks(static_cast<float>(limit), static_cast<float>(unison), blocks);
      const size_t room = blocks - reserve > MONO_BLOCKS ? blocks - reserve - MONO_BLOCKS : 0;
      size_t notes = room / (static_cast<size_t>(unison) * VOICE_FILTER_BLOCKS);
      if (notes > limit) notes = limit;
      std::printf("%8.0f %5ux %9.1f %7u %9.1f %8zu %6zu\n", rate, factor, bytes / 1024.0, blocks,
                  static_cast<double>(blocks) * bytes / (1024.0 * 1024.0), reserve, notes);
    }
  }
  return 0;
}
