/*
 * Builds the fuzzers' starting inputs in memory and returns them as strings: DVI files, layout
 * arguments and whole command lines. The DVI files are put together page by page with a
 * DviBuilder, and their finished bytes are copied into a string. The sets build on each other: the
 * last DVI file is the one layoutTargetDvi returns, and the command lines begin with the plain
 * layouts, so a change to either shows in both places.
 */
#include "fuzz/seed_files.hpp"

#include "tests/support/dvi_builder.hpp"

namespace folimar::fuzz {

namespace {

using test::Bytes;
using test::DviBuilder;
using test::operator+;

// Built from a range, not a C string, so zero bytes inside the DVI data do not cut it short.
std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Needs fonts 0 and 70 defined by the caller. Font 70 is selected with fnt1 because DVI's one-byte
// font selections end at 63. The color push and pop stay balanced within the page.
Bytes body(int page) {
    return test::fntNum(0) + test::text("Page") + test::setRule(65536, 65536 * page) +
           test::special("color push Black") + test::fnt1(70) + test::text("x") +
           test::special("color pop");
}

} // namespace

std::string layoutTargetDvi() {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10").fntDef(70, "cmbx12");
    // The page number repeats but the body does not: i = 0 and i = 5 both give page 1, with a
    // second rule operand of 0 and of 327680.
    for (int i = 0; i < 10; ++i)
        b.page(i % 5 + 1, body(i));
    return asText(b.finish(DviBuilder::padToFour));
}

std::vector<std::string> seedDviFiles() {
    std::vector<std::string> files;
    {
        DviBuilder b;
        b.pre().fntDef(0, "cmr10");
        b.page(1, test::fntNum(0) + test::text("A"));
        files.push_back(asText(b.finish(DviBuilder::padToFour)));
    }
    {
        DviBuilder b;
        b.pre().fntDef(0, "cmr10").fntDef(70, "cmbx12");
        for (int i = 1; i <= 8; ++i)
            b.page(i, body(i));
        files.push_back(asText(b.finish(DviBuilder::padToFour)));
    }
    {
        // Negative numbers, pages without a body and a repeated page number 1. Font 3 is defined
        // again on the page before it is selected there.
        DviBuilder b;
        b.pre("", 2000).fntDef(3, "cmtt10");
        b.page(-1, test::fontDefCommand(3, "cmtt10") + test::fntNum(3) + test::text("i"));
        b.page(-2).page(1, test::special("long special", 4)).page(1);
        files.push_back(asText(b.finish(5)));
    }
    files.push_back(layoutTargetDvi());
    return files;
}

// Some entries are a selection alone. In "-.6cm" no digit stands before the point, which
// readDimension takes as 0.
std::vector<std::string> seedLayouts() {
    return {"2:1",
            "2:0",
            "2:-0",
            "2:0,1(5.5in,0in)",
            "(1/2)2:-1,0(-.6cm,-1.5cm)",
            "(1/2)2:1,-0(13.5cm,-1.5cm)",
            "[#101..#102,#104..#103,!-1..!-2,50__-10]",
            "[1..3,*,#2.2,!-1__-2]2:0/1(1pt/2bp)",
            "(3/2)[-1..1]4:3,-2(1.25mm,3dd),1(2cc,4pc),0(5sp,6in)"};
}

std::vector<std::string> seedCommandLines() {
    std::vector<std::string> lines = seedLayouts();
    // Each entry ends its last option with a line feed, so the layout appended below starts a line
    // of its own: "--help\n" becomes "--help\n2:0,1(210mm,0mm)".
    for (const char* options :
         {"--paper=a4-landscape\n--headers\n", "--pad=4\n--paper=297mm,210mm\n",
          "--preview=p.svg\n", "--preview=out.dvi\n", "--preview=in.dvi\n",
          "--headers\n--preview=p.svg\n--pad=2\n", "--help\n", "--version\n", "--paper=\n"})
        lines.push_back(options + std::string("2:0,1(210mm,0mm)"));
    // Print jobs, which take no layout or a selection alone.
    for (const char* job :
         {"--nup=2\n--page-size=a4\n", "--booklet=8\n--side=back\n--page-size=letter\n[1..3]",
          "--nup=3x2\n--paper=letter\n--page-size=a5\n--preview=p.svg\n", "--booklet\n",
          "--mag=500\n2:0,1(210mm,0mm)", "--booklet=4\n--creep=1mm\n--frame\n--page-size=a5\n",
          "--frame\n--page-size=.5in,1.2345in\n--preview=p.svg\n2:0,1(1in,0in)",
          "--nup=4x2\n--margin=5mm\n--gap=3mm\n--marks\n--binding=right\n--page-size=a4\n",
          "--booklet\n--binding=right\n--creep=0.5mm\n--marks\n--margin=1cm\n--page-size=a5\n",
          "--quiet\n--nup=2\n--paper=210mm, 297mm\n--page-size=a4\n[]"})
        lines.push_back(job);
    return lines;
}

} // namespace folimar::fuzz
