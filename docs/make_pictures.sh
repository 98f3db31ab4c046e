#!/bin/sh
# Draws the README's pictures with the program itself: folimar-0.8b --preview on the 8-page
# letter-size example, for the recipes the README gives. .ci/run runs it and fails when a
# picture in docs/pictures differs from what the program draws now.
#     docs/make_pictures.sh [FOLDER]     (default docs/pictures)
set -e
cd "$(dirname "$0")/.."
folder=${1:-docs/pictures}
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=Release -DFOLIMAR_TESTS=OFF >/dev/null
cmake --build build-example -j"$(nproc 2>/dev/null || echo 2)" --target folimar-0.8b >/dev/null
mkdir -p "$folder" build-example/pictures
draw() { # name, then the options and the layout
    name=$1
    shift
    ./build-example/folimar-0.8b --preview="$folder/$name.svg" "$@" examples/example.dvi \
        "build-example/pictures/$name.dvi" >/dev/null
}
draw booklet --booklet --page-size=letter
draw nup-two --nup=2 --page-size=letter --frame
draw cut --nup=4 --margin=8mm --gap=12mm --marks --page-size=letter
draw usage-two-up "2:0,1(5.5in,0in)"
draw usage-booklet-front "(1/2)2:-1,0(-.6cm,-1.5cm)"
draw two-up --paper=tabloid-landscape "2:0,1(8.5in,0in)"
draw booklet-front --paper=tabloid-landscape --pad=4 "(1/2)2:-1,0(8.5in,0in)"
draw booklet-back --paper=tabloid-landscape --pad=4 "(1/2)2:1,-0(8.5in,0in)"
echo "Wrote the pictures in $folder"
