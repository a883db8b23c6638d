#!/usr/bin/env bash
# Compiler launcher of scripts/windows-deps.sh: runs the compiler once one of TF_DEPS_SLOTS
# slots (lock files in TF_DEPS_SLOT_DIR) is free, so the libraries building in parallel run
# no more compilers at once than the script's JOBS.
n=${TF_DEPS_SLOTS:-1}
while :; do
    for ((i = 0; i < n; i++)); do
        exec {fd}>>"$TF_DEPS_SLOT_DIR/slot$i"
        if flock -n "$fd"; then
            "$@"
            exit $?
        fi
        exec {fd}>&-
    done
    sleep 0.$((RANDOM % 3 + 1))
done
