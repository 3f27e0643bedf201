#!/usr/bin/env bash
# Builds every artefact twice, from two clones of the last commit at different paths, under
# different umasks and time zones, with the second clone's files dated years before, and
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
        echo "  $preset" >&3 # said as it goes: a build takes a minute or more
        cmake --preset "$preset" "${options[@]}" >/dev/null
        cmake --build --preset "$preset" >/dev/null
    done
    echo "  packages" >&3
    (cd build && cpack -G DEB >/dev/null)
    (cd build-windows && cpack >/dev/null)
    (cd build-web && cpack -G ZIP >/dev/null)
}

# One after the other, so that the builds' own times differ by a minute or more. Each says its
# steps on the terminal (descriptor 3); what the tools print goes to its log.
exec 3>&1
echo "building in $scratch/a (umask 022, UTC)"
(build "$scratch/a" 022 UTC) >"$scratch/a.log" 2>&1 || { cat "$scratch/a.log"; exit 1; }
echo "building in $scratch/second-clone (umask 077, UTC+14, files dated 2001)"
(build "$scratch/second-clone" 077 Pacific/Kiritimati "2001-02-03 04:05:06") \
    >"$scratch/b.log" 2>&1 || { cat "$scratch/b.log"; exit 1; }

status=0
for artefact in build/text2durvanik_*_amd64.deb build-windows/text2durvanik-*-windows-x64.zip \
    build-windows/text2durvanik-*-windows-x64.exe build-web/web/index.html \
    build-web/text2durvanik-*-web.zip; do
    a=$(echo "$scratch"/a/$artefact)
    b=$(echo "$scratch"/second-clone/$artefact)
    name=${a#"$scratch"/a/}
    if cmp -s "$a" "$b"; then
        echo "the same: $name ($(sha256sum <"$a" | cut -c1-16))"
    else
        echo "DIFFERENT: $name"
        cmp "$a" "$b" | head -n 3 || true
        status=1
    fi
done
exit $status
