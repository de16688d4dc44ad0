#!/usr/bin/env bash
# Smoke test of vextora-bench: a few small generated images, two workers, every file ok.
set -euo pipefail
bench="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/vextora-bench-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT
bash "$(dirname "$0")/make_corpus.sh" --count 6 --width 320 --height 200 "$work/in"
"$bench" --workers 2 --format webp --quality 80 --scale 50 --watermark text "$work/in" "$work/out" \
    | tee "$work/report.txt"
summary=$(tail -n 1 "$work/report.txt")
[[ "$summary" == "images=6 ok=6 failed=0 "* ]] || { echo "unexpected summary: $summary"; exit 1; }
[ "$(ls "$work/out"/*_quorvel_cn_.webp | wc -l)" -eq 6 ] || { echo "missing outputs"; exit 1; }

# A corrupt file: reported as failed with the library's reason, and the exit code says so.
printf 'not an image' > "$work/in/broken.jpg"
set +e
"$bench" --workers 2 --format png --quality 80 --scale 100 "$work/in" "$work/out2" > "$work/report2.txt"
code=$?
set -e
[ "$code" -eq 1 ] || { echo "expected exit code 1, got $code"; exit 1; }
grep -q "^fail	.*broken.jpg	.*加载图片失败" "$work/report2.txt" || { cat "$work/report2.txt"; exit 1; }
[[ "$(tail -n 1 "$work/report2.txt")" == "images=7 ok=6 failed=1 "* ]] || { echo "bad summary"; exit 1; }
echo "bench failure reporting passed"

# A cut-short TIFF after a sound one on one worker: a failed row, not an aborted process.
mkdir -p "$work/tiff"
convert -size 64x48 xc:blue "$work/tiff/a.tiff"
head -c 64 "$work/tiff/a.tiff" > "$work/tiff/b.tiff"
set +e
"$bench" --workers 1 --format png "$work/tiff" "$work/out3" > "$work/report3.txt"
code=$?
set -e
[ "$code" -eq 1 ] || { cat "$work/report3.txt"; echo "expected exit code 1, got $code"; exit 1; }
grep -q "^fail	.*b.tiff	.*加载图片失败" "$work/report3.txt" || { cat "$work/report3.txt"; exit 1; }
echo "bench cut TIFF passed"
