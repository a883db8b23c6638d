#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine, in the Wine prefix PREFIX.
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# The prefix is made on first use (under a lock, so programs started at once wait for the
# one that makes it, a quarter of an hour at most), and its wineserver outlives each
# program by a minute; no display is used unless TF_WINE_DISPLAY names one (the programs
# that open windows, run by wine-desktop-run.sh), and Wine's own messages are silenced.
set -euo pipefail

# wine-run.sh --summary LOG: what the runs of a test session (TF_WINE_RUN_LOG=LOG, set by
# `make test-win64`) wrote there, counted by the layer that started a run again and why.
if [ "${1:-}" = "--summary" ]; then
    log="$2"
    [ -f "$log" ] || exit 0
    awk -F '\t' '
        $1 == "start" { runs++ }
        $1 == "again-empty" { empty++; empty_runs = empty_runs "\n      " $2 }
        $1 == "again-crash" { crash++; crash_runs = crash_runs "\n      " $2 }
        $1 == "over-limit" { over++; over_runs = over_runs "\n      " $2 }
        END {
            printf "Windows runs started again, by layer (of %d runs):\n", runs
            printf "  wine-run.sh, wine ended at once without output: %d%s\n", empty, empty_runs
            printf "  wine-run.sh, the prefix'"'"'s wineserver crashed: %d%s\n", crash, crash_runs
            printf "  wine-run.sh, still running a minute before the limit (stacks shown): %d%s\n", over, over_runs
        }' "$log"
    exit 0
fi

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
    # A start that made no prefix within a quarter of an hour has failed for good.
    flock -w 900 9 || { echo "wine-run.sh: $prefix was still being made by another run after 900 s" >&2; exit 125; }
    if [ ! -f "$prefix/.tf-ready" ]; then
        # What the making of the prefix wrote goes to PREFIX.boot.log; a making that fails
        # fails the run, with the end of it shown.
        boot_log="$prefix.boot.log"
        rm -rf "$prefix"
        echo "--- making $prefix" >"$boot_log"
        if ! { wineboot --init >>"$boot_log" 2>&1 && wineserver -w >>"$boot_log" 2>&1; }; then
            WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
            echo "wine-run.sh: wineboot failed for $prefix; the end of what it wrote:" >&2
            tail -n 30 "$boot_log" >&2
            exit 125
        fi
        touch "$prefix/.tf-ready"
    fi
    exec 9>&-
fi
# The prefix's wineserver stays up for a minute after the last of its programs has ended.
# Started by wine it ends the moment none runs, and a program that starts while it ends
# waits for its answer for ever (wine 8): with many short programs in a row or side by
# side that happens now and then. When the server already runs this start does nothing.
# What a server started here writes (its errors, a reason it ended) goes to PREFIX.server.log.
# It may write a core file: a server that crashes then leaves its state for gdb (below).
start_server() { (ulimit -c unlimited 2>/dev/null; exec wineserver -p60) </dev/null >/dev/null 2>>"$prefix.server.log" || true; }
# The folder of the prefix's server (its socket, its lock, and the core file of a server that
# crashed): Wine keeps its name, under the temporary folder, in the prefix's file "wineserver".
server_dir() {
    local folder
    folder=$(cat "$prefix/wineserver" 2>/dev/null || true)
    [ -n "$folder" ] || return 1
    printf '%s/%s/server-%x-%x' "${TMPDIR:-/tmp}" "$folder" "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")"
}
start_server
# The C runtime writes text with CR LF line ends; the tools reading the output (CTest's
# test discovery among them) expect LF. The output goes on line by line as the program
# writes it (a program stopped at its time limit has shown how far it came; sed -u, where
# tr would keep what it read in its buffer until it ends), and its exit code is kept.
#
# With TF_WINE_RUN_LIMIT (seconds; CTest sets it a minute short of the test's own limit), a
# program still running then is named and the stacks of its threads are shown (winedbg's
# backtraces of the process: the test programs write their process id where
# TF_WINE_PID_FILE names as they start); it is then left to the test's own limit, where it
# fails.
#
# Now and then, with many programs starting at once, wine ends at once with an error and
# without the program having written anything: a test program always writes before it
# ends, so such a start is tried again, at most twice, and said on the error output.
#
# Wine 8's wineserver crashes now and then, and every thread of every program of the prefix
# then waits for its answer for ever. It is a segmentation fault in its answer to
# NtQuerySystemInformation(SystemHandleInformation), which libgcrypt's entropy gathering
# asks when it first seeds its generator (libssh.dll was built on libgcrypt; on libcrypto
# now, no binary of the build makes that call, and the layer below has not fired since): the
# server walks the handle table of every process of the prefix, and in one that holds no
# handle yet (a program starting) the last index is -1, which the walk compares as unsigned,
# running past the table's end (a core showed it: request get_system_handles, in
# enum_handles, last -1). The more programs start beside such a case, the likelier it is. A
# server started here dumps its core (the file "core" in its folder, with the kernel's
# pattern "core"): the first run that finds it newer than its own start keeps a copy as
# PREFIX.cores/core.TIME for gdb (/usr/lib/wine/wineserver64). A server started by wine
# itself has no core and writes "wineserver crashed, please enable coredumps" instead (in
# PREFIX.server.log, or on the error output of the wine that started it). A run that meets a
# crash is stopped at once, said on the error output with what the server wrote, and started
# once more with a new server; a second crash in the same run fails it.
limit="${TF_WINE_RUN_LIMIT:-0}"
program="$1"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
out="$scratch/out"
err="$scratch/err"
# With TF_WINE_RUN_LOG, each run and each start again is written there (one line each, a
# single append: the runs of a session write side by side) for wine-run.sh --summary.
note() {
    [ -n "${TF_WINE_RUN_LOG:-}" ] || return 0
    local event="$1"
    shift
    printf '%s\t%s\n' "$event" "$(pwd): $*" | tr -d '\r' >>"$TF_WINE_RUN_LOG" 2>/dev/null || true
}
note start "$@"

# The stacks of the threads of the program's process.
show_stacks() {
    local id
    id=""
    [ -f "$scratch/winpid" ] && id=$(tr -dc '0-9' <"$scratch/winpid")
    if [ -z "$id" ]; then
        echo "wine-run.sh: the program wrote no process id, so no stacks" >&2
        return
    fi
    # The prefix's server listens on a socket in a folder whose name Wine keeps in the
    # prefix (the file "wineserver", under the temporary folder). Without a server the
    # program's threads wait for its answers for ever, and the debugger would only start a
    # new one, which knows no such process.
    local socket
    socket="$(server_dir || true)/socket"
    if [ ! -S "$socket" ]; then
        echo "wine-run.sh: the prefix's wineserver is gone while the program runs (no $socket):" \
            "the program waits for its answers for ever; what the server wrote is in $prefix.server.log" >&2
        return
    fi
    echo "wine-run.sh: the threads of Windows process $id:" >&2
    # "bt all" walks every process of the prefix: only this one's sections are kept.
    local hex
    hex=$(printf '%04x' "$id")
    timeout 120 winedbg --command "bt all" "$id" </dev/null 2>&1 | tr -d '\r' |
        awk -v p="in process $hex " '/^Backtracing for thread/ { keep = index($0, p) > 0 } keep' >"$scratch/stacks" ||
        true
    cat "$scratch/stacks" >&2
    # The debugger names no function of the program: its line tables do.
    local module addresses
    module=$(basename "$program" .exe)
    addresses=$(awk -v m="in $module (+0x" 'index($0, m) { print $2 }' "$scratch/stacks" | sort -u)
    if [ -n "$addresses" ] && command -v x86_64-w64-mingw32-addr2line >/dev/null; then
        echo "wine-run.sh: the program's addresses above:" >&2
        # shellcheck disable=SC2086
        timeout 120 x86_64-w64-mingw32-addr2line -f -C -p -a -e "$program" $addresses >&2 || true
    fi
}

# Whether the prefix's server crashed since the run began: the server log past the size it
# had then, or the run's own error output. They are read only when one of them changed
# since the last look (test's -nt, which starts no process).
log_at=0
server_crashed() {
    if [ -n "$sdir" ] && [ "$sdir/core" -nt "$scratch/began" ]; then
        # Kept (the next crash writes over it), once for all the runs that meet it.
        local kept
        kept="$prefix.cores/core.$(stat -c %Y "$sdir/core")"
        mkdir -p "$prefix.cores"
        if [ ! -e "$kept" ] && cp "$sdir/core" "$kept.$$" 2>/dev/null; then mv -n "$kept.$$" "$kept"; fi
        rm -f "$kept.$$"
        return 0
    fi
    [ "$prefix.server.log" -nt "$scratch/looked" ] || [ "$err" -nt "$scratch/looked" ] || return 1
    touch "$scratch/looked"
    grep -q "wineserver crashed" "$err" 2>/dev/null && return 0
    # grep reads to the end: with -q it could leave tail writing into a closed pipe, and
    # under pipefail a match would read as none.
    tail -c "+$((log_at + 1))" "$prefix.server.log" 2>/dev/null | grep "wineserver crashed" >/dev/null
}

crash_again=0
for attempt in 1 2 3; do
    rm -f "$scratch/pid" "$scratch/rc" "$scratch/winpid"
    : >"$err"
    log_at=$(stat -c %s "$prefix.server.log" 2>/dev/null || echo 0)
    touch "$scratch/looked" "$scratch/began"
    sdir=$(server_dir || true)
    crashed=0
    set +e
    {
        TF_WINE_PID_FILE="Z:${scratch//\//\\}\\winpid" wine "$@" 2>"$err" &
        echo $! >"$scratch/pid"
        wait $!
        echo $? >"$scratch/rc"
    } | tee "$out" | sed -u 's/\r//g' &
    run=$!
    # Looked at five times a second: "wait -n" on the run and a timer misses a run that
    # ended before the wait began, and then waits for the timer.
    started=$SECONDS
    while kill -0 "$run" 2>/dev/null && { [ "$limit" -eq 0 ] || [ $((SECONDS - started)) -lt "$limit" ]; }; do
        if server_crashed; then
            crashed=1
            again=" and started again"
            [ "$crash_again" -eq 0 ] || again=", for the second time"
            echo "wine-run.sh: the prefix's wineserver crashed while $* ran (cores kept in $prefix.cores);" \
                "it is stopped$again. The server wrote:" >&2
            tail -c "+$((log_at + 1))" "$prefix.server.log" >&2 2>/dev/null || true
            [ -f "$scratch/pid" ] && kill -KILL "$(cat "$scratch/pid")" 2>/dev/null
            break
        fi
        sleep 0.2
    done
    if [ "$limit" -gt 0 ] && [ "$crashed" -eq 0 ]; then
        if kill -0 "$run" 2>/dev/null; then
            # Shown, then left to the test's own time limit, where it fails.
            echo "wine-run.sh: $* still running after $limit s" >&2
            note over-limit "$@"
            show_stacks
            cat "$err" >&2
        fi
    fi
    wait "$run"
    rc=$(cat "$scratch/rc" 2>/dev/null || echo 125)
    set -e
    if [ "$crashed" -eq 1 ] && [ "$crash_again" -eq 0 ]; then
        crash_again=1
        note again-crash "$@"
        start_server
        continue
    fi
    [ "$crashed" -eq 0 ] || break
    if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -eq 3 ]; then
        break
    fi
    echo "wine-run.sh: $1 ended at once with exit code $rc and no output; starting it again" >&2
    # The summary gives the exit code and the time it ran: the run has no output to show.
    note again-empty "exit code $rc after $((SECONDS - started)) s:" "$@"
done
cat "$err" >&2
exit "$rc"
