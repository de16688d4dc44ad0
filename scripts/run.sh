#!/usr/bin/env bash
# Sets up, builds and runs Vextora; arguments are passed through (-i in.png -o out.jpg converts one image).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "${BUILD_DIR:-build}/Vextora" "$@"
