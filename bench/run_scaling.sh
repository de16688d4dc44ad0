#!/usr/bin/env bash
# Measures vextora-bench against ImageMagick's convert run N-way parallel on the same
# corpus with the same operations (read, auto-orient, sRGB, Lanczos resize, write).
#   run_scaling.sh BENCH_BINARY CORPUS_DIR [FORMAT] [QUALITY] [SCALE] [WORKER COUNTS...]
set -euo pipefail
bench="$1" corpus="$2" format="${3:-jpg}" quality="${4:-85}" scale="${5:-50}"
shift $(( $# < 5 ? $# : 5 ))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 2 4 "$(nproc)")
work=$(mktemp -d "${TMPDIR:-/tmp}/vextora-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT
images=$(find "$corpus" -maxdepth 1 -type f \( -name '*.jpg' -o -name '*.png' \) | wc -l)

convert_run() { # N, thread limit per process ("" for ImageMagick's default)
  local n=$1 limit=$2 out="$work/convert-$1-$2"
  mkdir -p "$out"
  local start end
  start=$(date +%s.%N)
  find "$corpus" -maxdepth 1 -type f \( -name '*.jpg' -o -name '*.png' \) -print0 |
    xargs -0 -P "$n" -I{} sh -c 'f="$1"; b=$(basename "${f%.*}");
      convert ${3:+-limit thread $3} "$f" -auto-orient -colorspace sRGB -filter Lanczos \
        -resize '"$scale"'% -quality '"$quality"' "$2/${b}_quorvel_cn_.'"$format"'"' _ {} "$out" "$limit"
  end=$(date +%s.%N)
  awk -v n="$images" -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", n / (b - a) }'
}

printf '| workers | vextora-bench images/s | peak RSS MB | convert -P N images/s | convert -P N, threads/N images/s |\n'
printf '|---|---|---|---|---|\n'
for n in "${counts[@]}"; do
  rm -rf "$work/out"
  summary=$("$bench" --workers "$n" --format "$format" --quality "$quality" --scale "$scale" \
              "$corpus" "$work/out" | tail -n 1)
  ips=$(sed -E 's/.*images_per_s=([0-9.]+).*/\1/' <<<"$summary")
  rss=$(sed -E 's/.*peak_rss_mb=([0-9.]+).*/\1/' <<<"$summary")
  failed=$(sed -E 's/.*failed=([0-9]+).*/\1/' <<<"$summary")
  plain=$(convert_run "$n" "")
  share=$(( $(nproc) / n )); [ "$share" -ge 1 ] || share=1
  shared=$(convert_run "$n" "$share")
  printf '| %s | %s%s | %s | %s | %s |\n' "$n" "$ips" "$([ "$failed" = 0 ] || echo " ($failed failed)")" \
      "$rss" "$plain" "$shared"
done
