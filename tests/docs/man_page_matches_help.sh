#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A man page against its program's --help: the options the page describes (the tags of its .TP
# entries) are exactly those --help prints, its synopsis names no other, and every port kind
# (tcp://, ...) that --help names is in the page. Neither can change without the other.
# Usage: man_page_matches_help.sh PROGRAM PAGE.1
set -euo pipefail
program=$1
page=$2

# Option words: one or two dashes and a letter, not inside a word such as pseudo-terminal.
options() {
    grep -oE '(^|[^A-Za-z0-9_-])--?[A-Za-z][A-Za-z0-9-]*' | grep -oE -- '--?[A-Za-z][A-Za-z0-9-]*' |
        sort -u || true
}
schemes() { grep -oE '\b[a-z][a-z0-9+]*://' | sort -u || true; }
# The page's text with roff's escaped dashes as plain ones.
roff_text() { sed 's/\\-/-/g' "$page"; }
# The page's words as a reader sees them, on one line: a font macro's arguments joined as roff
# joins them (.BI "ok " COMMAND reads "ok COMMAND"), font escapes and the control characters
# that print as nothing dropped.
read_text() {
    roff_text | sed 's/\\f[BIRP]//g' | tr -d '\001-\010\013-\037' | while IFS= read -r line; do
        if [[ $line =~ ^\.(B|I|R|BI|IB|BR|RB|IR|RI)\ (.*)$ ]]; then
            printf '%s ' "$(xargs printf '%s' <<<"${BASH_REMATCH[2]}" 2>/dev/null ||
                echo "${BASH_REMATCH[2]}")"
        else
            printf '%s ' "$line"
        fi
    done
}

help_text=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$program" --help)
in_help=$(options <<<"$help_text")
[ -n "$in_help" ] || { echo "FAIL: $program --help names no option" >&2; exit 1; }
described=$(roff_text | awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' | options)
in_synopsis=$(roff_text | awk '/^\.SH/ { on = ($2 == "SYNOPSIS"); next } on' | options)

status=0
report() { echo "FAIL: $*" >&2; status=1; }
missing=$(comm -23 <(echo "$in_help") <(echo "$described"))
[ -z "$missing" ] || report "$page describes no entry for what --help prints:" $missing
extra=$(comm -13 <(echo "$in_help") <(echo "$described"))
[ -z "$extra" ] || report "$page describes what $program --help does not print:" $extra
unknown=$(comm -13 <(echo "$in_help") <(echo "$in_synopsis"))
[ -z "$unknown" ] || report "the synopsis of $page names what --help does not print:" $unknown
unnamed=$(comm -23 <(schemes <<<"$help_text") <(roff_text | schemes))
[ -z "$unnamed" ] || report "$page leaves out the port kinds --help names:" $unnamed

# Each answer --help quotes ("ok COMMAND", "error KIND REASON") stands in the page as written.
while IFS= read -r answer; do
    grep -qE "(^|[^A-Za-z])${answer}([^A-Za-z]|$)" <<<"$(read_text)" ||
        report "$page does not read \"$answer\" as --help quotes it"
done < <(grep -oE '"[a-z]+( [A-Z]+)+"' <<<"$help_text" | tr -d '"' | sort -u)

[ "$status" = 0 ] && echo "$page: $(echo $in_help | wc -w) options, as $(basename "$program") --help prints them"
exit "$status"
