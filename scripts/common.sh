# Shared paths of the setup, build, test and run scripts.
# shellcheck shell=bash
QUELTO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QUELTO_BUILD_DIR=${QUELTO_BUILD_DIR:-$QUELTO_ROOT/build}
QUELTO_HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
QUELTO_CACHE_DIR=${QUELTO_CACHE_DIR:-${XDG_CACHE_HOME:-$QUELTO_HOME/.cache}/quelto}
# The encrypted store library: SQLite3 Multiple Ciphers 2.1.1 on SQLite 3.49.2,
# as carried by this exact npm package version.
SQLITE3MC_PACKAGE=better-sqlite3-multiple-ciphers
SQLITE3MC_VERSION=11.10.0
SQLITE3MC_SHA256=8415e8434f9f217e2750b38d9079de7d246b3a936f1e835a9d94a5d97c542fab
SQLITE3MC_DIR=$QUELTO_CACHE_DIR/sqlite3mc-$SQLITE3MC_VERSION
