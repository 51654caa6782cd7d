// Decode throughput of game text (Shift_JIS and gb18030) in bytes per second,
// next to a plain memcpy of the same bytes as the physical baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "encoding/encoding.h"
#include "encoding/whatwg.h"

namespace quorel {
namespace {

constexpr std::size_t kSampleSize = 64 * 1024;

// Dialogue-like Shift_JIS: kana, kanji, full-width punctuation and some ASCII.
const Bytes& sjis_sample() {
  static const Bytes sample = [] {
    const std::string line =
        "\u300C\u4ECA\u65E5\u306F\u3044\u3044\u5929\u6C17\u3067\u3059\u306D\u3002\u300D"
        "\u5F7C\u5973\u306F\u7A93\u306E\u5916\u3092\u898B\u3066\u3001\u9759\u304B\u306B"
        "\u7B11\u3063\u305F\u3002\u30AB\u30FC\u30C6\u30F3\u304C\u98A8\u306B\u63FA\u308C"
        "\u308B\u3002 [voice 012] \uFF71\uFF72\uFF73\n";
    const Bytes encoded = encode_sjis(line);
    Bytes out;
    while (out.size() < kSampleSize) out.insert(out.end(), encoded.begin(), encoded.end());
    return out;
  }();
  return sample;
}

// Chinese text: two-byte hanzi of the GB2312 rows with full-width commas,
// a little ASCII and an occasional four-byte sequence.
const Bytes& gb18030_sample() {
  static const Bytes sample = [] {
    Bytes out;
    unsigned n = 0;
    for (unsigned lead = 0xB0; out.size() < kSampleSize; lead = lead == 0xF7 ? 0xB0 : lead + 1) {
      for (unsigned trail = 0xA1; trail <= 0xFE && out.size() < kSampleSize; ++trail, ++n) {
        out.push_back(static_cast<std::uint8_t>(lead));
        out.push_back(static_cast<std::uint8_t>(trail));
        if (n % 16 == 15) out.insert(out.end(), {0xA3, 0xAC});
        if (n % 64 == 63) out.insert(out.end(), {' ', 'O', 'K', ' '});
        if (n % 128 == 127) out.insert(out.end(), {0x81, 0x30, 0x81, 0x30});
      }
    }
    return out;
  }();
  return sample;
}

void run_decode(benchmark::State& state, Codec codec, const Bytes& bytes) {
  for (auto _ : state) {
    Decoded d = whatwg_decode(codec, bytes);
    benchmark::DoNotOptimize(d.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void run_memcpy(benchmark::State& state, const Bytes& bytes) {
  std::string dest(bytes.size(), '\0');
  for (auto _ : state) {
    std::memcpy(dest.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_DecodeShiftJis(benchmark::State& state) {
  run_decode(state, Codec::ShiftJis, sjis_sample());
}
void BM_MemcpyShiftJisBytes(benchmark::State& state) { run_memcpy(state, sjis_sample()); }
void BM_DecodeGb18030(benchmark::State& state) {
  run_decode(state, Codec::Gb18030, gb18030_sample());
}
void BM_MemcpyGb18030Bytes(benchmark::State& state) { run_memcpy(state, gb18030_sample()); }

// Text output steps through every character of a text operand.
void BM_CharWidthShiftJis(benchmark::State& state) {
  const Bytes& bytes = sjis_sample();
  for (auto _ : state) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < bytes.size(); ++chars) {
      i += char_width_at(TextEncoding::ShiftJis, bytes, i).length;
    }
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Archive mounting guesses every entry name; most are plain ASCII.
void BM_DecodeGuessedAsciiNames(benchmark::State& state) {
  const std::string names[] = {"BG01.AKB", "scene/0012.mes", "bgm_title.ogg", "CG/ev_031b.rmt"};
  std::size_t total = 0;
  for (const auto& n : names) total += n.size();
  for (auto _ : state) {
    for (const auto& n : names) {
      std::string s = decode_guessed_text(as_bytes(n));
      benchmark::DoNotOptimize(s.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

BENCHMARK(BM_DecodeShiftJis);
BENCHMARK(BM_MemcpyShiftJisBytes);
BENCHMARK(BM_DecodeGb18030);
BENCHMARK(BM_MemcpyGb18030Bytes);
BENCHMARK(BM_CharWidthShiftJis);
BENCHMARK(BM_DecodeGuessedAsciiNames);

}  // namespace
}  // namespace quorel
