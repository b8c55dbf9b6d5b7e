#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# As root the web engine starts only with its sandbox off; Quenlo itself never switches it off.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
  echo "Running as root: QTWEBENGINE_DISABLE_SANDBOX=1 is set, so the embedded browser runs without its sandbox." >&2
fi
cd "$root/build"
ctest --output-on-failure --timeout 900 "$@"
