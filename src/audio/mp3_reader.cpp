// MP3 (and the other MPEG audio layers) through libmpg123 in feed mode with
// float output. Gapless: libmpg123's own gapless mode stays on, so the encoder
// delay and padding recorded in a LAME/Xing info frame are cut and the result
// has the length of the original sound; files without that frame decode to
// whole MPEG frames.
#include <mpg123.h>

#include <algorithm>
#include <cstring>

#include "audio/codec_readers.h"
#include "audio/sound_stream.h"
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

namespace {

constexpr std::size_t kFeedChunk = 64 * 1024;
constexpr std::size_t kOutChunk = 32 * 1024;

class Mp3Stream final : public SoundStream {
 public:
  Mp3Stream(ByteView view, Bytes owned)
      : owned_(std::move(owned)),
        bytes_(owned_.empty() ? view : ByteView(owned_.data(), owned_.size())) {}

  Result<void, AudioError> open() {
    int err = MPG123_OK;
    mh_.h = mpg123_new(nullptr, &err);
    if (mh_.h == nullptr) return Err(mpg_error(nullptr, err));
    mpg123_param(mh_.h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Float output at the stream's own rate and channel count: no
    // resampling or channel mixing inside the decoder.
    mpg123_format_none(mh_.h);
    const long* rates = nullptr;
    std::size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (std::size_t i = 0; i < rate_count; ++i) {
      mpg123_format(mh_.h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    if ((err = mpg123_open_feed(mh_.h)) != MPG123_OK) return Err(mpg_error(mh_.h, err));
    // Up to the first format: the rate and channel count are known from
    // there on (samples before it carry no layout and are not kept).
    while (!have_format_ && !ended_) QUOREL_TRY_VOID(step(nullptr));
    return {};
  }

  Result<std::size_t, AudioError> read(PcmSamples& out, std::size_t frames) override {
    const std::size_t start = out.size() / std::max<std::size_t>(channels_, 1);
    std::size_t done = 0;
    while (!ended_ && done < frames) {
      QUOREL_TRY_VOID(step(&out));
      done = out.size() / std::max<std::size_t>(channels_, 1) - start;
    }
    // Whole frames only: a partial frame at a layout change or at the end
    // carries no sound.
    if (ended_ && channels_ > 0) out.resize(out.size() - out.size() % channels_);
    return out.size() / std::max<std::size_t>(channels_, 1) - start;
  }

 private:
  // One call of the decoder: decoded bytes go to `out` (once the format is
  // known), more input is fed when it asks.
  Result<void, AudioError> step(PcmSamples* out) {
    std::size_t got = 0;
    const int rc = mpg123_read(mh_.h, buffer_, sizeof buffer_, &got);
    if (got > 0 && have_format_ && out != nullptr) {
      const std::size_t add = got / sizeof(float);
      const std::size_t base = out->size();
      out->resize(base + add);
      std::memcpy(out->data() + base, buffer_, add * sizeof(float));
    }
    if (rc == MPG123_OK) return {};
    if (rc == MPG123_NEW_FORMAT) {
      long r = 0;
      int ch = 0;
      int enc = 0;
      mpg123_getformat(mh_.h, &r, &ch, &enc);
      if (have_format_ && (r != rate_ || ch != channels_)) {
        ended_ = true;  // layout changed: the sound ends
        return {};
      }
      if (r <= 0) return Err(AudioError::unsupported_sample_rate(0));
      if (ch <= 0) return Err(AudioError::invalid_channel_count(0));
      rate_ = static_cast<std::uint32_t>(r);
      channels_ = static_cast<std::uint16_t>(ch);
      have_format_ = true;
      return {};
    }
    if (rc == MPG123_NEED_MORE) {
      if (fed_ >= bytes_.size()) {
        ended_ = true;  // all input used: end of stream
        return {};
      }
      const std::size_t n = std::min(kFeedChunk, bytes_.size() - fed_);
      if (const int err = mpg123_feed(mh_.h, bytes_.data() + fed_, n); err != MPG123_OK) {
        return Err(mpg_error(mh_.h, err));
      }
      fed_ += n;
      return {};
    }
    if (rc == MPG123_DONE) {
      ended_ = true;
      return {};
    }
    return Err(mpg_error(mh_.h, rc));
  }

  Bytes owned_;
  ByteView bytes_;
  Mpg123Handle mh_;
  unsigned char buffer_[kOutChunk];
  std::size_t fed_ = 0;
  bool have_format_ = false;
  bool ended_ = false;
};

}  // namespace

Result<std::unique_ptr<SoundStream>, AudioError> open_mp3_stream(ByteView view, Bytes owned) {
  auto stream = std::make_unique<Mp3Stream>(view, std::move(owned));
  QUOREL_TRY_VOID(stream->open());
  return std::unique_ptr<SoundStream>(std::move(stream));
}

Result<void, AudioError> read_mp3(ByteView bytes, DecodedAudio& out) {
  QUOREL_TRY(std::unique_ptr<SoundStream> stream, open_mp3_stream(bytes, {}));
  return read_whole(*stream, out);
}

}  // namespace quorel::audio_detail
