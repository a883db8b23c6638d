#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine, in the Wine prefix PREFIX.
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# The prefix is made on first use (under a lock, so programs started at once wait for the
# one that makes it), and its wineserver outlives each program by a minute; no display is
# used unless TF_WINE_DISPLAY names one (the programs that open windows, run by
# wine-desktop-run.sh), and Wine's own messages are silenced.
set -euo pipefail
prefix="$1"
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# Never offer to download Wine's .NET and HTML engines, and open no window.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY
if [ -n "${TF_WINE_DISPLAY:-}" ]; then export DISPLAY="$TF_WINE_DISPLAY"; else unset DISPLAY; fi
# Under Wine the Recycle Bin is the freedesktop trash of $XDG_DATA_HOME: the tests get one
# of their own beside the prefix, never the user's, and it must exist for moves to succeed.
export XDG_DATA_HOME="$prefix.data"
mkdir -p "$XDG_DATA_HOME/Trash/files" "$XDG_DATA_HOME/Trash/info"
if [ ! -f "$prefix/.tf-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [ ! -f "$prefix/.tf-ready" ]; then
        rm -rf "$prefix"
        wineboot --init >/dev/null 2>&1 || { echo "wine-run.sh: wineboot failed for $prefix" >&2; exit 125; }
        wineserver -w
        touch "$prefix/.tf-ready"
    fi
    exec 9>&-
fi
# The prefix's wineserver stays up for a minute after the last of its programs has ended.
# Started by wine it ends the moment none runs, and a program that starts while it ends
# waits for its answer for ever (wine 8): with many short programs in a row or side by
# side that happens now and then. When the server already runs this start does nothing.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
# The C runtime writes text with CR LF line ends; the tools reading the output (CTest's
# test discovery among them) expect LF. The output goes on as the program writes it (a
# program stopped at CTest's time limit has shown how far it came), and its exit code is
# kept.
#
# Now and then, with many programs starting at once, wine ends at once with an error and
# without the program having written anything: a test program always writes before it
# ends, so such a start is tried again, at most twice, and said on the error output.
out=$(mktemp "${TMPDIR:-/tmp}/wine-run-out.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/wine-run-err.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
    set +e
    wine "$@" 2>"$err" | tee "$out" | tr -d '\r'
    rc=${PIPESTATUS[0]}
    set -e
    if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -eq 3 ]; then
        break
    fi
    echo "wine-run.sh: $1 ended at once with exit code $rc and no output; starting it again" >&2
done
cat "$err" >&2
exit "$rc"
