#!/usr/bin/env bash
# Soak: one hour of generated stereo audio through the render tool at the
# 128x render index, with a seeded random parameter change every 100 ms of
# audio; then checks that every output sample is finite (and within the
# output guard's bound) and that the output has exactly the input's length.
#   scripts/soak.sh [SECONDS] [SEED]      (defaults: 3600 s, seed 1)
# Builds the two tools into build-rel/ (FERROTONE_BUILD_DIR overrides); the
# files (about 1.4 GB each for an hour) go to a temporary folder that is
# removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${FERROTONE_BUILD_DIR:-$root/build-rel}"
seconds="${1:-3600}"
seed="${2:-1}"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel --target ferrotone-render ferrotone-signal

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/ferrotone-signal" "$work/in.wav" --seconds "$seconds" --rate 48000 --channels 2 >/dev/null

start=$(date +%s)
"$build/bin/ferrotone-render" "$work/in.wav" "$work/out.wav" -p osRender=128x --random-automation "$seed" --quiet
elapsed=$(( $(date +%s) - start ))

python3 - "$work/in.wav" "$work/out.wav" <<'PY'
import array, math, struct, sys

def data_chunk(path):
    """Returns (channels, bits, format, offset, size) of a WAV file's data."""
    with open(path, "rb") as f:
        riff, _, wave = struct.unpack("<4sI4s", f.read(12))
        assert riff == b"RIFF" and wave == b"WAVE", path + " is not a WAV file"
        fmt = None
        while True:
            header = f.read(8)
            if len(header) < 8:
                raise SystemExit(path + ": no data chunk")
            tag, size = struct.unpack("<4sI", header)
            if tag == b"fmt ":
                body = f.read(size + (size & 1))
                code, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
                if code == 0xFFFE:  # extensible: the real format is in the sub-format GUID
                    code = struct.unpack("<H", body[24:26])[0]
                fmt = (channels, bits, code)
            elif tag == b"data":
                return fmt + (f.tell(), size)
            else:
                f.seek(size + (size & 1), 1)

in_channels, in_bits, _, _, in_size = data_chunk(sys.argv[1])
channels, bits, code, offset, size = data_chunk(sys.argv[2])
in_frames = in_size // (in_channels * in_bits // 8)
frames = size // (channels * bits // 8)
assert (channels, bits, code) == (2, 32, 3), "output is not 32-bit float stereo"
assert frames == in_frames, "output has %d frames, input %d" % (frames, in_frames)

worst = 0.0
with open(sys.argv[2], "rb") as f:
    f.seek(offset)
    remaining = size // 4
    while remaining > 0:
        chunk = array.array("f")
        count = min(remaining, 1 << 20)
        chunk.frombytes(f.read(count * 4))
        remaining -= count
        # A NaN or an infinity makes the sum non-finite; once it is finite the
        # extremes can be trusted.
        assert math.isfinite(sum(chunk)), "a non-finite sample in the output"
        worst = max(worst, max(chunk), -min(chunk))
assert worst <= 1000.0, "a sample beyond the guard's bound: %g" % worst
print("soak: %d frames, all finite, peak %.3f, length equal to the input's" % (frames, worst))
PY
echo "soak: ${seconds} s of audio rendered in ${elapsed} s"
