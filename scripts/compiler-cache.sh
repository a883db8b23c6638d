#!/usr/bin/env bash
# Compiler launcher of both builds: runs the compiler through ccache (installed by
# scripts/setup.sh) with a cache outside the clone that every clone of this machine shares.
# Paths under the clone are hashed relative to it, so one clone's objects serve another's;
# without ccache the compiler runs as it is.
if ccache=$(command -v ccache); then
    dir=${TF_CCACHE_DIR:-/var/cache/tarnwickfiler-ccache}
    if ! mkdir -p "$dir" 2>/dev/null || [ ! -w "$dir" ]; then
        dir="${XDG_CACHE_HOME:-$HOME/.cache}/tarnwickfiler-ccache"
        mkdir -p "$dir"
    fi
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    export CCACHE_DIR="$dir" CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-25G}"
    exec "$ccache" "$@"
fi
exec "$@"
