#!/bin/sh
# Builds Folimar and makes a booklet from the 8-page letter-size example that ships with it,
# on sheets of letter paper (the default) or of A4:   examples/booklet.sh [letter|a4]
# booklet.dvi is for a printer that prints both sides, turning on the short edge. For
# printing by hand: print booklet-front.dvi, put the stack back turned over, print
# booklet-back.dvi. Fold in the middle. The files carry their magnification and paper, so
# dvips prints them as they are, with no option (dvisvgm with --bbox=papersize).
set -e
paper=${1:-letter}
case $paper in
letter | a4) ;;
*) echo "usage: examples/booklet.sh [letter|a4]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
# A build of its own without the tests, so that GoogleTest is not needed.
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=Release -DFOLIMAR_TESTS=OFF >/dev/null
cmake --build build-example -j"$(nproc 2>/dev/null || echo 2)" --target folimar-0.8b >/dev/null
mkdir -p build-example/booklet
# The example's pages state no paper size: --page-size says they are letter pages.
job="./build-example/folimar-0.8b --booklet --page-size=letter --paper=$paper"
$job examples/example.dvi build-example/booklet/booklet.dvi
$job --side=front examples/example.dvi build-example/booklet/booklet-front.dvi >/dev/null
$job --side=back examples/example.dvi build-example/booklet/booklet-back.dvi >/dev/null
echo "Wrote build-example/booklet/booklet.dvi, and booklet-front.dvi and booklet-back.dvi"
echo "beside it: print them on $paper paper, for instance with dvips, the DVI driver that"
echo "comes with a TeX distribution (TeX Live, MiKTeX):"
echo "    dvips -o booklet.ps build-example/booklet/booklet.dvi"
