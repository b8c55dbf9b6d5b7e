#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quenlo in the current directory
# (DB.mdb is read from and created in the current directory; Message.ini lives in build/app/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
# Without a display Qt only says that no platform plugin could be initialised, which points the
# wrong way. Quenlo runs on X11, in a Wayland session through XWayland, as the program itself
# decides when QT_QPA_PLATFORM is not set: it needs a DISPLAY that can be reached. A platform
# chosen with QT_QPA_PLATFORM is Qt's to handle.
if [ -z "${QT_QPA_PLATFORM:-}" ]; then
  problem=""  # not a variable of the caller's environment
  advice="Run it from a desktop session, or on a machine without one on a virtual display:
  xvfb-run -a bash ${BASH_SOURCE[0]}"
  if [ -z "${DISPLAY:-}" ]; then
    if [ -n "${WAYLAND_DISPLAY:-}" ] || [ "${XDG_SESSION_TYPE:-}" = wayland ]; then
      problem="Quenlo needs an X11 display, and this Wayland session has none: DISPLAY is not set."
      advice="Turn on XWayland in the desktop (it sets DISPLAY) and try again."
    else
      problem="Quenlo needs a desktop display, and no display is set (neither DISPLAY nor WAYLAND_DISPLAY)."
    fi
  elif ! timeout 10 xdpyinfo >/dev/null 2>&1; then
    problem="Quenlo needs a desktop display, and the display DISPLAY=$DISPLAY cannot be reached (left over from an ssh session?)."
  fi
  if [ -n "$problem" ]; then
    printf '%s\n%s\n' "$problem" "$advice" >&2
    exit 1
  fi
fi
bash "$root/scripts/build.sh"
# As root the web engine starts only with its sandbox off; Quenlo itself never switches it off.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
  echo "Running as root: QTWEBENGINE_DISABLE_SANDBOX=1 is set, so the embedded browser runs without its sandbox." >&2
fi
# The web engine's start-up report (qt.webenginecontext) is information only; warnings and
# errors still show. A QT_LOGGING_RULES of the user's own is left as it is.
if [ -z "${QT_LOGGING_RULES+set}" ]; then
  export QT_LOGGING_RULES="qt.webenginecontext.info=false"
fi
exec "$root/build/app/quenlo"
