#!/usr/bin/env bash
# Checks what the program ships besides its code, on a finished build: the icon, the Windows
# version record, the installed desktop entry and metainfo, and the Debian package, which must
# install and start. Usage: packaging/check.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

scripts/install-deps python3 binutils-mingw-w64-x86-64 desktop-file-utils appstream dpkg-dev \
    lintian man-db groff-base devscripts

echo "--- icon"
python3 packaging/check_icon.py packaging/text2durvanik.ico

echo "--- version record"
x86_64-w64-mingw32-windres --preprocessor=cpp "$build/packaging/text2durvanik.rc" \
    -O res -o "$scratch/record.res"
x86_64-w64-mingw32-windres -i "$scratch/record.res" -o "$scratch/record.rc"
# The decompiled record, blanks squeezed, must hold each of these lines.
tr -s ' \t' ' ' <"$scratch/record.rc" | sed 's/^ //' >"$scratch/record.txt"
while IFS= read -r expected; do
    grep -qxF -- "$expected" "$scratch/record.txt" || {
        echo "version record lacks: $expected"
        exit 1
    }
done <<'LINES'
"MAINICON" 14 /* RT_GROUP_ICON */ MOVEABLE DISCARDABLE
"\040\040\020\000", 1, 4, 0x2e8L, 1 /* Element no 1. */
FILEVERSION 1, 0, 1, 5
PRODUCTVERSION 1, 0, 1, 5
FILEFLAGSMASK 0x3f
FILEOS 0x4
FILETYPE 0x1
BLOCK "040704E4"
VALUE "FileDescription", "Converts Plain Text to DuRvAnIk Sourcecode"
VALUE "FileVersion", "1.0.1.5"
VALUE "ProductName", "Text to DuRvAnIk"
VALUE "ProductVersion", "1.0"
VALUE "Comments", ""
VALUE "Translation", 0x407, 1252
LANGUAGE 7, 1
LINES
for key in CompanyName LegalCopyright LegalTrademarks InternalName OriginalFilename; do
    grep -q "^VALUE \"$key\", \"..*\"$" "$scratch/record.txt" || {
        echo "version record lacks a value for $key"
        exit 1
    }
done
grep -q '^FILEFLAGS ' "$scratch/record.txt" && { echo "version record sets flags"; exit 1; }
echo "version record: numbers and entries as expected"

echo "--- installed files"
DESTDIR="$scratch/install" cmake --install "$build" --prefix /usr >/dev/null
desktop-file-validate "$scratch"/install/usr/share/applications/*.desktop
appstreamcli validate --no-net --explain "$scratch"/install/usr/share/metainfo/*.metainfo.xml
# The icon set: a scalable picture and every size up to 256 pixels, each PNG as large as its
# folder says.
icons=$scratch/install/usr/share/icons/hicolor
python3 -c 'import sys, xml.etree.ElementTree as t; t.parse(sys.argv[1])' "$icons"/scalable/apps/*.svg
for size in 16 24 32 48 64 128 256; do
    python3 -c 'import struct, sys; print(*struct.unpack(">II", open(sys.argv[1], "rb").read()[16:24]))' \
        "$icons/${size}x$size"/apps/*.png | grep -qx "$size $size" || { echo "no $size px icon"; exit 1; }
done
for page in text2durvanik text2durvanik-cli; do
    # man -l shows troff's complaints on standard error; a page must render without any.
    man -l "$scratch/install/usr/share/man/man1/$page.1.gz" 2>"$scratch/man.err" >/dev/null
    if [ -s "$scratch/man.err" ]; then
        cat "$scratch/man.err"
        exit 1
    fi
done
grep -q 'Expat' "$scratch/install/usr/share/doc/text2durvanik/copyright"

echo "--- a plain configure needs no test or benchmark library"
cmake -S . -B "$scratch/plain" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$scratch/plain.log"
grep -q 'DURVANIK_BUILD_TESTS is OFF' "$scratch/plain.log"

echo "--- Debian package"
# Built under the strictest umask: the package's modes must not follow the builder's.
(cd "$build" && umask 077 && cpack -G DEB >/dev/null)
deb=$(ls "$build"/text2durvanik_*.deb)
dpkg-deb -f "$deb" Package Version Depends Recommends
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || { echo "no Qt run-time dependency"; exit 1; }
dpkg-deb -f "$deb" Recommends | grep -qw qt6-wayland || { echo "qt6-wayland not recommended"; exit 1; }
dpkg-deb -c "$deb" >"$scratch/contents.txt"
for icon in scalable/apps/.*\.svg 256x256/apps/.*\.png; do
    grep -q "/hicolor/$icon\$" "$scratch/contents.txt" || { echo "the package has no $icon"; exit 1; }
done
apt-get install --simulate "$deb" >/dev/null
# Debian's own check: no error, no warning and no hardening tag at any level.
lintian --allow-root -I --pedantic "$deb" | tee "$scratch/lintian.txt"
if grep -E '^[EW]: |hardening' "$scratch/lintian.txt"; then
    echo "lintian reports the above"
    exit 1
fi
# Installed by dpkg into a root of its own, where /usr/share/doc is there already: every
# directory it makes is one another user can read.
dpkg_root=$scratch/dpkg-root
mkdir -p "$dpkg_root"/var/lib/dpkg/info "$dpkg_root"/var/lib/dpkg/updates "$dpkg_root"/usr/share/doc
touch "$dpkg_root"/var/lib/dpkg/status
dpkg --root="$dpkg_root" --log=/dev/null --force-not-root --force-depends \
    --force-script-chrootless -i "$deb" >/dev/null
if find "$dpkg_root/usr" -type d ! -perm 0755 | grep .; then
    echo "dpkg made the directories above with another mode than 0755"
    exit 1
fi
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/text2durvanik-cli" --version

echo "--- hardening"
for program in "$scratch"/root/usr/bin/*; do
    # A run path would load a library put beside the program.
    if readelf -d "$program" | grep -E 'RPATH|RUNPATH'; then
        echo "$program has a run path"
        exit 1
    fi
done
# No executable linked on Debian 12 has control-flow protection: glibc's start files (Scrt1.o,
# crti.o, crtn.o) lack the CET marks, and the linker keeps them only where every object has
# them. The window calls no copy whose destination's size the compiler knows, so no call of
# it can be a checked one, and hardening-check finds "only unprotected functions".
hardening-check --nocfprotection "$scratch/root/usr/bin/text2durvanik-cli"
hardening-check --nocfprotection --nofortify "$scratch/root/usr/bin/text2durvanik"
# The libraries the programs are made of are built hardened too: their code that keeps arrays
# on the stack checks it.
for object in "$build"/conversion/CMakeFiles/durvanik_conversion.dir/src/Conversion.cpp.o \
    "$build"/ui/common/CMakeFiles/durvanik_view_core.dir/src/SourceView.cpp.o; do
    nm "$object" | grep -q __stack_chk_fail || { echo "$object is not stack-protected"; exit 1; }
done
tests/window_smoke.sh "$scratch/root/usr/bin/text2durvanik" "$scratch/root/usr/bin/text2durvanik-cli"
echo "packaging checks passed"
