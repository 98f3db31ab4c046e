#!/usr/bin/env bash
# Checks the ladder of layers: a file of the program includes headers of its own layer and
# the layers below it, never above. Prints each include that breaks the rule; fails if any.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(platform core input structure layout output driver)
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
    for file in "$layer"/*.cpp "$layer"/*.hpp; do
        [ -e "$file" ] || continue
        while IFS= read -r included; do
            target=$(rank "${included%%/*}")
            if [ "$target" -lt 0 ] || [ "$target" -gt "$own" ]; then
                echo "$file includes $included, which is not in its layer or below"
                status=1
            fi
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    done
done
exit $status
