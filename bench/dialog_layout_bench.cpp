// Laying out the drawn dialogs' texts: a message box's reason for a path of
// 4, 16 and 64 KiB (a pasted path that could not be saved), on a screen of
// 1280 x 1024, and the Save dialog's question before it replaces a file of
// a 2,079-byte path. Each is laid out once per dialog (a message when its
// box opens, the question when it is asked), and the editor draws nothing
// meanwhile.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/x11/X11Dialog.h"

namespace {

void BM_MessageLayout(benchmark::State& state) {
  const std::string text =
      "Not saved. cannot write \"/" + std::string(static_cast<size_t>(state.range(0)) - 1, 'p') +
      ".p\": File name too long";
  for (auto _ : state) {
    X11_MESSAGE_LAYOUT layout = X11LayOutMessage(text, 1280, 1024);
    benchmark::DoNotOptimize(layout.lines.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MessageLayout)->Arg(4096)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_ReplaceQuestionLayout(benchmark::State& state) {
  std::string path = "/home/user";
  while (path.size() < 1800) path += "/" + std::string(200, 'd');
  path += "/" + std::string(2079 - path.size() - 3, 'L') + ".p";
  for (auto _ : state) {
    X11_NOTE_LAYOUT layout = X11LayOutReplaceQuestion(path);
    benchmark::DoNotOptimize(layout.lines.data());
  }
}
BENCHMARK(BM_ReplaceQuestionLayout)->Unit(benchmark::kMillisecond);

}  // namespace
