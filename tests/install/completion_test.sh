#!/bin/bash
# The bash completion of both programs, driven as bash drives it: the words of the line in
# COMP_WORDS (split at '=' as bash splits them by default, and unsplit), the completion
# function called, its replies compared with what a user should be offered.
#
#   completion_test.sh COMPLETION_FILE
set -u
source "$1" || exit 1

failures=0
for program in folimar-0.8 folimar-0.8b; do
    [ "$(complete -p "$program")" = "complete -F _folimar $program" ] ||
        { echo "FAIL: complete -p $program: $(complete -p "$program" 2>&1)"; failures=$((failures + 1)); }
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch a.dvi B.DVI notes.txt picture.svg
mkdir sub

# expect "WORD ..." -- "REPLY ..." : the words of the line, the last being completed, then
# the replies, sorted.
expect() {
    local words=() replies=()
    while [ "$1" != "--" ]; do words+=("$1"); shift; done
    shift
    replies=("$@")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    _folimar
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    want=$(printf '%s\n' "${replies[@]}" | sort | tr '\n' ' ')
    if [ "$got" != "$want" ]; then
        echo "FAIL: [${words[*]}] gave: $got"
        echo "      wanted: $want"
        failures=$((failures + 1))
    fi
}

expect folimar-0.8b --pa -- --paper= --page-size= --pad=
expect folimar-0.8b --b -- --booklet --booklet= --binding=
expect folimar-0.8b --paper = le -- letter letter-landscape legal legal-landscape
expect folimar-0.8b --paper = -- a3 a3-landscape a4 a4-landscape a5 a5-landscape b5 \
    b5-landscape letter letter-landscape legal legal-landscape tabloid tabloid-landscape
expect folimar-0.8b --page-size=a4 -- --page-size=a4 --page-size=a4-landscape
expect folimar-0.8 --side = -- front back
expect folimar-0.8b --binding=r -- --binding=right
expect folimar-0.8b --preview = -- picture.svg sub
expect folimar-0.8b --creep = -- 
# The input: DVI files (any letter case) and folders; then the output: any file.
expect folimar-0.8b --nup=2 "" -- a.dvi B.DVI sub
expect folimar-0.8b "2:0" "" -- a.dvi B.DVI sub
expect folimar-0.8b "2:0" a.dvi "" -- a.dvi B.DVI notes.txt picture.svg sub
expect folimar-0.8b --booklet B.DVI n -- notes.txt

[ "$failures" -eq 0 ] || exit 1
echo "completion: every case offers what it should"
