#!/usr/bin/env bash
# Builds the scanline header's fuzz target with clang and runs it for a bounded time on the
# committed seeds. The header stands on the core services.
#   run_fuzz.sh <repository root> <work folder> <seconds>
set -euo pipefail
exec "$1/scripts/run_cmake_fuzz.sh" "$1" "$2" "${3:-30}" ORVELLE_SCANLINE_FUZZ ScanlineHeaderFuzz \
  "$1/device/fuzz/corpus" 4096
