// The per-frame translation calls: the dialogue lookup, the short-text lookup
// and the unchanged-labels check of a pending choice, against a table the size
// of a whole game's overlay. The baseline copies the looked-up text's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/translation/translation_state.h"

namespace quorel {
namespace {

constexpr int kEntries = 20000;

// A dialogue line like the games show: kana and kanji, about 60 bytes.
std::string line(int i) {
  return "\u300C\u4ECA\u65E5\u306F\u3044\u3044\u5929\u6C17\u3067\u3059\u306D\u3002\u300D #" +
         std::to_string(i);
}

const TranslationState& game_state() {
  static const TranslationState s = [] {
    TranslationState t;
    t.show = true;
    for (int i = 0; i < kEntries; ++i) {
      t.overlay_dialogue.emplace(line(i),
                                 "It is a fine day today, isn't it? #" + std::to_string(i));
      t.overlay_strings.emplace("Name" + std::to_string(i), "Translated name");
    }
    t.live_entries.emplace(line(-1), "live");
    return t;
  }();
  return s;
}

void BM_DialogueLookupHit(benchmark::State& state) {
  const TranslationState& s = game_state();
  const std::string text = line(kEntries / 2) + "\r\n";  // found by its key
  for (auto _ : state) benchmark::DoNotOptimize(s.lookup(text));
}
BENCHMARK(BM_DialogueLookupHit);

void BM_DialogueLookupMiss(benchmark::State& state) {
  const TranslationState& s = game_state();
  const std::string text = line(kEntries + 1);
  for (auto _ : state) benchmark::DoNotOptimize(s.lookup(text));
}
BENCHMARK(BM_DialogueLookupMiss);

void BM_ShortLookupBracketed(benchmark::State& state) {
  const TranslationState& s = game_state();
  const std::string text = "\u3010Name77\u3011";
  for (auto _ : state) benchmark::DoNotOptimize(s.lookup_exact(text));
}
BENCHMARK(BM_ShortLookupBracketed);

void BM_UnchangedChoiceLabels(benchmark::State& state) {
  TranslationState s;
  (void)s.set_control(true, true, 0);
  const std::vector<std::string> labels = {"Go to the station", "Stay home", "Call her"};
  s.set_options(labels);
  for (auto _ : state) {
    s.set_options(labels);
    benchmark::DoNotOptimize(s.serial_counter);
  }
}
BENCHMARK(BM_UnchangedChoiceLabels);

// Baseline: copying the bytes of the looked-up line once.
void BM_MemcpyLineBaseline(benchmark::State& state) {
  const std::string text = line(kEntries / 2) + "\r\n";
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyLineBaseline);

}  // namespace
}  // namespace quorel
