#!/usr/bin/env bash
# Measures the plug-in and rewrites the tables of docs/MANUAL.md and its figures in
# docs/manual/. Usage: tools/manual/regenerate.sh [build folder, default: build]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"

cmake --build "$build" --target KivFilter_VST kiv-manual -j "$(nproc)"
plugin="$(find "$build/plugin" -name KIV-Filter.so -path '*VST*' | head -n 1)"
"$build/tools/manual/kiv-manual" --plugin "$plugin" --update "$root/docs/MANUAL.md"
