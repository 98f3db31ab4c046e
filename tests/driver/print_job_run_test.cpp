// The print jobs as a whole run makes them: the job's own line on the console, an output that
// is exactly that of the layout and options the line gives, and the refusals that write
// nothing.

#include "tests/driver/test_run.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folimar::test {
namespace {

// The largest document here has 3497 pages, whose longer side is 3507 * 186468 = 653943276 sp,
// well inside 32 bits. A much larger page count would have to be checked against that range.
constexpr std::int32_t mm = 186468; // sp, near enough for a page's size

// Pages that each cover their paper with one rule (the origin is an inch in), the first with
// the paper's papersize special and the third with a PostScript header.
Bytes ruledPages(int count, const std::string& paperSpecial) {
    DviBuilder b;
    b.pre();
    for (int page = 1; page <= count; ++page) {
        // The pieces are joined in order, so a page's specials stand ahead of its rule.
        Bytes body;
        // An empty paperSpecial leaves the first page with its rule alone, which is how the tests
        // get a document that states no page size.
        if (page == 1 && !paperSpecial.empty()) body = special(paperSpecial);
        if (page == 3) body = body + special("header=page3.pro");
        // Both sides grow with the page number: page 3 gets 3mm and 13mm, page 4 gets 4mm and
        // 14mm. No two pages are alike, so a layout that swaps two of them changes the bytes of
        // the output.
        body = body + setRule(page * mm, (10 + page) * mm);
        b.page(page, body);
    }
    return b.finish();
}

// The arguments that the console's "Job: " line gives, split as a shell splits them: at
// spaces, with a quoted part taken whole (single quotes for a POSIX shell, double quotes for
// cmd.exe on Windows).
std::vector<std::string> jobLine(const std::string& console) {
    // When there is no "Job: ", start is npos, and searching for the newline from there gives npos
    // as well, so the test below covers both.
    const std::size_t start = console.find("Job: ");
    const std::size_t end = console.find('\n', start);
    // A missing line, or one without its newline, gives an empty list. Callers must check the size
    // before they index into it.
    if (start == std::string::npos || end == std::string::npos) return {};
    // The 5 is the length of "Job: ".
    const std::string line = console.substr(start + 5, end - start - 5);
    std::vector<std::string> arguments;
    std::string word;
    bool quoted = false;
    // The added space ends the last word, which would otherwise never be pushed.
    for (const char ch : line + ' ') {
        // Either kind of quote turns quoting on or off and is itself dropped, so --headers
        // '[1,2]2:0(0mm, 0mm)' gives two words, the second with its space kept. The kinds are not
        // matched against each other, so a quote inside the other kind would also toggle.
        if (ch == '\'' || ch == '"') {
            quoted = !quoted;
        } else if (ch == ' ' && !quoted) {
            // Several spaces in a row add no empty words.
            if (!word.empty()) arguments.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    return arguments;
}

// The line in a POSIX shell's quoting, whichever the system's own is.
std::string shownLine(const std::vector<std::string>& shown) {
    std::string line;
    // Words that start with "--" stay bare and the rest, in practice the layout or the selection,
    // get single quotes: --mag=707 and [1,2] become --mag=707 '[1,2]'. The expected lines in the
    // tables can then be the same text on Windows and elsewhere.
    for (const std::string& part : shown)
        line += (line.empty() ? "" : " ") + (part.starts_with("--") ? part : "'" + part + "'");
    return line;
}

// Runs the job, then the line it shows by hand: the two files must be the same bytes.
void expectTheLineMakesTheSameFile(const Bytes& document, const std::vector<std::string>& options,
                                   const char* lineStart) {
    // The two runs have separate TestRun objects, so the second can't pick up a file that the
    // first one left. The ASSERTs leave this function only, and a caller's loop goes on to its
    // next case.
    TestRun job(Edition::v0_8b);
    job.writeFile("in.dvi", document);
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"in.dvi", "out.dvi"});
    ASSERT_EQ(job.runProgram(arguments), 0) << job.platform.console;
    const std::vector<std::string> shown = jobLine(job.platform.console);
    ASSERT_FALSE(shown.empty()) << job.platform.console;
    // Only the start of the line is compared as text. Whatever follows it is covered by running
    // the line and comparing the bytes.
    EXPECT_TRUE(shownLine(shown).starts_with(lineStart)) << shownLine(shown);

    TestRun byHand(Edition::v0_8b);
    byHand.writeFile("in.dvi", document);
    // The job's own options are not repeated here: what the console showed has to be enough by
    // itself, with just the file names added.
    std::vector<std::string> given = shown;
    given.insert(given.end(), {"in.dvi", "out.dvi"});
    ASSERT_EQ(byHand.runProgram(given), 0) << byHand.platform.console;
    const Bytes out = job.readFile("out.dvi");
    EXPECT_EQ(out, byHand.readFile("out.dvi"));
    // Two outputs that are broken in the same way would compare equal, so the file must also be
    // one that the lister can read through.
    const DviListing listing = listDvi(out);
    ASSERT_TRUE(listing.ok) << listing.error;
}

// The expected magnification is 1000 times the smaller of the cell-to-page ratios, rounded down.
// Two A4 pages on A4 landscape have cells of 148.5mm by 210mm: 148.5/210 and 210/297 both give
// 707. For 3x2 the cells are 99mm by 105mm, and 105/297 gives 353. The 14 pages make a booklet of
// 16, with * for the two that are absent: the first sheet has *,1 on its front and 2,* on its
// back, and the next starts with 14,3.
TEST(PrintJobRun, TheOutputIsThatOfTheLayoutItShows) {
    const Bytes a4 = ruledPages(14, "papersize=210mm,297mm");
    const struct {
        std::vector<std::string> options;
        const char* line; // the start of the console's line after "Job: "
    } cases[] = {
        {{"--booklet"}, "--mag=707 --paper=297mm,210mm --headers '[*,1,2,*,14,3,"},
        {{"--booklet", "--side=front"}, "--mag=707 --paper=297mm,210mm --headers '[*,1,14,3,"},
        {{"--booklet", "--side=back"}, "--mag=707 --paper=297mm,210mm --headers '[2,*,4,13,"},
        {{"--booklet=8"}, "--mag=707 --paper=297mm,210mm --headers '[8,1,2,7,"},
        {{"--nup=2"}, "--mag=707 --paper=297mm,210mm --headers '[1,2,3,"},
        {{"--nup=4"}, "--mag=500 --paper=210mm,297mm --headers '[1,2,3,"},
        {{"--nup=3x2"}, "--mag=353 --paper=297mm,210mm --headers '[1,2,3,"},
        {{"--nup=2", "--paper=letter"}, "--mag=665 --paper=11in,8.5in --headers '[1,2,"},
        {{"--nup=2", "--paper=A4-landscape"}, "--mag=707 --paper=297mm,210mm --headers"},
        // Any length a papersize special takes is the sheet's: 73.8mm x 100mm here.
        {{"--nup=2", "--paper=13762236sp,100mm"}, "--mag=175 --paper=13762236sp,100mm"},
    };
    for (const auto& c : cases) {
        // The second option, where there is one, tells apart cases that start alike, such as the
        // booklets with a side.
        SCOPED_TRACE(c.options.front() + (c.options.size() > 1 ? " " + c.options[1] : ""));
        TestRun job(Edition::v0_8b);
        job.writeFile("in.dvi", a4);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"in.dvi", "out.dvi"});
        ASSERT_EQ(job.runProgram(arguments), 0) << job.platform.console;
        const std::vector<std::string> shown = jobLine(job.platform.console);
        // The four words are the magnification, the paper, --headers and the layout. The count is
        // asserted because shown[1] is read further down.
        ASSERT_EQ(shown.size(), 4u) << job.platform.console;
        EXPECT_TRUE(shownLine(shown).starts_with(c.line)) << shownLine(shown);

        TestRun byHand(Edition::v0_8b);
        byHand.writeFile("in.dvi", a4);
        std::vector<std::string> given = shown;
        given.insert(given.end(), {"in.dvi", "out.dvi"});
        ASSERT_EQ(byHand.runProgram(given), 0) << byHand.platform.console;
        // The shown line is an ordinary layout given by hand, so running it must not announce a
        // job again.
        EXPECT_EQ(byHand.platform.console.find("Job: "), std::string::npos);
        const Bytes out = job.readFile("out.dvi");
        EXPECT_EQ(out, byHand.readFile("out.dvi"));
        const DviListing listing = listDvi(out);
        ASSERT_TRUE(listing.ok) << listing.error;
        // The sheet's paper and every page's header, whichever pages the first sheet holds.
        const std::string paper = "papersize=" + shown[1].substr(std::string("--paper=").size());
        // With --side=back the layout never picks page 3, since 3 falls on the front of the second
        // sheet. Its header must be in the output all the same, and the shown line carries
        // --headers.
        for (const std::string& text : {paper, std::string("header=page3.pro")})
            EXPECT_NE(std::find(listing.lines.begin(), listing.lines.end(), "xxx1 '" + text + "'"),
                      listing.lines.end())
                << text;
    }
}

// Every option a job takes, on documents with and without their size: the line given by hand
// makes the same bytes, whatever form it takes.
TEST(PrintJobRun, EveryJobLineMakesTheSameFileByHand) {
    const Bytes stated = ruledPages(10, "papersize=210mm,297mm");
    // This differs from the document above only in the space after the comma. The line must still
    // show the paper without it, as one word.
    const Bytes spaced = ruledPages(10, "papersize=210mm, 297mm");
    const Bytes unstated = ruledPages(10, "");
    DviBuilder b;
    b.pre();
    // Three sizes among four pages, with the first and last alike. Taken whole, the document has
    // no single page size, but the selection [1,4] picks two A4 pages and so gets the same 707 as
    // a document of one size.
    for (const char* size : {"210mm,297mm", "148mm,210mm", "297mm,210mm", "210mm,297mm"})
        b.page(1, special(std::string("papersize=") + size) + setRule(100 * mm, 100 * mm));
    const Bytes mixed = b.finish();
    const Bytes points = ruledPages(4, "papersize=49.6pc,700bp");
    const Bytes square = ruledPages(2, "papersize=50mm,50mm");
    const struct {
        const char* name;
        // A reference is enough, as the documents are locals of this test that outlive the table.
        const Bytes& document;
        std::vector<std::string> options;
        // With margins and gaps, the cells are what remains: for 2 by 2 on A4, 210mm less two
        // margins of 5mm and one gap of 3mm leaves 98.5mm a cell, and 98.5/210 gives 469. The
        // height leaves 142mm, and 142/297 gives 478, so the width decides.
        const char* line;
    } cases[] = {
        {"2-up", stated, {"--nup=2"}, "--mag=707 --paper=297mm,210mm --headers '[1,"},
        {"a grid", stated, {"--nup=4x8", "--paper=a3"}, "--mag=176 --paper=297mm,420mm"},
        {"frames, the size stated",
         stated,
         {"--nup=2", "--frame"},
         "--mag=707 --paper=297mm,210mm --headers --frame --page-size=210mm,297mm '"},
        {"frames, the size given",
         unstated,
         {"--frame", "--nup=4", "--page-size=a4"},
         "--mag=500 --paper=210mm,297mm --headers --frame --page-size=210mm,297mm '"},
        {"a size with a space", spaced, {"--booklet"}, "--mag=707 --paper=297mm,210mm --headers"},
        {"a selection", stated, {"--booklet=4", "--side=back", "[2..9]"}, "--mag=707"},
        {"creep", stated, {"--booklet", "--creep=0.5mm"}, "--booklet --creep=0.5mm"},
        {"pages of several sizes", mixed, {"--nup=2", "--paper=a4"}, "--nup=2 --paper=a4"},
        // Pages that fit their cells exactly get that magnification: 700bp in 7in is 720.
        {"an exact fit", points, {"--nup=1x2", "--paper=legal"}, "--mag=720 --paper=8.5in,14in"},
        {"an exact fit, larger", square, {"--nup=1x1", "--paper=11in,17in"}, "--mag=5588"},
        {"margins and gaps",
         stated,
         {"--nup=4", "--margin=5mm", "--gap=3mm"},
         "--mag=469 --paper=210mm,297mm --headers '"},
        {"right to left", stated, {"--booklet", "--binding=right"}, "--mag=707"},
        {"marks",
         stated,
         {"--booklet", "--margin=1cm", "--marks"},
         "--booklet --margin=1cm --marks"},
        {"every option of a 2-up",
         unstated,
         {"--nup=2", "--paper=letter", "--page-size=a4", "--margin=0.25in", "--gap=2mm",
          "--binding=right", "--frame", "--marks", "[2..7]"},
         "--nup=2 --paper=letter --page-size=a4 --margin=0.25in --gap=2mm --binding=right "
         "--frame --marks '[2..7]'"},
        {"one size, but the document's", mixed, {"--nup=2", "[1,4]"}, "--mag=707"},
        {"creep with all the options",
         unstated,
         {"--booklet=8", "--side=front", "--creep=1mm", "--paper=letter", "--page-size=a4",
          "--frame", "[1..10]"},
         "--booklet=8 --side=front --creep=1mm --paper=letter --page-size=a4 --frame '[1..10]'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectTheLineMakesTheSameFile(c.document, c.options, c.line);
    }
}

// A selection without a layout after it is allowed in a job. The shown layout lists the picked
// pages one by one, so [3..6] comes back as [3,4,5,6], followed by the 2-up layout.
TEST(PrintJobRun, ASelectionAlonePicksThePages) {
    TestRun t(Edition::v0_8b);
    t.writeFile("in.dvi", ruledPages(8, "papersize=210mm,297mm"));
    ASSERT_EQ(t.runProgram({"--nup=2", "[3..6]", "in.dvi", "out.dvi"}), 0) << t.platform.console;
    const std::vector<std::string> shown = jobLine(t.platform.console);
    // Asserted, since shown[3] is read next.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(shown[3].starts_with("[3,4,5,6]2:0(")) << shown[3];
}

// The option wins over the special: the document says A4, but with --page-size=a5 the sheet is A5
// landscape and the cells are 105mm by 148mm. 148/210 gives 704, less than the 709 of 105/148. A
// special such as papersize=a4 counts as stating no size, and --frame needs a size even with a
// layout given by hand.
TEST(PrintJobRun, TheDocumentsPageSizeComesFromItsFirstPageOrTheOption) {
    const struct {
        const char* name;
        Bytes dvi;
        std::vector<std::string> options;
        int exitCode;
        const char* line; // the start of the job's line; nullptr: refused
    } cases[] = {
        {"no papersize special", ruledPages(4, ""), {"--booklet"}, 2, nullptr},
        {"none, but the option",
         ruledPages(4, ""),
         {"--booklet", "--page-size=letter"},
         0,
         "--mag=647 --paper=11in,8.5in"},
        {"the option over the special",
         ruledPages(4, "papersize=210mm,297mm"),
         {"--page-size=a5", "--nup=2"},
         0,
         "--mag=704 --paper=210mm,148mm"},
        {"a special that states no size", ruledPages(4, "papersize=a4"), {"--nup=2"}, 2, nullptr},
        {"frames need it too", ruledPages(4, ""), {"--frame", "1:0"}, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t(Edition::v0_8b);
        t.writeFile("in.dvi", c.dvi);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"in.dvi", "out.dvi"});
        EXPECT_EQ(t.runProgram(arguments), c.exitCode) << t.platform.console;
        if (c.line == nullptr) {
            // The refusal must name the option that would supply the size.
            EXPECT_NE(t.platform.console.find("--page-size=SIZE"), std::string::npos)
                << t.platform.console;
            // Nothing but the input is there afterwards, neither an output nor a file left over
            // from writing one.
            EXPECT_EQ(t.platform.fileNames(), std::vector<std::string>{"in.dvi"});
            continue;
        }
        const std::vector<std::string> shown = jobLine(t.platform.console);
        ASSERT_EQ(shown.size(), 4u) << t.platform.console;
        // The first two words are joined again, as the expected text covers both the magnification
        // and the paper.
        EXPECT_TRUE((shown[0] + " " + shown[1]).starts_with(c.line)) << shown[0] << shown[1];
    }
}

// The cases cover bad usage, options that don't go together, and jobs that can't be laid out. They
// share one outcome: exit code 2, a message, no job line and no new file.
TEST(PrintJobRun, EveryRefusalComesBeforeTheJobLineAndWritesNothing) {
    const Bytes four = ruledPages(4, "papersize=210mm,297mm");
    const Bytes fourteen = ruledPages(14, "papersize=210mm,297mm");
    // One page more than 437 signatures of 8 hold (3496), so the booklet needs 438 of them, which
    // is the 3504 pages that the message gives.
    const Bytes many = ruledPages(3497, "papersize=210mm,297mm");
    const struct {
        std::vector<std::string> arguments;
        const char* text;                // a part of the console
        // The default lets most rows leave the document out. Only the page limit and the creep
        // limit need a longer one.
        const Bytes* document = nullptr; // nullptr: four pages
    } cases[] = {
        {{"--nup=2", "2:0", "in.dvi", "out.dvi"}, "a print job makes its own layout"},
        {{"--booklet", "[1..2]2:0", "in.dvi", "out.dvi"}, "a print job makes its own layout"},
        {{"--booklet", "[1..2", "in.dvi", "out.dvi"}, "a print job makes its own layout"},
        {{"--booklet", "in.dvi"}, "Usage: Folimar"},
        {{"in.dvi", "out.dvi"}, "Usage: Folimar"},
        {{"--side=front", "in.dvi", "out.dvi"}, "--side is for --booklet"},
        {{"--nup=9x9", "in.dvi", "out.dvi"}, "bad value in --nup=9x9"},
        {{"--nup=8x8", "in.dvi", "out.dvi"}, "32 cells at most"},
        {{"--nup=2", "--paper=1mm,1mm", "in.dvi", "out.dvi"}, "the sheet 1mm,1mm is too small"},
        {{"--nup=2", "--paper=1sp,1sp", "in.dvi", "out.dvi"}, "the sheet 1sp,1sp is too small"},
        {{"--nup=2", "--paper=16384pt,16384pt", "in.dvi", "out.dvi"}, "bad paper size"},
        {{"--booklet=8", "in.dvi", "out.dvi"}, "takes 3504 pages", &many},
        {{"--nup=2", "--mag=500", "in.dvi", "out.dvi"}, "--mag is for a layout given by hand"},
        {{"--booklet", "--creep=50mm", "in.dvi", "out.dvi"},
         "the most that fits is --creep=",
         &fourteen},
        {{"--nup=2", "[]", "in.dvi", "out.dvi"}, "the selection picks no pages"},
        {{"--nup=2", "--margin=150mm", "in.dvi", "out.dvi"}, "within its margins and gaps"},
        {{"--nup=2", "--margin=5mm", "2:0", "in.dvi", "out.dvi"}, "makes its own layout"},
        {{"--gap=5mm", "2:0", "in.dvi", "out.dvi"}, "--gap is for --nup or --booklet"},
    };
    for (const auto& c : cases) {
        // Reading arguments[1] relies on each row having at least two arguments, so a new row must
        // keep to that.
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
        TestRun t(Edition::v0_8b);
        t.writeFile("in.dvi", c.document != nullptr ? *c.document : four);
        EXPECT_EQ(t.runProgram(c.arguments), 2);
        EXPECT_NE(t.platform.console.find(c.text), std::string::npos) << t.platform.console;
        // A job line printed ahead of a refusal would offer the user a layout that the program did
        // not make.
        EXPECT_EQ(t.platform.console.find("Job: "), std::string::npos) << t.platform.console;
        EXPECT_EQ(t.platform.fileNames(), std::vector<std::string>{"in.dvi"});
    }
}

} // namespace
} // namespace folimar::test
