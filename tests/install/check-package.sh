#!/usr/bin/env bash
# Makes the .deb from an existing build folder (nothing is rebuilt), unpacks it into a temporary
# root and runs the programs from there, as an installation would: quelto-pack --version, and
# quelto offscreen until its start page is loaded. Nothing may be written into the unpacked
# installation, nor into the folder the program is started in; the program's data goes to the
# user's data folder.
#   check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

for tool in dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool not installed (scripts/setup installs dpkg-dev)"
    exit 77
  fi
done

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# The package, made in a folder of its own so that the build folder only gets read.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack could not make the package"
fi
deb=$(echo "$work"/out/quelto_"$version"_*.deb)
[ -f "$deb" ] || fail "no quelto_${version}_*.deb in $(ls "$work/out")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: $(basename "$deb"), Depends: $depends"
for library in libqt5webkit5 libbotan-2 libc6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for path in usr/bin/quelto usr/bin/quelto-pack usr/lib/quelto/quelto usr/lib/quelto/quelto-pack \
    usr/lib/quelto/quelto.installed usr/lib/quelto/html/index.html usr/lib/quelto/config/README.txt \
    usr/lib/quelto/plugins/bin/libpacker.so usr/lib/quelto/plugins/bin/libfetcher.so \
    usr/lib/quelto/plugins/bin/libuploader.so usr/share/applications/example.quelto.Quelto.desktop \
    usr/share/metainfo/example.quelto.Quelto.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/example.quelto.Quelto.svg \
    usr/share/man/man1/quelto.1.gz usr/share/man/man1/quelto-pack.1.gz usr/share/doc/quelto/copyright; do
  [ -e "$root/$path" ] || fail "the package lacks $path"
done

snapshot() { (cd "$root" && find . -printf '%p %y %s %T@ %m %l\n' | LC_ALL=C sort); }
before=$(snapshot)

# A user of our own: the data folder must land in this home, the starting folder stay empty.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config \
  XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime TEMP=$work/tmp TMPDIR=$work/tmp
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TEMP" "$work/start"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$work/start"

answer=$("$root/usr/bin/quelto-pack" --version)
[ "$answer" = "quelto-pack $version" ] || fail "quelto-pack --version said \"$answer\""
"$root/usr/bin/quelto-pack" --help | grep -q "Exit status" || fail "quelto-pack --help lacks the exit statuses"
answer=$("$root/usr/bin/quelto" --version)
[ "$answer" = "quelto $version" ] || fail "quelto --version said \"$answer\""
"$root/usr/bin/quelto" --help | grep -q "Exit status" || fail "quelto --help lacks the exit statuses"
status=0
QT_QPA_PLATFORM=offscreen "$root/usr/bin/quelto" --no-such-option 2>/dev/null || status=$?
[ $status -eq 2 ] || fail "quelto with an unknown option ended with $status, not 2"

export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="quelto.window.info=true"
"$root/usr/bin/quelto" >"$work/quelto.log" 2>&1 &
pid=$!
loaded=""
for _ in $(seq 1 600); do
  if grep -q "AppWindow::onLoadFinished true .*/usr/lib/quelto/html/index.html" "$work/quelto.log"; then
    loaded=yes
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$loaded" ]; then
  tail -n 40 "$work/quelto.log"
  fail "the installed program did not load its start page"
fi
# The application store is opened shortly after the start page: it must appear in the data folder.
data=$XDG_DATA_HOME/quelto
for _ in $(seq 1 100); do
  compgen -G "$data/*.qlt" >/dev/null && break
  sleep 0.1
done
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
compgen -G "$data/*.qlt" >/dev/null || fail "no application store in the data folder $data"

after=$(snapshot)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") || true
  fail "the program wrote into its installation folder"
fi
[ -z "$(ls -A "$work/start")" ] || fail "the program wrote into the folder it was started in: $(ls -A "$work/start")"
echo "package: installed layout complete; the program loaded its start page and kept its data in $data"
