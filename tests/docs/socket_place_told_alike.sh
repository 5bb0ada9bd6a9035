#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README and the panel's man page say the same of where the panel's socket lies: the sentence
# that starts "its socket lies in" is one sentence in both, markup aside.
# Usage: socket_place_told_alike.sh README.md vx731k-panel.1
set -euo pipefail
readme=$1
page=$2

# The text without markdown's backticks and roff's requests, font changes and escaped dashes,
# on one line.
plain() {
    sed -e '/^\.[A-Z]/{s/^\.[A-Z]* *//}' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/`//g' "$1" |
        tr '\n' ' ' | tr -s ' '
}
# From "its socket lies in" to the end of its sentence.
sentence() { plain "$1" | grep -oE 'its socket lies in [^.]*(\.[^ ][^.]*)*\.' | head -n 1 || true; }

in_readme=$(sentence "$readme")
in_page=$(sentence "$page")
[ -n "$in_readme" ] || { echo "FAIL: $readme has no sentence \"its socket lies in ...\"" >&2; exit 1; }
[ -n "$in_page" ] || { echo "FAIL: $page has no sentence \"its socket lies in ...\"" >&2; exit 1; }
if [ "$in_readme" != "$in_page" ]; then
    echo "FAIL: the README and the man page say different things of the socket's place:" >&2
    echo "  $readme: $in_readme" >&2
    echo "  $page: $in_page" >&2
    exit 1
fi
echo "$in_readme"
