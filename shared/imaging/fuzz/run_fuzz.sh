#!/usr/bin/env bash
# Builds the image-file reader's fuzz target with clang and runs it for a bounded time on the
# committed seeds. The reader stands on the imaging library and the core services.
#   run_fuzz.sh <repository root> <work folder> <seconds>
set -euo pipefail
exec "$1/scripts/run_cmake_fuzz.sh" "$1" "$2" "${3:-30}" ORVELLE_IMAGE_FUZZ ImageFileFuzz \
  "$1/shared/imaging/fuzz/corpus" 65536
