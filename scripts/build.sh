#!/usr/bin/env bash
# Configures and builds into build/ (BUILD_DIR overrides): every target, or only the
# targets named as arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
