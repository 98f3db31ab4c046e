#!/bin/sh
# Builds Folimar and makes both passes of a booklet from the example that ships with it:
# print booklet-front.dvi, turn the sheets over, print booklet-back.dvi, fold.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j --target folimar-0.8b >/dev/null
mkdir -p build/example
./build/folimar-0.8b "(1/2)2:-1,0(-.6cm,-1.5cm)" examples/example.dvi build/example/booklet-front.dvi
./build/folimar-0.8b "(1/2)2:1,-0(13.5cm,-1.5cm)" examples/example.dvi build/example/booklet-back.dvi
echo "Wrote build/example/booklet-front.dvi and build/example/booklet-back.dvi"
