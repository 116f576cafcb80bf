#!/usr/bin/env bash
# Builds the grid stream reader's fuzz target with clang and runs it for a bounded time on the
# committed seeds.
#   run_fuzz.sh <repository root> <work folder> <seconds>
set -euo pipefail
exec "$1/scripts/run_cmake_fuzz.sh" "$1" "$2" "${3:-30}" ORVELLE_MATRIX_FUZZ MatrixStreamFuzz \
  "$1/framework/scan_framework/scanappframework/fuzz/corpus" 4096
