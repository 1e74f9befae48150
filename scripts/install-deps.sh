#!/bin/sh
# Installs, as root on Debian 12, whatever the build, the tests and the screenshots need
# and is not there yet ("install-deps.sh package": also what `make package` needs; "install-deps.sh
# fuzz": clang with its libFuzzer runtime).
# Safe to run again: it asks apt only for missing packages.
set -eu
pkgs="cmake ninja-build g++ pkg-config qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev
libblkid-dev libutf8proc-dev zlib1g-dev libdeflate-dev libarchive-dev libxxhash-dev xxhash xorriso fonts-dejavu-core breeze-icon-theme libqt6svg6
gtk-update-icon-cache hyperfine plocate libarchive-tools zip p7zip-full zstd python3 qpdf appstream desktop-file-utils xdg-utils
grub-rescue-pc qt6-translations-l10n"
case "${1:-}" in
  package) pkgs="$pkgs dpkg-dev file lintian" ;;
  fuzz) pkgs="$pkgs clang libclang-rt-14-dev" ;;
esac
missing=""
for p in $pkgs; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "missing packages:$missing (run as root to install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -q
# shellcheck disable=SC2086
apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $missing
