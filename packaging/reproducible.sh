#!/usr/bin/env bash
# Builds every artefact twice, from two clones of the last commit at different paths, under
# different umasks and time zones, with the second clone's files dated years later, and
# compares them byte for byte: the Debian package, the Windows zip and installer, the page and
# its zip. SOURCE_DATE_EPOCH is left unset, as a builder who has never heard of it leaves it.
# Usage: packaging/reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps web g++-mingw-w64-x86-64-posix nsis zip
export NODE_PATH=/usr/share/nodejs
unset SOURCE_DATE_EPOCH
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# build CLONE UMASK ZONE [DATE]: clones, dates every file DATE where given, builds everything.
build() {
    local clone=$1
    umask "$2"
    export TZ=$3
    git clone -q "$PWD" "$clone"
    [ -z "${4:-}" ] || find "$clone" -exec touch -h -d "$4" {} +
    cd "$clone"
    local options=(-DDURVANIK_BUILD_TESTS=OFF -DDURVANIK_BUILD_BENCH=OFF)
    for preset in release windows web; do
        cmake --preset "$preset" "${options[@]}" >/dev/null
        cmake --build --preset "$preset" >/dev/null
    done
    (cd build && cpack -G DEB >/dev/null)
    (cd build-windows && cpack >/dev/null)
    (cd build-web && cpack -G ZIP >/dev/null)
}

echo "building twice: $scratch/a (umask 022, UTC), $scratch/second-clone (umask 077, UTC+14)"
(build "$scratch/a" 022 UTC) >"$scratch/a.log" 2>&1 &
first=$!
(build "$scratch/second-clone" 077 Pacific/Kiritimati "2031-07-04 12:34:56") \
    >"$scratch/b.log" 2>&1 &
second=$!
wait "$first" || { cat "$scratch/a.log"; exit 1; }
wait "$second" || { cat "$scratch/b.log"; exit 1; }

status=0
for artefact in build/text2durvanik_*_amd64.deb build-windows/text2durvanik-*-windows-x64.zip \
    build-windows/text2durvanik-*-windows-x64.exe build-web/web/index.html \
    build-web/text2durvanik-*-web.zip; do
    a=$(echo "$scratch"/a/$artefact)
    b=$(echo "$scratch"/second-clone/$artefact)
    if cmp -s "$a" "$b"; then
        echo "the same: $artefact ($(sha256sum <"$a" | cut -c1-16))"
    else
        echo "DIFFERENT: $artefact"
        cmp "$a" "$b" | head -n 3 || true
        status=1
    fi
done
exit $status
