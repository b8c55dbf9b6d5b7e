#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quenlo in the current directory
# (DB.mdb is read from and created in the current directory).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "$root/build/app/quenlo"
