#!/usr/bin/env bash
# Compiler launcher of scripts/windows-deps.sh: runs the compiler once one of TF_DEPS_SLOTS
# slots (lock files in TF_DEPS_SLOT_DIR) is free, so the libraries building in parallel run
# no more compilers at once than the script's JOBS. A free slot is taken at once; when none
# is free the call sleeps in the kernel on one slot picked at random, instead of polling
# (with dozens of compilers waiting, polling took more of the machine than the compilers).
n=${TF_DEPS_SLOTS:-1}
for ((i = 0; i < n; i++)); do
    exec 9>>"$TF_DEPS_SLOT_DIR/slot$i"
    if flock -n 9; then
        exec "$@"
    fi
    exec 9>&-
done
exec 9>>"$TF_DEPS_SLOT_DIR/slot$((RANDOM % n))"
flock 9
exec "$@"
