#!/usr/bin/env bash
# Builds the raw scan reader's fuzz target with clang and runs it for a bounded time on the
# committed seeds. The reader stands on the laser pipeline, the imaging library and the core
# services.
#   run_rawscan_fuzz.sh <repository root> <work folder> <seconds>
set -euo pipefail
exec "$1/scripts/run_cmake_fuzz.sh" "$1" "$2" "${3:-30}" ORVELLE_RAWSCAN_FUZZ RawScanFuzz \
  "$1/dataprocessing/textureprocessing/fuzz/rawscan-corpus" 4096
