// Sounds streamed into the mixer: opened as a stream, played as a voice in
// blocks of varying size. Where the whole decode succeeds as well, both
// voices must mix to the same samples.
#include <cstring>
#include <memory>

#include "audio/mixer.h"
#include "audio/sound_stream.h"
#include "audio/voice_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  const Bytes bytes(data, data + size);
  auto opened = open_sound_stream(bytes, std::nullopt);
  if (!opened || !opened.value()) return 0;
  OpenedStream& stream = *opened.value();
  PlayRequest request;
  if (stream.loop_points) {
    request.loop_spec = LoopSpec::points(stream.loop_points->start, stream.loop_points->end);
  }
  constexpr std::uint32_t kRate = 22050;
  Mixer streamed(kRate);
  streamed.play_stream(std::make_shared<VoiceFeed>(std::move(stream.stream), stream.loop_points,
                                                   kRate, std::size_t{1} << 16),
                       request);
  std::unique_ptr<Mixer> whole;
  auto decoded = decode_audio(ByteView(data, size), std::nullopt, kRate);
  // Keep each run short: long sounds are covered by tests.
  if (decoded && decoded->samples.size() <= (std::size_t{1} << 18)) {
    whole = std::make_unique<Mixer>(kRate);
    if (!whole->play(std::move(decoded).value(), request)) whole.reset();
  }
  const std::uint64_t blocks[] = {1, 511, 2048, 97, 4096, 735};
  for (const std::uint64_t n : blocks) {
    const std::vector<float> a = streamed.render(n);
    if (whole) {
      const std::vector<float> b = whole->render(n);
      if (std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0) __builtin_trap();
    }
  }
  return 0;
}
