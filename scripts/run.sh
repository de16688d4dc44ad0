#!/usr/bin/env bash
# Sets up, builds and runs Vextora; arguments are passed through (-i in.png -o out.jpg converts one image).
# The program runs in the caller's folder, so relative paths in the arguments mean what they say.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
# Only the two programs; scripts/test.sh builds the tests as well.
bash "$root/scripts/build.sh" Vextora Updater
build_dir="${BUILD_DIR:-build}"
[[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"
exec "$build_dir/Vextora" "$@"
