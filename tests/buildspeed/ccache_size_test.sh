#!/usr/bin/env bash
# scripts/ccache-size against fresh caches: a cache whose size nobody chose gets the size asked for, kept in its
# own ccache.conf; a size chosen in the environment or in the cache's ccache.conf stays as it was.
# Usage: ccache_size_test.sh SCRIPT
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset CCACHE_MAXSIZE CCACHE_CONFIGPATH
failures=0

# expect NAME DIR WANT: the max_size line ccache prints for the cache in DIR (with where it comes from) is WANT.
expect() {
  local got
  got="$(CCACHE_DIR="$2" ccache --show-config | grep ' max_size = ')"
  if [ "$got" != "$3" ]; then
    echo "FAIL $1: max_size is '$got', expected '$3'"
    failures=$((failures + 1))
  else
    echo "ok   $1: $got"
  fi
}

# Nobody chose a size: the cache gets the one asked for, in its own ccache.conf (also for a later build by hand).
CCACHE_DIR="$work/fresh" bash "$script" 31G
expect "fresh cache" "$work/fresh" "($work/fresh/ccache.conf) max_size = 31.0G"

# A size in the environment: the cache's ccache.conf is left alone.
CCACHE_DIR="$work/env" CCACHE_MAXSIZE=7G bash "$script" 31G
expect "size in the environment" "$work/env" "(default) max_size = 5.0G"

# A size in the cache's ccache.conf: kept.
mkdir -p "$work/conf"
echo "max_size = 7G" > "$work/conf/ccache.conf"
CCACHE_DIR="$work/conf" bash "$script" 31G
expect "size in ccache.conf" "$work/conf" "($work/conf/ccache.conf) max_size = 7.0G"

# Run a second time on the fresh cache: the size it was given is now its own choice and stays.
CCACHE_DIR="$work/fresh" bash "$script" 40G
expect "second run" "$work/fresh" "($work/fresh/ccache.conf) max_size = 31.0G"

[ "$failures" -eq 0 ]
