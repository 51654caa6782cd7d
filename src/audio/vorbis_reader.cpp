// Ogg Vorbis through libvorbisfile, reading from memory. vorbisfile trims the
// decoder's start-up and end padding by the granule positions, so the result
// is sample-exact (gapless) without anything further on our side.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "audio/codec_readers.h"
#include "audio/sound_stream.h"
#include "common/format.h"

namespace quorel::audio_detail {
namespace {

// Read cursor that vorbisfile's callbacks share through their `void*` argument; `pos` is a byte
// offset into `bytes`, and it stays within 0 .. size because reads advance only by bytes that
// exist and seeks reject targets outside that range.
struct MemorySource {
  ByteView bytes;
  std::uint64_t pos = 0;
};

// Works like fread: it copies whole items only and returns how many. For example, with 10 bytes
// left, a size of 4 and a count of 3, it copies 2 items (8 bytes) and advances `pos` by 8. A
// return of 0 tells vorbisfile that the data has ended.
std::size_t mem_read(void* dst, std::size_t size, std::size_t count, void* src) {
  auto* s = static_cast<MemorySource*>(src);
  if (size == 0) return 0;
  const std::uint64_t left = s->bytes.size() - s->pos;
  const std::uint64_t items = std::min<std::uint64_t>(count, left / size);
  if (items == 0) return 0;  // also keeps an empty source's null pointer out of memcpy
  std::memcpy(dst, s->bytes.data() + s->pos, items * size);
  s->pos += items * size;
  return static_cast<std::size_t>(items);
}

// Works like fseek: it returns 0 on success and -1 for an unknown `whence` or a target before 0 or
// past the end. For example, with a size of 100 and `pos` at 40, SEEK_CUR with -50 fails (-50 <
// -40), while +60 lands exactly on the end and is allowed.
int mem_seek(void* src, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemorySource*>(src);
  const auto size = static_cast<ogg_int64_t>(s->bytes.size());
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<ogg_int64_t>(s->pos);
  else if (whence == SEEK_END)
    base = size;
  else if (whence != SEEK_SET)
    return -1;
  if (offset < -base || offset > size - base) return -1;
  s->pos = static_cast<std::uint64_t>(base + offset);
  return 0;
}

long mem_tell(void* src) { return static_cast<long>(static_cast<MemorySource*>(src)->pos); }

// Turns vorbisfile's negative result codes into messages; any other code is reported by its
// number.
std::string vorbis_error_text(int code) {
  switch (code) {
    case OV_EREAD:
      return "ogg: read error";
    case OV_EFAULT:
      return "ogg: internal decoder fault";
    case OV_EIMPL:
      return "ogg: feature not implemented";
    case OV_EINVAL:
      return "ogg: invalid argument";
    case OV_EBADHEADER:
      return "ogg: invalid Vorbis header";
    case OV_EVERSION:
      return "ogg: unsupported Vorbis version";
    case OV_ENOTAUDIO:
      return "ogg: not audio";
    case OV_EBADPACKET:
      return "ogg: invalid packet";
    case OV_EBADLINK:
      return "ogg: invalid stream link";
    default:
      return format("ogg: error {}", code);
  }
}

// `open` is set only after an open call has returned 0, so the destructor calls ov_clear only on a
// handle that was opened.
struct VorbisFile {
  OggVorbis_File vf{};
  bool open = false;
  ~VorbisFile() {
    if (open) ov_clear(&vf);
  }
};

}  // namespace

std::optional<std::vector<std::string>> vorbis_comments(ByteView bytes) {
  MemorySource source{bytes, 0};
  // There is no close callback because the bytes belong to the caller and nothing needs closing.
  const ov_callbacks callbacks{mem_read, mem_seek, nullptr, mem_tell};
  VorbisFile file;
  // Testing the stream reads its three headers (the comment packet reassembled
  // across pages) without scanning the rest of the file.
  if (ov_test_callbacks(&source, &file.vf, nullptr, 0, callbacks) != 0) return std::nullopt;
  file.open = true;
  const vorbis_comment* vc = ov_comment(&file.vf, -1);
  if (vc == nullptr) return std::nullopt;
  std::vector<std::string> out;
  // A negative comment count is clamped to 0 before the size_t cast, and the loop below then runs
  // no times.
  out.reserve(static_cast<std::size_t>(std::max(vc->comments, 0)));
  for (int i = 0; i < vc->comments; ++i) {
    // Each string is built from its pointer and recorded length, so no terminator is relied on and
    // embedded bytes are kept.
    out.emplace_back(vc->user_comments[i], static_cast<std::size_t>(vc->comment_lengths[i]));
  }
  return out;
}

namespace {

// vorbisfile stores `&source_` as its datasource, which is why copying is deleted: a copy's handle
// would still read through the original's cursor. open() must succeed before read(), which
// open_vorbis_stream ensures.
class VorbisStream final : public SoundStream {
 public:
  // Non-empty `owned` bytes are viewed from the stream's own copy, which lives as long as the
  // stream. Otherwise the caller's `view` must outlive the stream. `owned_` is declared before
  // `source_`, so it is already moved in when the body runs.
  VorbisStream(ByteView view, Bytes owned) : owned_(std::move(owned)) {
    source_.bytes = owned_.empty() ? view : ByteView(owned_.data(), owned_.size());
  }
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;

  Result<void, AudioError> open() {
    const ov_callbacks callbacks{mem_read, mem_seek, nullptr, mem_tell};
    const int opened = ov_open_callbacks(&source_, &file_.vf, nullptr, 0, callbacks);
    if (opened == OV_ENOTVORBIS) {
      return Err(AudioError::unsupported_format("no supported audio track"));
    }
    if (opened != 0) return Err(AudioError::decode(vorbis_error_text(opened)));
    file_.open = true;
    // Opening a chained stream leaves vorbisfile at the start of its last
    // link; go back to the first one.
    if (ov_streams(&file_.vf) > 1 && ov_raw_seek(&file_.vf, 0) != 0) {
      return Err(AudioError::decode("ogg: cannot return to the stream start"));
    }
    const vorbis_info* info = ov_info(&file_.vf, 0);
    if (info == nullptr) return Err(AudioError::decode("ogg: missing stream header"));
    // Rate and channels are checked to be positive before they are narrowed into the unsigned
    // fields.
    if (info->rate <= 0) return Err(AudioError::unsupported_sample_rate(0));
    if (info->channels <= 0) return Err(AudioError::invalid_channel_count(0));
    info_rate_ = info->rate;
    rate_ = static_cast<std::uint32_t>(info->rate);
    channels_ = static_cast<std::uint16_t>(info->channels);
    // A length is given only for a seekable single-link stream. A chained total would include
    // links that read() may stop before.
    if (ov_seekable(&file_.vf) != 0 && ov_streams(&file_.vf) == 1) {
      const ogg_int64_t total = ov_pcm_total(&file_.vf, -1);
      if (total > 0) length_ = static_cast<std::uint64_t>(total);
    }
    return {};
  }

  // Appends interleaved frames until at least `frames` have been added or the stream ends. Each
  // decode yields up to 4096 frames, so the count can overshoot; for example, asking for 100 can
  // append 1024. A return of 0 means the end.
  Result<std::size_t, AudioError> read(PcmSamples& out, std::size_t frames) override {
    const int channels = channels_;
    std::size_t done = 0;
    while (!ended_ && done < frames) {
      float** pcm = nullptr;
      int this_link = 0;
      const long got = ov_read_float(&file_.vf, &pcm, 4096, &this_link);
      if (got == 0) {
        ended_ = true;
        break;
      }
      if (got == OV_HOLE) continue;  // a damaged or missing page: skip it
      // The frames appended before the error stay in `out` even though an error is returned.
      if (got < 0) return Err(AudioError::decode(vorbis_error_text(static_cast<int>(got))));
      // Because `link_` starts at -1, the first decoded block also goes through this check; link 0
      // passes because it matches the layout read in open().
      if (this_link != link_) {
        // A chained stream may change its layout; the sound ends at such a
        // change rather than being read with the wrong rate or channel count.
        const vorbis_info* li = ov_info(&file_.vf, this_link);
        if (li == nullptr || li->rate != info_rate_ || li->channels != channels) {
          ended_ = true;
          break;
        }
        link_ = this_link;
      }
      const std::size_t base = out.size();
      out.resize(base + static_cast<std::size_t>(got) * static_cast<std::size_t>(channels));
      float* dst = out.data() + base;
      for (long f = 0; f < got; ++f) {
        // vorbisfile hands back one array per channel; this loop interleaves them frame by frame
        // into `out`.
        for (int c = 0; c < channels; ++c) *dst++ = pcm[c][f];
      }
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  std::optional<std::uint64_t> length_hint() const override { return length_; }

 private:
  Bytes owned_;
  MemorySource source_;
  VorbisFile file_;
  std::optional<std::uint64_t> length_;
  long info_rate_ = 0;
  int link_ = -1;
  bool ended_ = false;
};

}  // namespace

// The stream is created on the heap before open(), so the address of `source_` that vorbisfile
// keeps stays fixed when ownership moves to the returned pointer.
Result<std::unique_ptr<SoundStream>, AudioError> open_vorbis_stream(ByteView view, Bytes owned) {
  auto stream = std::make_unique<VorbisStream>(view, std::move(owned));
  QUOREL_TRY_VOID(stream->open());
  return std::unique_ptr<SoundStream>(std::move(stream));
}

Result<void, AudioError> read_ogg_vorbis(ByteView bytes, DecodedAudio& out) {
  // With nothing owned, the stream views `bytes`, which outlive the stream because it is used only
  // within this call.
  QUOREL_TRY(std::unique_ptr<SoundStream> stream, open_vorbis_stream(bytes, {}));
  return read_whole(*stream, out);
}

}  // namespace quorel::audio_detail
