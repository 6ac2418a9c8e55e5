#!/usr/bin/env bash
# Builds the Debian package with cpack into a folder of its own and checks it:
# the three programs, the README, the licence and copyright file, the desktop entry (desktop-file-validate
# where installed) and the icon in every size; the control fields, with the
# dependencies dpkg-shlibdeps found in the linked libraries; and, from the
# unpacked package with no display, every program's --version.
#   PackageTest.sh CPACK BUILD_DIR VERSION
set -uo pipefail
cpack=$1 build_dir=$2 version=$3

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (Debian package dpkg-dev; scripts/setup.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d "$build_dir/package-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB did not build the package"
  exit 1
fi
debs=("$work"/out/ostrel_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  ls -l "$work/out"
  echo "FAIL: expected one ostrel_*.deb, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "ostrel_${version}_${arch}.deb" ] \
  || fail "package file is $(basename "$deb"), expected ostrel_${version}_${arch}.deb"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ostrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
depends=$(field Depends)
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libmodbus5 \
  libqcustomplot2.1-qt6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done

# Contents.
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
expected=(
  ./usr/bin/ostrel ./usr/bin/ostrel-cli ./usr/bin/ostrel-ecu-sim
  ./usr/share/doc/ostrel/README.md
  ./usr/share/doc/ostrel/LICENSE ./usr/share/doc/ostrel/copyright
  ./usr/share/applications/ostrel.desktop
  ./usr/share/icons/hicolor/scalable/apps/ostrel.svg
)
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/ostrel.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$listing" || fail "package lacks $path"
done

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x could not unpack the package"
root=$work/root

# The icons are what their folder says: a PNG of that size, an SVG.
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/ostrel.png
  [ -f "$png" ] || continue
  # PNG signature, then the IHDR chunk: width and height, 4 bytes each, big-endian.
  header=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
  want=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x' "$size" "$size")
  [ "$header" = "$want" ] || fail "${size}x${size}/apps/ostrel.png is not a ${size}x${size} PNG"
done
grep -q "<svg" "$root/usr/share/icons/hicolor/scalable/apps/ostrel.svg" 2>/dev/null \
  || fail "scalable/apps/ostrel.svg is not an SVG"

# The licence: GPL-3.0-or-later, in Debian's machine-readable copyright format.
copyright=$root/usr/share/doc/ostrel/copyright
if [ -f "$copyright" ]; then
  head -n1 "$copyright" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    || fail "copyright is not in the machine-readable format"
  grep -qx "License: GPL-3.0+" "$copyright" || fail "copyright does not name GPL-3.0+"
  grep -q "either version 3 of the License, or" "$copyright" || fail "copyright lacks the or-later grant"
fi
grep -q "GNU GENERAL PUBLIC LICENSE" "$root/usr/share/doc/ostrel/LICENSE" 2>/dev/null \
  || fail "LICENSE is not the GPL text"

# The desktop entry starts the installed program and names the installed icon.
desktop=$root/usr/share/applications/ostrel.desktop
if [ -f "$desktop" ]; then
  grep -qx "Exec=ostrel" "$desktop" || fail "ostrel.desktop does not run ostrel"
  grep -qx "Icon=ostrel" "$desktop" || fail "ostrel.desktop does not name the icon ostrel"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects ostrel.desktop"
  else
    echo "note: desktop-file-validate is not installed (desktop-file-utils); entry not validated"
  fi
fi

# Every program from the unpacked package answers --version with the package's
# version, without a display (the main program too).
for program in ostrel ostrel-cli ostrel-ecu-sim; do
  exe=$root/usr/bin/$program
  [ -x "$exe" ] || continue
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --version 2>&1)
  rc=$?
  first=$(head -n1 <<<"$out")
  [ $rc -eq 0 ] || fail "$program --version exits $rc: $out"
  case "$first" in
    "Ostrel $version"|"Ostrel $version "*|"$program $version"|"$program $version "*) ;;
    *) fail "$program --version says '$first'; the package's version is $version" ;;
  esac
done

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed; cpack's output:"
  cat "$work/cpack.log"
  exit 1
fi
echo "ok: $(basename "$deb") ($(field Installed-Size) KiB installed), Depends: $depends"
