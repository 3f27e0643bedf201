#!/usr/bin/env bash
# Checks what the Windows build ships: both executables (icon, manifest, version record, no
# DLL of their own), the portable zip, and the installer: its pages name the product, it
# installs silently under Wine with its Start-menu shortcut and its Add/Remove Programs entry,
# and its uninstaller leaves no file, shortcut or registry key behind.
# Usage: packaging/windows/check.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
# Wine maps file names through the locale's character set: a name outside ASCII needs UTF-8.
export LC_ALL=C.UTF-8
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
for file in text2durvanik.exe text2durvanik-cli.exe LICENSE.txt README.md THIRD-PARTY-NOTICES.txt; do
    ls "$scratch"/zip/*/"$file" >/dev/null || fail "the zip lacks $file"
done
# The run-time linked into both programs is named with its licences.
for holder in 'mingw-w64-libraries/winpthreads' 'the mingw-w64 project'; do
    grep -q "$holder" "$scratch"/zip/*/THIRD-PARTY-NOTICES.txt || fail "the notices lack $holder"
done
expected=$(printf '{\n0<.\n\n1<,2<.3<,4<,5<,6<,7<,8<.9<.\n7<78<89<.\n}\n_')
got=$(printf 'AB' | wine "$scratch"/zip/*/text2durvanik-cli.exe; printf _)
[ "$got" = "$expected" ] || fail "the zip's filter gives the wrong output"
echo "zip: both programs, licence, notices and README; its filter converts"

script=$(find "$build/_CPack_Packages" -name project.nsi | head -n 1)
grep -q '^ *!define MUI_WELCOMEPAGE_TEXT "This puts Text to DuRvAnIk 1.0 on your computer' "$script" ||
    fail "the welcome page does not speak of the product"
grep -q '^ *BrandingText "Text to DuRvAnIk 1.0"' "$script" || fail "the bottom line does not name the product"
echo "installer pages: the product's welcome text and bottom line"

# What the prefix holds before: after the uninstall it must hold the same.
wineboot -i >/dev/null 2>&1 || true
snapshot() {
    wineserver -w
    find "$WINEPREFIX/drive_c" -path "$WINEPREFIX/drive_c/users/*/Temp" -prune -o -print | sort
    wine reg export 'HKLM\Software' "$scratch/reg" /y >/dev/null 2>&1
    iconv -f utf-16 -t utf-8 "$scratch/reg" | grep '^\[' | grep -v NetworkCards || true
    wine reg export 'HKCU\Software' "$scratch/reg" /y >/dev/null 2>&1
    iconv -f utf-16 -t utf-8 "$scratch/reg" | grep '^\[' || true
}
snapshot >"$scratch/before"
wine "$installer" /S
folder="$WINEPREFIX/drive_c/Program Files/Text to DuRvAnIk"
for file in text2durvanik.exe text2durvanik-cli.exe LICENSE.txt THIRD-PARTY-NOTICES.txt Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "the installer did not install $file"
done
shortcut=$(find "$WINEPREFIX/drive_c" -name 'Text to DuRvAnIk.lnk' | head -n 1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut \"Text to DuRvAnIk\""
echo "installed into Program Files, with the shortcut ${shortcut#"$WINEPREFIX/drive_c/"}"

entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Text to DuRvAnIk'
wine reg query "$entry" | tr -d '\r' >"$scratch/entry"
for value in 'DisplayName +REG_SZ +Text to DuRvAnIk$' 'DisplayVersion +REG_SZ +1\.0\.1\.5$' \
    'Publisher +REG_SZ +The Text to DuRvAnIk developers$' \
    'DisplayIcon +REG_SZ +C:\\Program Files\\Text to DuRvAnIk\\text2durvanik\.exe$' \
    'EstimatedSize +REG_DWORD +0x[0-9a-f]*[1-9a-f][0-9a-f]*$'; do
    grep -Eq "^ +$value" "$scratch/entry" || fail "Add/Remove Programs lacks $value"
done
echo "Add/Remove Programs: name, version, publisher, icon and size"

# The installed filter opens a file whose name is outside the ANSI code page.
printf 'AB' >"$scratch/in ж.txt"
got=$(cd "$scratch" && wine "$folder/text2durvanik-cli.exe" 'in ж.txt'; printf _)
[ "$got" = "$expected" ] || fail "the installed filter does not convert 'in ж.txt'"
echo "the installed filter converts 'in ж.txt'"

# The uninstaller runs from a copy of itself and returns at once: wait for it to finish.
wine "$folder/Uninstall.exe" /S
deadline=$((SECONDS + 120))
while [ -e "$folder/text2durvanik.exe" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.2
done
wineserver -w
[ ! -e "$folder/text2durvanik.exe" ] || fail "the uninstaller left the program behind"
[ ! -e "$shortcut" ] || fail "the uninstaller left the shortcut behind"
# NSIS runs the uninstaller from a copy in the Temp folder, which the system removes; the
# snapshot leaves Temp out for that reason.
snapshot >"$scratch/after"
diff "$scratch/before" "$scratch/after" || fail "the uninstaller left the above behind"
echo "uninstalled: no file, shortcut or registry key left"
echo "Windows packaging checks passed"
