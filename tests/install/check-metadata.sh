#!/usr/bin/env bash
# The menu entry and the AppStream metadata pass Debian's validators; the manual pages format
# without warnings.
#   check-metadata.sh PACKAGING_DIR
set -euo pipefail
dir=$1
missing=()
for tool in desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: ${missing[*]} not installed (scripts/setup installs desktop-file-utils, appstream and man-db)"
  exit 77
fi
status=0
for desktop in "$dir"/*.desktop; do
  desktop-file-validate "$desktop" || status=1
done
for metainfo in "$dir"/*.metainfo.xml; do
  appstreamcli validate --no-net "$metainfo" || status=1
done
for page in "$dir"/man/*.[1-9]; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || echo "man failed")
  if [ -n "$warnings" ]; then
    echo "$page: $warnings"
    status=1
  fi
done
[ $status -eq 0 ] && echo "metadata: the menu entry, the AppStream metadata and the manual pages are valid"
exit $status
