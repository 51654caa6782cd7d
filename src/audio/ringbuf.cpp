#include "audio/ringbuf.h"

#include <cmath>

#include "audio/mixer.h"

namespace quorel {
namespace {

std::uint64_t ring_capacity(std::uint64_t n) {
  std::uint64_t c = 1024;
  while (c < n && c < (std::uint64_t{1} << 62)) c <<= 1;
  return c;
}

// clamp(s, -1, 1) * 32767, rounded half away from zero; NaN gives 0. Adding
// the half in double is exact for every float below 2^24, so truncation then
// rounds exactly, without a branch per sample.
inline std::int16_t to_i16(float s) {
  const float x = std::min(1.0f, std::max(-1.0f, s)) * 32767.0f;
  const double half = std::copysign(0.5, static_cast<double>(x));
  const auto i = static_cast<std::int32_t>(static_cast<double>(x) + half);
  return static_cast<std::int16_t>(s == s ? i : 0);
}

}  // namespace

std::shared_ptr<AudioRing> AudioRing::create(std::uint64_t n) {
  return std::make_shared<AudioRing>(n);
}

AudioRing::AudioRing(std::uint64_t n)
    : capacity_(ring_capacity(n)),
      mask_(capacity_ - 1),
      // Slots start at zero through atomic<float>'s own constructor; none is
      // read before the writer has filled it.
      buffer_(new std::atomic<float>[capacity_]) {}

std::uint64_t AudioRing::queued() const {
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  const std::uint64_t w = write_.load(std::memory_order_acquire);
  return w - r;
}

std::uint64_t AudioRing::fill_from_mixer(Mixer& mixer, std::uint64_t max_frames) {
  const std::uint64_t used = queued();
  const std::uint64_t free = used >= capacity_ ? 0 : capacity_ - used;
  const std::uint64_t frames = std::min(free / 2, max_frames);
  if (frames == 0) return 0;
  if (scratch_.size() < frames * 2) scratch_.resize(frames * 2);
  mixer.render_into(scratch_.data(), frames);
  return write_samples(scratch_.data(), frames * 2) / 2;
}

std::uint64_t AudioRing::write_samples(const float* samples, std::uint64_t n) {
  // Only this thread writes `write`, so a relaxed load of it is current; the
  // acquire load of `read` orders our stores after the reader's last loads.
  const std::uint64_t w = write_.load(std::memory_order_relaxed);
  const std::uint64_t used = w - read_.load(std::memory_order_acquire);
  const std::uint64_t free = used >= capacity_ ? 0 : capacity_ - used;
  const std::uint64_t count = std::min(free, n) & ~std::uint64_t{1};
  for (std::uint64_t i = 0; i < count; ++i) {
    buffer_[(w + i) & mask_].store(samples[i], std::memory_order_relaxed);
  }
  write_.store(w + count, std::memory_order_release);
  return count;
}

std::uint64_t AudioRing::read_i16(std::int16_t* out, std::uint64_t n) {
  std::uint64_t r = read_.load(std::memory_order_acquire);
  const std::uint64_t w = write_.load(std::memory_order_acquire);
  const std::uint64_t take = std::min(w - r, n);
  for (std::uint64_t i = 0; i < take; ++i) {
    out[i] = to_i16(buffer_[(r + i) & mask_].load(std::memory_order_relaxed));
  }
  // The counter only grows: if a discard moved it past us meanwhile, the
  // discard stands and our samples were merely stale.
  std::uint64_t target = r + take;
  while (r < target && !read_.compare_exchange_weak(r, target, std::memory_order_acq_rel,
                                                    std::memory_order_acquire)) {
  }
  return take;
}

void AudioRing::discard() {
  const std::uint64_t w = write_.load(std::memory_order_acquire);
  std::uint64_t r = read_.load(std::memory_order_acquire);
  while (r < w &&
         !read_.compare_exchange_weak(r, w, std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
}

}  // namespace quorel
