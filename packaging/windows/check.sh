#!/usr/bin/env bash
# Checks what the Windows build ships: both executables (icon, manifest, version record, no
# DLL of their own), the portable zip, and the installer, which must install silently under
# Wine with its Start-menu shortcut and uninstall again. Usage: packaging/windows/check.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT

fail() {
    echo "$*"
    exit 1
}

echo "--- executables"
for name in text2durvanik text2durvanik-cli; do
    packaging/windows/check_exe.py "$build/bin/$name.exe" "$name"
done

echo "--- zip and installer"
(cd "$build" && cpack >/dev/null)
zip=$(ls "$build"/text2durvanik-*-windows-x64.zip)
installer=$(ls "$build"/text2durvanik-*-windows-x64.exe)
unzip -q "$zip" -d "$scratch/zip"
for file in text2durvanik.exe text2durvanik-cli.exe LICENSE.txt README.md; do
    ls "$scratch"/zip/*/"$file" >/dev/null || fail "the zip lacks $file"
done
expected=$(printf '{\n0<.\n\n1<,2<.3<,4<,5<,6<,7<,8<.9<.\n7<78<89<.\n}\n_')
got=$(printf 'AB' | wine "$scratch"/zip/*/text2durvanik-cli.exe; printf _)
[ "$got" = "$expected" ] || fail "the zip's filter gives the wrong output"
echo "zip: both programs, licence and README; its filter converts"

wineboot -i >/dev/null 2>&1 || true
wine "$installer" /S
folder="$WINEPREFIX/drive_c/Program Files/Text to DuRvAnIk"
for file in text2durvanik.exe text2durvanik-cli.exe LICENSE.txt Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "the installer did not install $file"
done
shortcut=$(find "$WINEPREFIX/drive_c" -name 'Text to DuRvAnIk.lnk' | head -n 1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut \"Text to DuRvAnIk\""
echo "installed into Program Files, with the shortcut ${shortcut#"$WINEPREFIX/drive_c/"}"

# The uninstaller runs from a copy of itself and returns at once: wait for it to finish.
wine "$folder/Uninstall.exe" /S
for _ in $(seq 100); do
    [ -e "$folder/text2durvanik.exe" ] || break
    sleep 0.2
done
wineserver -w
[ ! -e "$folder/text2durvanik.exe" ] || fail "the uninstaller left the program behind"
[ ! -e "$shortcut" ] || fail "the uninstaller left the shortcut behind"
echo "uninstalled: program and shortcut gone"
echo "Windows packaging checks passed"
