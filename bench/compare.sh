#!/usr/bin/env bash
# Compares vextora-bench with ImageMagick's own binary and libvips' vipsthumbnail on the
# same corpus: read, turn upright, bring to sRGB, resize, write JPEG at the same quality.
#
#   compare.sh tools BENCH CORPUS WORKERS QUALITY SCALE...   one row per scale, all three tools
#   compare.sh workers BENCH CORPUS SCALE QUALITY COUNT...   one row per worker count
#
# RUNS (default 3) runs per cell. The tools take turns within each round, so a change in
# the machine's load during the measurement falls on all of them alike; each cell is the
# median of its runs. ImageMagick runs one process per file, N at once; vipsthumbnail is
# given one file per process as well, N at once, with its own shrink-on-load and kernel.
# vipsthumbnail comes from Debian's libvips-tools, installed here when it is missing.
set -euo pipefail

mode="$1" bench="$2" corpus="$3"
shift 3
runs="${RUNS:-3}"
magick=/usr/bin/convert-im6.q16
work=$(mktemp -d "${TMPDIR:-/tmp}/vextora-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

ensure_vips() {
  command -v vipsthumbnail >/dev/null && return
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
  [ "$(id -u)" -eq 0 ] || apt=(sudo "${apt[@]}")
  "${apt[@]}" install -y -q --no-install-recommends libvips-tools >/dev/null \
    || { "${apt[@]}" update -q >/dev/null && "${apt[@]}" install -y -q --no-install-recommends libvips-tools >/dev/null; }
}

images() { find "$corpus" -maxdepth 1 -type f \( -name '*.jpg' -o -name '*.png' \) -print0; }
count=$(images | tr -cd '\0' | wc -c)
# The long side of the corpus' pictures; vipsthumbnail takes the written size as a box.
long_side=$(identify -format '%[fx:max(w,h)]\n' "$(images | head -z -n 1 | tr -d '\0')")

seconds_of() { # command...
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

run_vextora() { # workers scale quality
  rm -rf "$work/out"; mkdir -p "$work/out"
  "$bench" --workers "$1" --format jpg --quality "$3" --scale "$2" "$corpus" "$work/out"
}

run_magick() { # workers scale quality
  rm -rf "$work/out"; mkdir -p "$work/out"
  images | xargs -0 -P "$1" -I{} sh -c '"$1" "$2" -auto-orient -colorspace sRGB -filter Lanczos \
      -resize "$3%" -quality "$4" "$5/$(basename "${2%.*}").jpg"' _ "$magick" {} "$2" "$3" "$work/out"
}

run_vips() { # workers scale quality
  rm -rf "$work/out"; mkdir -p "$work/out"
  local size=$(( long_side * $2 / 100 ))
  images | xargs -0 -P "$1" -I{} vipsthumbnail {} --size "${size}x${size}" \
      -o "$work/out/%s.jpg[Q=$3]"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rate() { awk -v n="$count" -v s="$1" 'BEGIN { printf "%.2f", n / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }

echo "corpus: $count images, long side $long_side px; $runs alternating runs per cell; load before: $(uptime | sed 's/.*load average: //')"
case "$mode" in
tools)
  workers="$1" quality="$2"
  shift 2
  ensure_vips
  echo
  echo "| scale | vextora images/s | ImageMagick images/s | vipsthumbnail images/s | vextora / ImageMagick | vextora / vips |"
  echo "|---|---|---|---|---|---|"
  for scale in "$@"; do
    : > "$work/v"; : > "$work/m"; : > "$work/t"
    for _ in $(seq "$runs"); do
      seconds_of run_vextora "$workers" "$scale" "$quality" >> "$work/v"
      seconds_of run_magick "$workers" "$scale" "$quality" >> "$work/m"
      seconds_of run_vips "$workers" "$scale" "$quality" >> "$work/t"
    done
    v=$(median < "$work/v") m=$(median < "$work/m") t=$(median < "$work/t")
    echo "| $scale % | $(rate "$v") | $(rate "$m") | $(rate "$t") | $(ratio "$v" "$m") | $(ratio "$v" "$t") |"
  done
  ;;
workers)
  scale="$1" quality="$2"
  shift 2
  echo
  echo "| workers | vextora images/s | ImageMagick N at once images/s | vextora / ImageMagick | vextora / vextora with 1 |"
  echo "|---|---|---|---|---|"
  one=""
  for n in "$@"; do
    : > "$work/v"; : > "$work/m"
    for _ in $(seq "$runs"); do
      seconds_of run_vextora "$n" "$scale" "$quality" >> "$work/v"
      seconds_of run_magick "$n" "$scale" "$quality" >> "$work/m"
    done
    v=$(median < "$work/v") m=$(median < "$work/m")
    [ -n "$one" ] || one="$v"
    echo "| $n | $(rate "$v") | $(rate "$m") | $(ratio "$v" "$m") | $(ratio "$v" "$one") |"
  done
  ;;
*)
  echo "unknown mode $mode" >&2; exit 2 ;;
esac
echo
echo "load after: $(uptime | sed 's/.*load average: //')"
