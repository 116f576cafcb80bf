#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need.
# Idempotent and quiet when everything is there already.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config
  clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev
  libxml2-dev libxml2-utils libssl-dev libeigen3-dev
  libusb-1.0-0-dev libcurl4-openssl-dev
  python3 python3-olefile libgsf-bin
  assimp-utils view3dscene
)

# How long to wait, in all, for another package manager (unattended upgrades, a second set-up run)
# to let go of the dpkg lock or the package lists' lock.
lock_wait=300

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# Runs apt-get, waiting for the locks up to lock_wait seconds in all: apt-get itself waits for the
# dpkg lock, and a call refused for a lock it does not wait for (the package lists') is tried again.
apt_get() {
  local deadline=$((SECONDS + lock_wait)) errors status
  errors=$(mktemp)
  while :; do
    status=0
    "${sudo_cmd[@]}" apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))" \
      "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || ! grep -qE "Could not get lock|Unable to (acquire|lock)" "$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      echo "setup: another package manager holds the dpkg lock; waited $lock_wait s" >&2
      return "$status"
    fi
    sleep 2
  done
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The scanner's udev rule: only with the scanner's vendor id (the suite's UsbVendorId setting, which
# is not built in), and only where udev runs.
vendor_id=${ORVELLE_SCANNER_VENDOR_ID:-}
product_id=${ORVELLE_SCANNER_PRODUCT_ID:-0x0001}
if [ -n "$vendor_id" ] && [ -d /etc/udev/rules.d ]; then
  rule_source="$(dirname "$0")/udev/70-orvelle-scanner.rules.in"
  rule_target=/etc/udev/rules.d/70-orvelle-scanner.rules
  vendor_hex=$(printf '%04x' "$((vendor_id))")
  product_hex=$(printf '%04x' "$((product_id))")
  rule=$(sed -e "s/@VENDOR@/$vendor_hex/" -e "s/@PRODUCT@/$product_hex/" "$rule_source")
  if [ ! -f "$rule_target" ] || [ "$(cat "$rule_target")" != "$rule" ]; then
    echo "Installing the scanner's udev rule ($rule_target)"
    printf '%s\n' "$rule" | "${sudo_cmd[@]}" tee "$rule_target" >/dev/null
    if command -v udevadm >/dev/null; then
      "${sudo_cmd[@]}" udevadm control --reload-rules || true
      "${sudo_cmd[@]}" udevadm trigger --subsystem-match=usb || true
    fi
  fi
fi
