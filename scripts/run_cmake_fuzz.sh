#!/usr/bin/env bash
# Builds one fuzz target of the project with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in its own CMake build and runs it for a bounded time on the
# committed seeds. For readers that stand on the project's libraries.
#   run_cmake_fuzz.sh <repository root> <work folder> <seconds> <CMake option> <target> <seed folder> <max input length>
set -euo pipefail
root=$1
work=$2
seconds=$3
option=$4
name=$5
seeds=$6
maxlen=$7

clangxx=$(command -v clang++ || true)
clang=$(command -v clang || true)
if [ -z "$clangxx" ] || [ -z "$clang" ]; then
  echo "clang is missing (scripts/setup.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi

# The build is kept between runs so that only changed sources are compiled again.
mkdir -p "$work/corpus"
cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER="$clang" -DCMAKE_CXX_COMPILER="$clangxx" \
  -DCMAKE_C_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DORVELLE_TESTS=OFF -DORVELLE_BENCHMARKS=OFF -DORVELLE_WERROR=OFF -D"$option"=ON >/dev/null
ninja -C "$work/build" "$name" >/dev/null
target=$(find "$work/build" -name "$name" -type f -perm -u+x | head -n 1)

# New inputs go to the work folder; the committed seeds are only read.
cd "$work"
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen" \
  -print_final_stats=1 corpus "$seeds"
