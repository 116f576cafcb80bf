#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the main program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "$root/build/app/orvelle2/Orvellex" "$@"
