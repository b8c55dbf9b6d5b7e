#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quenlo need, when any is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t wanted < <(grep -v '^\s*$' "$here/packages.txt")
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  # Where root has a password, su asks for it and needs no sudo rights. A Debian installed
  # with an empty root password locks root and gives the first user sudo instead.
  install="apt-get install -y --no-install-recommends ${missing[*]}"
  echo "Missing packages. Run one of these once, then try again:" >&2
  echo "  with sudo rights:     sudo apt-get update && sudo $install" >&2
  echo "  with root's password: su -c 'apt-get update && $install'" >&2
  exit 1
fi
