#!/usr/bin/env bash
# Builds the model file's fuzz target with clang and runs it for a bounded time on the committed
# seeds (small model files the archive wrote). The target stands on the model store's library.
#   run_fuzz.sh <repository root> <work folder> <seconds>
set -euo pipefail
exec "$1/scripts/run_cmake_fuzz.sh" "$1" "$2" "${3:-30}" ORVELLE_MODELFILE_FUZZ ModelFileFuzz \
  "$1/components/vxmodel/fuzz/corpus" 65536
