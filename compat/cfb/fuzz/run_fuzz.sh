#!/usr/bin/env bash
# Builds the compound-file reader's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time on the committed seeds.
#   run_fuzz.sh <repository root> <work folder> <seconds>
set -euo pipefail
root=$1
work=$2
seconds=${3:-30}

clangxx=$(command -v clang++ || true)
if [ -z "$clangxx" ]; then
  echo "clang++ is missing (scripts/setup.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi

mkdir -p "$work/corpus"
# The compound file itself; the COM-style adapters (CfbCom*, StructuredStorage) need the COM runtime
# and are not part of the reader.
sources=()
for file in "$root"/compat/cfb/*.cpp; do
  case "$(basename "$file")" in
    CfbCom*.cpp | StructuredStorage.cpp) ;;
    *) sources+=("$file") ;;
  esac
done
sources+=("$root"/compat/Utf.cpp)
target="$work/CfbReaderFuzz"
# Rebuilt only when a source changed.
if [ ! -x "$target" ] || [ -n "$(find "${sources[@]}" "$root"/compat/cfb/*.h "$root"/compat/Utf.h "$root/compat/cfb/fuzz/CfbReaderFuzz.cpp" -newer "$target")" ]; then
  "$clangxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" "${sources[@]}" "$root/compat/cfb/fuzz/CfbReaderFuzz.cpp" -o "$target.tmp"
  mv "$target.tmp" "$target"
fi

# New inputs go to the work folder; the committed seeds are only read.
cd "$work"
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 corpus "$root/compat/cfb/fuzz/corpus"
