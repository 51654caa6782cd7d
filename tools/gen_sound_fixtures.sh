#!/usr/bin/env bash
# Writes the small committed sound fixtures of tests/audio/data/ (a few KB
# each). Needs sox, oggenc and vorbiscomment (vorbis-tools), lame and python3.
# The tests never run this: the outputs are committed, rerun it only to change
# them.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/tests/audio/data"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 0.25 s of a 440 Hz sine at half scale, 8000 Hz mono 16-bit: 2000 frames.
sox -n -r 8000 -c 1 -b 16 -e signed-integer "$out/tone_8k_mono16.wav" synth 0.25 sine 440 vol 0.5

# The same with a sampler chunk looping frames 500..1499 (end inclusive).
python3 - "$out/tone_8k_mono16.wav" "$out/tone_smpl.wav" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
smpl = struct.pack('<9I', 0, 0, 125000, 60, 0, 0, 0, 1, 0)      # header, 1 loop
smpl += struct.pack('<6I', 0, 0, 500, 1499, 0, 0)                 # first loop record
chunk = b'smpl' + struct.pack('<I', len(smpl)) + smpl
body = data[12:] + chunk
open(sys.argv[2], 'wb').write(b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WAVE' + body)
PY

# 1 s of 440 Hz at 22050 Hz mono: 22050 frames. Ogg Vorbis with loop comments
# (key case mixed on purpose) and MP3 with and without the LAME info frame.
sox -n -r 22050 -c 1 -b 16 -e signed-integer "$work/tone_22k.wav" synth 1 sine 440 vol 0.5
oggenc -Q -q -1 --serial 1234 -c "LoopStart=4410" -c "LOOPLENGTH=8820" -o "$out/tone_loop.ogg" \
  "$work/tone_22k.wav"
vorbiscomment -l "$out/tone_loop.ogg" >/dev/null
lame --quiet -V 9 -m m "$work/tone_22k.wav" "$out/tone_22k.mp3"
lame --quiet -t -V 9 -m m "$work/tone_22k.wav" "$out/tone_22k_notag.mp3"

# 0.25 s at 8000 Hz (MPEG 2.5), appended to the 22050 Hz stream by the tests to
# change the layout midway.
lame --quiet -t -V 9 -m m "$out/tone_8k_mono16.wav" "$out/tone_8k_notag.mp3"

# 0.5 s of stereo 44100 Hz Ogg (left 440 Hz, right silent) for channel order.
sox -n -r 44100 -c 2 -b 16 -e signed-integer "$work/stereo.wav" synth 0.5 sine 440 sine 0 vol 0.5 \
  remix 1 2v0
oggenc -Q -q -1 --serial 99 -o "$out/stereo_44k.ogg" "$work/stereo.wav"
ls -l "$out"
