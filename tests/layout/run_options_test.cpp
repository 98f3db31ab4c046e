// The options before the three arguments, as they are read.

#include "layout/run_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folimar::test {
namespace {

// Each row is one command line, read into fresh options. The table also fixes where reading stops:
// "--" ends the options and is itself consumed, so in --headers, --, --pad=2 the first argument is
// at 2 and pad stays 0.
TEST(ReadOptions, EachOptionAndItsValues) {
    const struct {
        std::vector<std::string> arguments;
        // The index of the first argument after the options. In a refused row it is the index of
        // the option refused: 1 for --headers followed by --colour.
        std::size_t firstArgument;
        const char* refusal; // a part of it; nullptr: none
        // A row that leaves this out demands an empty text, so an option that must not touch the
        // paper is checked for that too.
        std::string paperSize = {};
        bool headers = false;
        // 0 stands for no --pad, which cannot be mistaken for a value given, as the option takes 1
        // to 3500. When it is given twice the last one counts: 1 and then 3500 gives 3500.
        std::int32_t pad = 0;
    } cases[] = {
        {{"2:0", "in", "out"}, 0, nullptr},
        {{"--", "-0", "in", "out"}, 1, nullptr},
        {{"--headers", "--", "--pad=2"}, 2, nullptr, {}, true},
        {{"--paper=a4"}, 1, nullptr, "papersize=210mm,297mm"},
        {{"--paper=a4-landscape"}, 1, nullptr, "papersize=297mm,210mm"},
        {{"--paper=a3-landscape"}, 1, nullptr, "papersize=420mm,297mm"},
        {{"--paper=letter"}, 1, nullptr, "papersize=8.5in,11in"},
        {{"--paper=tabloid-landscape"}, 1, nullptr, "papersize=17in,11in"},
        {{"--paper=297mm,210mm"}, 1, nullptr, "papersize=297mm,210mm"},
        {{"--paper=11.5in,17.25in"}, 1, nullptr, "papersize=11.5in,17.25in"},
        // W,H read as a papersize special is, and written with the decimals the layout counts.
        {{"--paper=.5in,11in"}, 1, nullptr, "papersize=0.5in,11in"},
        {{"--paper=1.2345in,2.5000001cm"}, 1, nullptr, "papersize=1.234in,2.500cm"},
        {{"--paper=10.in,20pt"}, 1, nullptr, "papersize=10in,20pt"},
        // For dvipdfmx, which scales a size by the magnification unless it is true.
        {{"--paper=297truemm,210.5truemm"}, 1, nullptr, "papersize=297truemm,210.5truemm"},
        {{"--paper=truemm,210mm"}, 0, "bad paper size"},
        {{"--paper=-297mm,210mm"}, 0, "bad paper size"},
        {{"--paper=a6"}, 0, "bad paper size in --paper=a6"},
        {{"--paper=A4"}, 1, nullptr, "papersize=210mm,297mm"},
        {{"--paper=Letter-Landscape"}, 1, nullptr, "papersize=11in,8.5in"},
        {{"--paper=297mm"}, 0, "bad paper size"},
        {{"--paper=297,210"}, 0, "bad paper size"},
        {{"--paper=0mm,210mm"}, 0, "bad paper size"},
        {{"--paper=297mm,210xx"}, 0, "bad paper size"},
        {{"--paper=99999in,1in"}, 0, "bad paper size"},
        // Every length a papersize special takes, and no other.
        {{"--paper=13762236sp,100mm"}, 1, nullptr, "papersize=13762236sp,100mm"},
        {{"--paper=16383pt,1in"}, 1, nullptr, "papersize=16383pt,1in"},
        {{"--paper=16384pt,16384pt"}, 0, "bad paper size"},
        {{"--paper=210mm, 297mm"}, 1, nullptr, "papersize=210mm,297mm"},
        {{"--paper=0.0001mm,297mm"}, 0, "bad paper size"},
        {{"--paper"}, 0, "bad paper size"},
        {{"--pad=4"}, 1, nullptr, {}, false, 4},
        {{"--pad=1", "--pad=3500"}, 2, nullptr, {}, false, 3500},
        {{"--pad=0"}, 0, "N must be from 1 to 3500"},
        {{"--pad=3501"}, 0, "N must be from 1 to 3500"},
        {{"--pad=4x"}, 0, "N must be from 1 to 3500"},
        {{"--pad="}, 0, "N must be from 1 to 3500"},
        {{"--headers", "--colour"}, 1, "unknown option --colour: the options are --paper=SIZE"},
        {{"--headers=yes"}, 0, "unknown option --headers=yes"},
        {{"--preview=p.svg", "x"}, 1, nullptr},
        {{"--preview="}, 0, "no file name in --preview="},
    };
    for (const auto& c : cases) {
        // Only the first argument names the row in a failure, so a row must have at least one.
        SCOPED_TRACE(c.arguments.front());
        RunOptions options;
        const OptionsRead read = readOptions(c.arguments, options);
        // Compared before the refusal is looked at, so refused rows are held to their index as
        // well.
        EXPECT_EQ(read.firstArgument, c.firstArgument);
        // A refused row ends here: what the options hold after a refusal is left open, and no
        // caller should build on it from this test.
        if (c.refusal != nullptr) {
            EXPECT_NE(read.refusal.find(c.refusal), std::string::npos) << read.refusal;
            continue;
        }
        EXPECT_EQ(read.refusal, "");
        // The text is written anew from the numbers read: .5in becomes 0.5in, 10.in becomes 10in,
        // the space after a comma goes, and 1.2345in keeps three decimals as 1.234in.
        EXPECT_EQ(options.paperSize, c.paperSize);
        EXPECT_EQ(options.headers, c.headers);
        EXPECT_EQ(options.pad, c.pad);
    }
}

// These rows cover options that depend on one another. --side=front before --booklet is accepted
// and --mag is refused both before and after a job, so such rules can be judged only once all the
// options are read.
TEST(ReadOptions, PrintJobsAndTheirValues) {
    const struct {
        std::vector<std::string> arguments;
        const char* refusal; // a part of it; nullptr: none
        // A row without a job expects the one a default PrintJob holds. --nup=3x2 fills columns
        // and rows and leaves count 0, while --nup=16 fills count and leaves the grid 0 by 0.
        PrintJob job = {};
        std::int32_t magnification = 0;
        std::string pageSize = {};
        // True only for a sheet named without an orientation: a4 may be turned to suit the job,
        // but a4-landscape and 210mm,297mm are taken as they are stated.
        bool paperTurns = false;
        // In sp, like the job's margin and gap. One millimetre is 72.27 * 65536 / 25.4, about
        // 186467.98sp, so 0.2mm is 37293.6 and comes out as 37294.
        std::int32_t creep = 0;
        // --frame stands alone in its row and is accepted, unlike --margin, --gap, --marks and
        // --binding, which are refused without a job.
        bool frame = false;
    } cases[] = {
        {{"--nup=2"}, nullptr, {JobKind::nup, 0, 0, 2}},
        {{"--nup=16"}, nullptr, {JobKind::nup, 0, 0, 16}},
        {{"--nup=3x2"}, nullptr, {JobKind::nup, 3, 2, 0}},
        {{"--nup=1x8"}, nullptr, {JobKind::nup, 1, 8, 0}},
        {{"--booklet"}, nullptr, {JobKind::booklet}},
        {{"--booklet=8", "--side=back"},
         nullptr,
         {JobKind::booklet, 0, 0, 0, 8, BookletSide::back}},
        {{"--side=front", "--booklet"},
         nullptr,
         {JobKind::booklet, 0, 0, 0, 0, BookletSide::front}},
        {{"--mag=707"}, nullptr, {}, 707},
        {{"--booklet", "--creep=0.2mm"},
         nullptr,
         {JobKind::booklet, 0, 0, 0, 0, BookletSide::both, 37294},
         0,
         {},
         false,
         37294},
        {{"--frame"}, nullptr, {}, 0, {}, false, 0, true},
        {{"--page-size=LETTER"}, nullptr, {}, 0, "papersize=8.5in,11in"},
        {{"--paper=a4"}, nullptr, {}, 0, {}, true},
        {{"--paper=a4-landscape"}, nullptr, {}, 0, {}, false},
        {{"--paper=210mm,297mm"}, nullptr, {}, 0, {}, false},
        {{"--nup=0"}, "bad value in --nup=0"},
        {{"--nup=5"}, "bad value in --nup=5"},
        {{"--nup=9x9"}, "bad value in --nup=9x9"},
        {{"--nup=0x2"}, "bad value in --nup=0x2"},
        // A sheet holds 32 pages: grids of more cells are refused before the run.
        {{"--nup=4x8"}, nullptr, {JobKind::nup, 4, 8, 0}},
        {{"--nup=5x7"}, "32 cells at most"},
        {{"--nup=8x8"}, "32 cells at most"},
        {{"--nup=2", "--mag=500"}, "--mag is for a layout given by hand"},
        {{"--nup=2", "--margin=5mm", "--gap=0.25in", "--marks", "--binding=right"},
         nullptr,
         {JobKind::nup, 0, 0, 2, 0, BookletSide::both, 0, 932340, 1184072, true, Binding::right}},
        {{"--booklet", "--binding=left", "--margin=0mm"}, nullptr, {JobKind::booklet}},
        {{"--margin=5mm"}, "--margin is for --nup or --booklet"},
        {{"--gap=5mm", "--frame"}, "--gap is for --nup or --booklet"},
        {{"--marks"}, "--marks is for --nup or --booklet"},
        {{"--binding=right", "2:0"}, "--binding is for --nup or --booklet"},
        {{"--nup=2", "--binding=top"}, "bad value in --binding=top: give left or right"},
        {{"--nup=2", "--margin=-1mm"}, "bad value in --margin=-1mm"},
        {{"--nup=2", "--gap=3"}, "bad value in --gap=3"},
        {{"--mag=500", "--booklet"}, "--mag is for a layout given by hand"},
        {{"--nup=2x"}, "bad value in --nup=2x"},
        {{"--nup"}, "bad value in --nup"},
        {{"--booklet=6"}, "PAGES must be a multiple of 4"},
        {{"--booklet=0"}, "PAGES must be a multiple of 4"},
        {{"--booklet="}, "PAGES must be a multiple of 4"},
        {{"--booklet=3504"}, "PAGES must be a multiple of 4"},
        {{"--side=back"}, "--side is for --booklet"},
        {{"--nup=2", "--side=front"}, "--side is for --booklet"},
        {{"--booklet", "--side=up"}, "bad value in --side=up"},
        {{"--nup=2", "--booklet"}, "two print jobs"},
        {{"--booklet", "--nup=2"}, "two print jobs"},
        {{"--mag=0"}, "N must be from 1 to 100000"},
        {{"--mag=100001"}, "N must be from 1 to 100000"},
        {{"--mag=-5"}, "N must be from 1 to 100000"},
        {{"--page-size=a7"}, "bad page size in --page-size=a7"},
        {{"--creep=1mm"}, "--creep is for --booklet"},
        {{"--booklet", "--creep=-1mm"}, "bad value in --creep=-1mm"},
        {{"--booklet", "--creep=1"}, "bad value in --creep=1"},
        {{"--booklet", "--creep=9999in"}, "bad value in --creep=9999in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        RunOptions options;
        const OptionsRead read = readOptions(c.arguments, options);
        // Refused rows are matched by a part of their message only; the index of the refused
        // option is checked in the test above, not here.
        if (c.refusal != nullptr) {
            EXPECT_NE(read.refusal.find(c.refusal), std::string::npos) << read.refusal;
            continue;
        }
        EXPECT_EQ(read.refusal, "");
        // The accepted rows consist of options alone, so reading must run to the end of the list
        // and not stop at one it failed to recognise.
        EXPECT_EQ(read.firstArgument, c.arguments.size());
        EXPECT_EQ(options.job.kind, c.job.kind);
        EXPECT_EQ(options.job.columns, c.job.columns);
        EXPECT_EQ(options.job.rows, c.job.rows);
        EXPECT_EQ(options.job.count, c.job.count);
        // 0 when --booklet has no value, which the plan treats as one signature of all the pages;
        // a value given must be a multiple of 4.
        EXPECT_EQ(options.job.signature, c.job.signature);
        EXPECT_EQ(options.job.side, c.job.side);
        // 5mm is 932339.9sp and is expected as 932340. --margin=0mm equals no margin at all.
        EXPECT_EQ(options.job.margin, c.job.margin);
        // 0.25in is 0.25 * 72.27 * 65536 = 1184071.7sp, expected as 1184072.
        EXPECT_EQ(options.job.gap, c.job.gap);
        EXPECT_EQ(options.job.marks, c.job.marks);
        // The row with --binding=left expects a plain booklet job, so left must stay the default
        // of PrintJob for it to hold.
        EXPECT_EQ(options.job.binding, c.job.binding);
        EXPECT_EQ(options.magnification, c.magnification);
        // Names of sizes are matched without regard to case: LETTER gives the same text as letter
        // does.
        EXPECT_EQ(options.pageSize, c.pageSize);
        EXPECT_EQ(options.paperTurns, c.paperTurns);
        // The expected value is the row's own creep column, so a new row with a creep has to fill
        // that column too.
        EXPECT_EQ(options.job.creep, c.creep);
        EXPECT_EQ(options.frame, c.frame);
    }
}

} // namespace
} // namespace folimar::test
