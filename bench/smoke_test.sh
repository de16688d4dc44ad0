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

# Output folder = source folder, and one source named like another's output: both convert
# and neither source is written over.
mkdir -p "$work/names"
convert -size 40x30 xc:red "$work/names/photo.png"
convert -size 40x30 xc:green "$work/names/photo_quorvel_cn_.jpg"
cp "$work/names/photo_quorvel_cn_.jpg" "$work/green.jpg"
"$bench" --workers 2 --format jpg "$work/names" "$work/names" > "$work/report4.txt"
cmp -s "$work/names/photo_quorvel_cn_.jpg" "$work/green.jpg" || { echo "a source was overwritten"; exit 1; }
[ "$(ls "$work/names" | wc -l)" -eq 4 ] || { ls "$work/names"; echo "expected two sources and two outputs"; exit 1; }
echo "bench output names passed"

# A FIFO where a row's output would go: that row fails at once with a reason and the FIFO
# stays a FIFO, neither replaced by a file nor waited on.
mkdir -p "$work/fifo-in" "$work/fifo-out"
convert -size 40x30 xc:red "$work/fifo-in/photo.png"
mkfifo "$work/fifo-out/photo_quorvel_cn_.jpg"
set +e
timeout 120 "$bench" --workers 1 --format jpg "$work/fifo-in" "$work/fifo-out" > "$work/report6.txt"
code=$?
set -e
[ "$code" -eq 1 ] || { cat "$work/report6.txt"; echo "expected exit code 1, got $code"; exit 1; }
grep -q "^fail	.*photo.png	.*输出位置不是普通文件" "$work/report6.txt" || { cat "$work/report6.txt"; exit 1; }
[ -p "$work/fifo-out/photo_quorvel_cn_.jpg" ] || { echo "the FIFO was replaced"; exit 1; }
echo "bench FIFO output passed"

# Values outside an option's range: refused at start with exit code 2 and a message naming
# the option, before anything is written.
for args in "--scale 150" "--scale 0" "--scale -20" "--scale 9" "--scale 12.5" \
            "--quality 101" "--quality -1" "--workers 0" "--workers x"; do
  set +e
  "$bench" $args "$work/names" "$work/out7" 2> "$work/report7.txt"
  code=$?
  set -e
  [ "$code" -eq 2 ] || { echo "$args: expected exit code 2, got $code"; exit 1; }
  grep -q -- "${args%% *}" "$work/report7.txt" || { cat "$work/report7.txt"; exit 1; }
  [ ! -e "$work/out7" ] || { echo "$args: files written"; exit 1; }
done
echo "bench argument ranges passed"

# A format this ImageMagick does not write (SVG without its tracing helper): refused at start.
convert "$work/names/photo.png" "$work/probe.svg" 2>/dev/null || true
if [ ! -s "$work/probe.svg" ]; then
  set +e
  "$bench" --workers 1 --format svg "$work/names" "$work/out5" 2> "$work/report5.txt"
  code=$?
  set -e
  [ "$code" -eq 2 ] || { cat "$work/report5.txt"; echo "expected exit code 2, got $code"; exit 1; }
  grep -q "writes no svg files" "$work/report5.txt" || { cat "$work/report5.txt"; exit 1; }
  [ ! -e "$work/out5" ] || [ -z "$(ls "$work/out5")" ] || { echo "files written"; exit 1; }
  echo "bench unwritable format passed"
fi
