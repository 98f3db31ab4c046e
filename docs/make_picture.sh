#!/bin/sh
# Draws docs/layouts.svg from the program's real output: folimar-0.8b rearranges the 8-page
# example with each layout of the usage text, and folimar_draw_sheets draws every sheet of
# every result, with the pages placed on it where the program put them.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j --target folimar-0.8b folimar_draw_sheets >/dev/null

out=build/picture
mkdir -p "$out"
set --
n=0
for layout in "2:1" "2:-0" "2:0,1(5.5in,0in)" "(1/2)2:-1,0(-.6cm,-1.5cm)" "(1/2)2:1,-0(13.5cm,-1.5cm)"; do
    n=$((n + 1))
    file="$out/layout$n.dvi"
    ./build/folimar-0.8b "$layout" examples/example.dvi "$file" >"$out/layout$n.log"
    set -- "$@" "$layout=$file"
done
./build/tools/folimar_draw_sheets "$@" >docs/layouts.svg.new
mv docs/layouts.svg.new docs/layouts.svg
echo "Wrote docs/layouts.svg"
