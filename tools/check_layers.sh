#!/usr/bin/env bash
# Checks the ladder of layers: a file of the program includes headers of its own layer and
# the layers below it, never above. A layer's tests (tests/LAYER/) hold to the same ladder, for
# the program's headers and for the test parts of other layers; tests/support/ knows no layer.
# Prints each include that breaks the rule; fails if any.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(platform core input structure layout output copy preview sheets driver)
rank() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}
status=0
for layer in "${layers[@]}"; do
    own=$(rank "$layer")
    for file in "$layer"/*.cpp "$layer"/*.hpp tests/"$layer"/*.cpp tests/"$layer"/*.hpp; do
        [ -e "$file" ] || continue
        while IFS= read -r included; do
            case "$included" in
            tests/*)
                # The program includes no test file.
                target=-1
                if [[ "$file" == tests/* ]]; then
                    [[ "$included" == tests/support/* ]] && continue
                    target=$(rank "$(echo "$included" | cut -d/ -f2)")
                fi
                ;;
            *) target=$(rank "${included%%/*}") ;;
            esac
            if [ "$target" -lt 0 ] || [ "$target" -gt "$own" ]; then
                echo "$file includes $included, which is not in its layer or below"
                status=1
            fi
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    done
done
# The helpers of no layer include none of the program's headers but the DVI builder's.
for file in tests/support/*.cpp tests/support/*.hpp; do
    while IFS= read -r included; do
        case "$included" in
        tests/support/*) ;;
        *)
            echo "$file includes $included, but tests/support/ knows no layer"
            status=1
            ;;
        esac
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done
exit $status
