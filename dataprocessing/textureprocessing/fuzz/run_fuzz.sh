#!/usr/bin/env bash
# Builds the intersection-data reader's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time on the committed seeds.
#   run_fuzz.sh <repository root> <work folder> <seconds>
set -euo pipefail
root=$1
work=$2
seconds=${3:-30}

clangxx=$(command -v clang++ || true)
clang=$(command -v clang || true)
if [ -z "$clangxx" ] || [ -z "$clang" ]; then
  echo "clang is missing (scripts/setup.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi

# The reader stands on the laser pipeline library and the core services: their own clang build,
# kept between runs so that only changed sources are compiled again.
mkdir -p "$work/corpus"
cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER="$clang" -DCMAKE_CXX_COMPILER="$clangxx" \
  -DCMAKE_C_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DORVELLE_TESTS=OFF -DORVELLE_BENCHMARKS=OFF -DORVELLE_WERROR=OFF -DORVELLE_INTERSECTION_FUZZ=ON >/dev/null
ninja -C "$work/build" IntersectionDataFuzz >/dev/null
target=$(find "$work/build" -name IntersectionDataFuzz -type f -perm -u+x | head -n 1)

# New inputs go to the work folder; the committed seeds are only read.
cd "$work"
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 corpus "$root/dataprocessing/textureprocessing/fuzz/corpus"
