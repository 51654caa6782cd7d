// MP3 (and the other MPEG audio layers) through libmpg123 in feed mode with
// float output. Gapless: libmpg123's own gapless mode stays on, so the encoder
// delay and padding recorded in a LAME/Xing info frame are cut and the result
// has the length of the original sound; files without that frame decode to
// whole MPEG frames.
#include <mpg123.h>

#include <cstring>

#include "audio/codec_readers.h"
#include "common/format.h"

namespace quorel::audio_detail {
namespace {

struct Mpg123Handle {
  mpg123_handle* h = nullptr;
  ~Mpg123Handle() {
    if (h != nullptr) mpg123_delete(h);
  }
};

AudioError mpg_error(mpg123_handle* h, int code) {
  const char* text =
      h != nullptr && code == MPG123_ERR ? mpg123_strerror(h) : mpg123_plain_strerror(code);
  return AudioError::decode(format("mp3: {}", text != nullptr ? text : "unknown error"));
}

}  // namespace

Result<void, AudioError> read_mp3(ByteView bytes, DecodedAudio& out) {
  int err = MPG123_OK;
  Mpg123Handle mh;
  mh.h = mpg123_new(nullptr, &err);
  if (mh.h == nullptr) return Err(mpg_error(nullptr, err));
  mpg123_param(mh.h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
  // Float output at the stream's own rate and channel count: no resampling
  // or channel mixing inside the decoder.
  mpg123_format_none(mh.h);
  const long* rates = nullptr;
  std::size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (std::size_t i = 0; i < rate_count; ++i) {
    mpg123_format(mh.h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  }
  if ((err = mpg123_open_feed(mh.h)) != MPG123_OK) return Err(mpg_error(mh.h, err));

  constexpr std::size_t kFeedChunk = 64 * 1024;
  constexpr std::size_t kOutChunk = 32 * 1024;
  unsigned char buffer[kOutChunk];
  std::size_t fed = 0;
  long rate = 0;
  int channels = 0;
  bool have_format = false;
  for (;;) {
    std::size_t got = 0;
    const int rc = mpg123_read(mh.h, buffer, sizeof buffer, &got);
    if (got > 0 && have_format) {
      const std::uint64_t add = got / sizeof(float);
      if (out.samples.size() + add > kMaxAudioSamples) {
        return Err(AudioError::decode(kAudioLimitText));
      }
      const std::size_t base = out.samples.size();
      out.samples.resize(base + add);
      std::memcpy(out.samples.data() + base, buffer, add * sizeof(float));
    }
    if (rc == MPG123_OK) continue;
    if (rc == MPG123_NEW_FORMAT) {
      long r = 0;
      int ch = 0;
      int enc = 0;
      mpg123_getformat(mh.h, &r, &ch, &enc);
      if (have_format && (r != rate || ch != channels)) break;  // layout changed: the sound ends
      if (r <= 0) return Err(AudioError::unsupported_sample_rate(0));
      if (ch <= 0) return Err(AudioError::invalid_channel_count(0));
      rate = r;
      channels = ch;
      have_format = true;
      continue;
    }
    if (rc == MPG123_NEED_MORE) {
      if (fed >= bytes.size()) break;  // all input used: end of stream
      const std::size_t n = std::min(kFeedChunk, bytes.size() - fed);
      if ((err = mpg123_feed(mh.h, bytes.data() + fed, n)) != MPG123_OK) {
        return Err(mpg_error(mh.h, err));
      }
      fed += n;
      continue;
    }
    if (rc == MPG123_DONE) break;
    return Err(mpg_error(mh.h, rc));
  }
  out.sample_rate = static_cast<std::uint32_t>(rate);
  out.channels = static_cast<std::uint16_t>(channels);
  // Whole frames only: a partial frame at a layout change carries no sound.
  if (channels > 0) out.samples.resize(out.samples.size() - out.samples.size() % channels);
  return {};
}

}  // namespace quorel::audio_detail
