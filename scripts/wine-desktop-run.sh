#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine with a desktop: an X display of its
# own (Xvfb on a free display number) and the Wine prefix PREFIX, which must be used by no
# program without a display (a Wine session started without one makes no window for any of
# its programs). The prefix's wine processes and the display end with the program.
# Usage: wine-desktop-run.sh PREFIX PROGRAM.exe [ARGS...]
set -euo pipefail
prefix="$1"
here="$(cd "$(dirname "$0")" && pwd)"
# A session of the prefix left by a run that was killed may hold a display that is gone.
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
number=$(mktemp "${TMPDIR:-/tmp}/wine-desktop.XXXXXX")
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
xvfb=$!
stop() {
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -f "$number"
}
trap stop EXIT
# Xvfb writes its display number once it takes connections.
for _ in $(seq 1 600); do
    [ -s "$number" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "wine-desktop-run.sh: Xvfb did not start" >&2; exit 125; }
    sleep 0.1
done
[ -s "$number" ] || { echo "wine-desktop-run.sh: Xvfb gave no display" >&2; exit 125; }
rc=0
TF_WINE_DISPLAY=":$(tr -d '\n' <"$number")" "$here/wine-run.sh" "$@" || rc=$?
exit "$rc"
