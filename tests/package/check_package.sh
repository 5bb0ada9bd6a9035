#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian package that scripts/package builds: its file list, its declared
# dependencies, every program running --version from an unpacked copy, the README, copyright and
# licence it carries, lintian, and (as root, where apt can) an install and a clean removal.
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(scripts/package | tail -n 1)
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "vx731k-panel_${version}_${arch}.deb" ] || fail "named $(basename "$deb")"
project_version=$(sed -n 's/^project(vx731k-panel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Built on Debian N, the package's version says so (+debN): its dependencies are that release's.
release=$(. /etc/os-release && [ "$ID" = debian ] && [ -n "${VERSION_ID:-}" ] && echo "+deb$VERSION_ID" || true)
[ "$version" = "$project_version$release" ] ||
    fail "package version $version, project $project_version, built on ${release:-no Debian}"

expected="./usr/bin/vx731k-panel
./usr/bin/vx731k-send
./usr/bin/vx731k-sim
./usr/share/applications/vx731k-panel.desktop
./usr/share/doc/vx731k-panel/README.md
./usr/share/doc/vx731k-panel/changelog.gz
./usr/share/doc/vx731k-panel/copyright
./usr/share/icons/hicolor/16x16/apps/vx731k-panel.png
./usr/share/icons/hicolor/32x32/apps/vx731k-panel.png
./usr/share/icons/hicolor/48x48/apps/vx731k-panel.png
./usr/share/icons/hicolor/64x64/apps/vx731k-panel.png
./usr/share/man/man1/vx731k-panel.1.gz
./usr/share/man/man1/vx731k-send.1.gz
./usr/share/man/man1/vx731k-sim.1.gz
./usr/share/metainfo/org.vx731k.panel.metainfo.xml"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected" ] || fail "files differ:
$(diff <(echo "$expected") <(echo "$files") || true)"

depends=$(dpkg-deb -f "$deb" Depends)
# Debian 13 names most of Qt's libraries with t64 (libqt6core6t64).
for needed in fonts-liberation libqt6core6 libqt6serialport6 libqt6widgets6 libqt6network6 libc6; do
    echo "$depends" | grep -qE "(^|[ ,|])$needed(t64)?( |,|$)" || fail "Depends lacks $needed: $depends"
done
# Each dependency is a package of the release it was built on, as installed here.
for name in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//' | tr -d ' '); do
    dpkg-query -W "$name" >/dev/null 2>&1 || fail "Depends names $name, which this system does not have"
done
# The sender needs no window system, but shares the package; nothing of Qt is bundled.
dpkg-deb -c "$deb" | grep -q '\.so' && fail "the package bundles a shared library"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for program in vx731k-panel vx731k-send vx731k-sim; do
    got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$unpacked/usr/bin/$program" --version)
    [ "$got" = "$program $project_version" ] || fail "$program --version printed '$got'"
done
zcat "$unpacked/usr/share/man/man1/vx731k-send.1.gz" | grep -q "^.TH VX731K-SEND 1 .*$project_version" ||
    fail "the man page carries no version"

# The README speaks of the installed programs, not of building from source.
doc=$unpacked/usr/share/doc/vx731k-panel
[ "$(head -n 1 "$doc/README.md")" = "# VX-731K Control Panel" ] || fail "the README has another title"
[ "$(grep -m 1 '^## ' "$doc/README.md")" = "## Quick start" ] || fail "the README does not start with Quick start"
for program in vx731k-panel vx731k-send vx731k-sim; do
    grep -q "/usr/bin/$program" "$doc/README.md" || fail "the README does not name /usr/bin/$program"
done
source_words=$(grep -nE '(^|[^[:alnum:]_.-])(scripts|build(-[a-z]+)?)/|installed README -->' \
    "$doc/README.md" || true)
[ -z "$source_words" ] || fail "the README speaks of the source tree:
$source_words"

# MIT, in Debian's machine-readable copyright format, with the licence text of LICENSE.
copyright=$doc/copyright
[ "$(head -n 1 "$copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright file is not in the copyright format 1.0"
grep -qx 'Files: \*' "$copyright" || fail "the copyright file has no Files: * paragraph"
[ "$(sed -n 's/^Copyright: //p' "$copyright")" = "$(sed -n 's/^Copyright (c) //p' LICENSE)" ] ||
    fail "the copyright holders differ from LICENSE's"
[ "$(grep -c '^License: MIT$' "$copyright")" = 2 ] ||
    fail "the copyright file does not name MIT for the files and give its text"
licence_text=$(awk -v RS= '/^License: MIT\n/' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
[ "$licence_text" = "$(sed -n '/^Permission is hereby/,$p' LICENSE)" ] ||
    fail "the licence text in the copyright file differs from LICENSE"
grep -q '<project_license>MIT</project_license>' "$unpacked/usr/share/metainfo/org.vx731k.panel.metainfo.xml" ||
    fail "the AppStream metadata names another licence"

report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -n "$report" ] && echo "lintian: $report"
echo "$report" | grep -qE '^[EW]:' && fail "lintian reports errors or warnings"

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    if dpkg-query -W vx731k-panel >/dev/null 2>&1; then
        echo "vx731k-panel is installed already; the install check is left out"
    else
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
        [ "$(/usr/bin/vx731k-send --version)" = "vx731k-send $project_version" ] ||
            fail "installed sender"
        DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq vx731k-panel >/dev/null
        for file in $expected; do
            [ ! -e "${file#.}" ] || fail "${file#.} is left after removal"
        done
    fi
fi
echo "package $(basename "$deb"): passed"
