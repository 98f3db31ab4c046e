#!/bin/sh
# Builds Folimar and makes a booklet from the 8-page letter-size example that ships with it,
# for sheets of letter paper (the default) or of A4:   examples/booklet.sh [letter|a4]
# Print booklet-front.dvi, turn the stack over, print booklet-back.dvi, fold in the middle.
# The pages are printed reduced, two to a landscape sheet: give the DVI driver the
# magnification the script prints (dvips -x MAG, dvipdfmx -m MAG/1000).
set -e
paper=${1:-letter}
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j --target folimar-0.8b >/dev/null
mkdir -p build/example
# Each page is placed so that, once the driver scales the sheet about the DVI origin (one
# inch from the paper's top and left), its paper fills one half of the sheet:
# x = 1in (1 - 1000/MAG) for the left page and 1in + (half the sheet - 1in) 1000/MAG for the
# right one; y centres the page's height.
case $paper in
letter) mag=647 paperOption=letter-landscape
    left=-0.5456in right=7.9552in top=0.5232in ;;
a4) mag=688 paperOption=a4-landscape
    left=-11.52mm right=204.32mm top=1.42mm ;;
*) echo "usage: examples/booklet.sh [letter|a4]" >&2; exit 2 ;;
esac
# --pad=4 makes the page count a multiple of 4, as a booklet needs, with blank pages at the end.
./build/folimar-0.8b --paper=$paperOption --pad=4 "(1/2)2:-1($left,$top),0($right,$top)" \
    examples/example.dvi build/example/booklet-front.dvi
./build/folimar-0.8b --paper=$paperOption --pad=4 "(1/2)2:1($left,$top),-0($right,$top)" \
    examples/example.dvi build/example/booklet-back.dvi
echo "Wrote build/example/booklet-front.dvi and build/example/booklet-back.dvi:"
echo "print both on $paper paper in landscape at magnification $mag, for instance"
echo "    dvips -x $mag -o booklet-front.ps build/example/booklet-front.dvi"
