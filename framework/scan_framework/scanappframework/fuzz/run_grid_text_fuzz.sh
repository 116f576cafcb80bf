#!/usr/bin/env bash
# Builds the grid text file's fuzz target with clang and runs it for a bounded time on the
# committed seeds.
#   run_grid_text_fuzz.sh <repository root> <work folder> <seconds>
set -euo pipefail
exec "$1/scripts/run_cmake_fuzz.sh" "$1" "$2" "${3:-30}" ORVELLE_GRID_TEXT_FUZZ GridTextFuzz \
  "$1/framework/scan_framework/scanappframework/fuzz/gridtext-corpus" 4096
