#!/usr/bin/env bash
# Builds the intersection-data reader's fuzz target with clang and runs it for a bounded time on
# the committed seeds. The reader stands on the laser pipeline and the core services.
#   run_intersection_fuzz.sh <repository root> <work folder> <seconds>
set -euo pipefail
exec "$1/scripts/run_cmake_fuzz.sh" "$1" "$2" "${3:-30}" ORVELLE_INTERSECTION_FUZZ IntersectionDataFuzz \
  "$1/dataprocessing/textureprocessing/fuzz/intersection-corpus" 65536
