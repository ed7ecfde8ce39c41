#!/usr/bin/env bash
# Runs a Windows program under Wine without a display, in a Wine prefix of our own (made on first use),
# so that tests do not depend on, or change, a user's ~/.wine. CMake uses it as the emulator of the
# Windows build (cmake/mingw-w64-x86_64.cmake).
set -euo pipefail
export WINEPREFIX="${STRELL_WINEPREFIX:-/tmp/strell-wine-$(id -u)}"
export WINEDEBUG="${WINEDEBUG:--all}"
export DISPLAY=
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64 || command -v wine)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Parallel tests may all find the prefix missing: one makes it, the others wait.
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || "$wine64" wineboot -i >/dev/null 2>&1 || true
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine64" "$@"
