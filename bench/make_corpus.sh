#!/usr/bin/env bash
# Generates a benchmark corpus with ImageMagick: photo-like JPEGs, some of them stored
# sideways with an EXIF orientation tag, some CMYK JPEGs and some PNGs with alpha.
#   make_corpus.sh [--count N] [--width W] [--height H] OUTPUT_DIR
# Defaults: 200 images of 3000x2000. Every 5th image is rotated by EXIF, every 7th is
# CMYK, every 6th is a PNG with an alpha channel.
set -euo pipefail

count=200 width=3000 height=2000
while [ $# -gt 1 ]; do
  case "$1" in
    --count) count="$2"; shift 2 ;;
    --width) width="$2"; shift 2 ;;
    --height) height="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--count N] [--width W] [--height H] OUTPUT_DIR" >&2; exit 2; }
out="$1"
mkdir -p "$out"
bases="$out/.bases"
mkdir -p "$bases"
trap 'rm -rf "$bases"' EXIT

# A few fractal "photos"; every image derives from one by a shift and a colour change.
for b in 0 1 2 3; do
  convert -seed $((b + 1)) -size "${width}x${height}" plasma:fractal -blur 0x1 \
      "$bases/base$b.miff" &
done
wait

# Marks a JPEG as stored rotated: EXIF orientation 6 (turn 90 degrees clockwise to view).
tag_rotated() {
  /usr/bin/python3 - "$1" <<'PY'
import struct, sys
path = sys.argv[1]
data = open(path, 'rb').read()
assert data[:2] == b'\xff\xd8'
ifd = struct.pack('<H', 1) + struct.pack('<HHIHH', 0x0112, 3, 1, 6, 0) + struct.pack('<I', 0)
payload = b'Exif\x00\x00' + b'II*\x00' + struct.pack('<I', 8) + ifd
segment = b'\xff\xe1' + struct.pack('>H', len(payload) + 2) + payload
open(path, 'wb').write(data[:2] + segment + data[2:])
PY
}
export -f tag_rotated

make_one() {
  local i=$1 bases=$2 out=$3 w=$4 h=$5
  local base="$bases/base$((i % 4)).miff"
  local name
  name=$(printf 'img_%03d' "$i")
  local shift="+$(( (i * 97) % w ))+$(( (i * 61) % h ))"
  local hue=$(( 60 + (i * 37) % 90 ))
  if (( i % 6 == 0 )); then
    convert "$base" -roll "$shift" -modulate 100,100,$hue \
        \( -size "${h}x${w}" gradient:gray35-white -rotate 90 \) \
        -alpha off -compose CopyOpacity -composite "$out/$name.png"
  elif (( i % 7 == 0 )); then
    convert "$base" -roll "$shift" -modulate 100,100,$hue -colorspace CMYK -quality 92 \
        "$out/${name}_cmyk.jpg"
  elif (( i % 5 == 0 )); then
    # Stored sideways: the viewer (and the converter) must turn it upright.
    convert "$base" -roll "$shift" -modulate 100,100,$hue -rotate -90 -quality 92 \
        "$out/${name}_rotated.jpg"
    tag_rotated "$out/${name}_rotated.jpg"
  else
    convert "$base" -roll "$shift" -modulate 100,100,$hue -quality 92 "$out/$name.jpg"
  fi
}
export -f make_one

seq 1 "$count" | xargs -P "$(nproc)" -I{} bash -c 'make_one "$@"' _ {} "$bases" "$out" "$width" "$height"
echo "corpus: $count images of ${width}x${height} in $out"
