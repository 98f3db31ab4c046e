// Every command of the READMEs and of the manual page's examples, run on documents of ruled
// pages and rendered by dvisvgm as a user prints them: each prints right, with every page's
// paper on its sheet, whole, at the output's scale and clear of the others.

#include "tests/driver/disk_run.hpp"
#include "tests/driver/sheet_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The POSIX build renders; the Windows one is compared with it byte for byte.
#if !defined(_WIN32)
namespace folimar::test {
namespace {

// Reads commands out of two documentation files and runs them, so a command changed there is
// tested with no change here. The two recipe readers turn text into argument lists; the test pairs
// each with a built document by the input's file name, runs it, renders it and hands every sheet
// to expectPrintsRight. The expected page size uses the magnification in the output itself, so the
// checks suit any layout but do not fix the scale a command must give. A new input name needs an
// entry among the documents.
constexpr double tolerance = 0.1; // mm

struct Recipe {
    std::string where;                  // the file and what it shows, for the failure's trace
    std::vector<std::string> arguments; // the program's name first
};

std::string fileText(const std::string& name) {
    std::ifstream in(std::string(FOLIMAR_SOURCE_DIR) + "/" + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The words of a command as a shell splits them, with its quote: single quotes for a POSIX
// shell, double quotes for cmd.exe.
std::vector<std::string> words(const std::string& command, char quote = '\'') {
    std::vector<std::string> split;
    std::string word;
    bool quoted = false, any = false;
    for (const char ch : command) {
        if (ch == quote) {
            quoted = !quoted;
            any = true;
        } else if (ch == ' ' && !quoted) {
            if (any) split.push_back(word);
            word.clear();
            any = false;
        } else {
            word += ch;
            any = true;
        }
    }
    if (any) split.push_back(word);
    return split;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the text put in, so that text is never replaced again. from must
    // not be empty, or the loop would not end.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text closed by a line feed counts as a line; a last line without one is left out.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The README's commands, and the forms of its table's A4 and letter columns.
std::vector<Recipe> readmeRecipes() {
    std::vector<Recipe> recipes;
    for (const std::string& line : linesOf(fileText("README.md"))) {
        // Commands are indented by four spaces, and a line with [OPTIONS] shows the general form,
        // which cannot run. Cutting the indent makes the program's name the first word.
        if (line.starts_with("    folimar-0.8") && line.find("[OPTIONS]") == std::string::npos)
            recipes.push_back({"README: " + line, words(line.substr(4))});
        if (!line.starts_with("| ")) continue;
        // | job | layout | sheets | A4 pages | letter pages |
        std::vector<std::string> cells;
        // at stands on the space after a bar, so the cell starts one further on. In "| a | b |"
        // bar is first 3, which gives a, and at moves to 5 for b.
        for (std::size_t at = 1, bar; (bar = line.find(" |", at)) != std::string::npos;
             at = bar + 2)
            cells.push_back(line.substr(at + 1, bar - at - 1));
        if (cells.size() != 5 || !cells[1].starts_with('`')) continue;
        const std::string layout = cells[1].substr(1, cells[1].size() - 2);
        for (int column : {3, 4}) {
            std::string form = cells[static_cast<std::size_t>(column)];
            // A cell holds either a whole form in backticks, or "add" and the options to put
            // before the row's layout; one with neither gives no command.
            const bool added = form.starts_with("add `");
            if (!form.starts_with('`') && !added) continue;
            form = form.substr(form.find('`') + 1);
            form = form.substr(0, form.find('`'));
            // The usage text's selection names pages up to 120.
            const bool long120 = layout.find("#101") != std::string::npos;
            const std::string document =
                std::string(column == 3 ? "a4" : "letter") + (long120 ? "-120" : "") + ".dvi";
            std::vector<std::string> arguments = {"folimar-0.8b"};
            for (const std::string& w : words(form))
                arguments.push_back(w);
            if (added) arguments.push_back(layout);
            arguments.insert(arguments.end(), {document, "out.dvi"});
            recipes.push_back({"README's table: " + form, arguments});
        }
    }
    return recipes;
}

// The commands of the README for Windows, as typed in cmd.exe: each after its description.
std::vector<Recipe> windowsRecipes() {
    std::vector<Recipe> recipes;
    for (const std::string& line : linesOf(fileText("docs/README-windows.txt"))) {
        const std::size_t at = line.find("folimar-0.8");
        if (!line.starts_with("    ") || at == std::string::npos ||
            line.find("[OPTIONS]") != std::string::npos)
            continue;
        recipes.push_back({"README-windows: " + line, words(line.substr(at), '"')});
    }
    return recipes;
}

// The commands of the manual page's examples, their continuation lines joined.
std::vector<Recipe> manualRecipes() {
    std::vector<Recipe> recipes;
    std::string command;
    bool example = false; // between .EX and .EE
    for (std::string line : linesOf(fileText("docs/folimar.1"))) {
        if (line == ".EX" || line == ".EE") example = line == ".EX";
        if (!example) continue;
        // The roff escapes are undone before the command is split, because words knows a quote
        // only as a plain character.
        line = replaced(replaced(line, "\\-", "-"), "\\(aq", "'");
        if (!command.empty()) {
            command += " " + line.substr(line.find_first_not_of(' '));
        } else if (line.starts_with("folimar-0.8")) {
            command = line;
        } else {
            continue;
        }
        // \e prints a backslash, the shell's sign that the command goes on. Its three characters,
        // with the space, are cut and command stays filled, which makes the next line join it; a
        // line without the sign completes the command.
        if (command.ends_with(" \\e")) {
            command.resize(command.size() - 3);
            continue;
        }
        recipes.push_back({"manual: " + command, words(command)});
        command.clear();
    }
    return recipes;
}

struct Document {
    const char* name;
    Bytes bytes;
    double width, height; // mm
};

void expectPrintsRight(const RenderedSheet& sheet, double pageWidth, double pageHeight,
                       double scale) {
    for (std::size_t i = 0; i < sheet.pages.size(); ++i) {
        const Rect& p = sheet.pages[i].paper;
        SCOPED_TRACE("page " + std::to_string(sheet.pages[i].number));
        EXPECT_NEAR(p.width, pageWidth * scale, tolerance);
        EXPECT_NEAR(p.height, pageHeight * scale, tolerance);
        EXPECT_GE(p.x, -tolerance);
        EXPECT_GE(p.y, -tolerance);
        EXPECT_LE(p.x + p.width, sheet.width + tolerance);
        EXPECT_LE(p.y + p.height, sheet.height + tolerance);
        // Each pair is looked at once. Papers overlap only if they share more than the tolerance
        // in both directions: with one from 0 to 148.5 mm and the next from 148.5 to 297 mm,
        // across is 0 and the check passes.
        for (std::size_t j = i + 1; j < sheet.pages.size(); ++j) {
            const Rect& q = sheet.pages[j].paper;
            const double across = std::min(p.x + p.width, q.x + q.width) - std::max(p.x, q.x);
            const double down = std::min(p.y + p.height, q.y + q.height) - std::max(p.y, q.y);
            EXPECT_FALSE(across > tolerance && down > tolerance)
                << "overlaps page " << sheet.pages[j].number;
        }
    }
}

TEST(Recipes, EveryCommandOfTheReadmeAndTheManualPrintsRight) {
    const auto dvisvgm = dvisvgmProgram();
    if (!dvisvgm) {
        if (std::getenv("FOLIMAR_RENDER_REQUIRED") != nullptr) ADD_FAILURE() << "no dvisvgm";
        GTEST_SKIP() << "dvisvgm is not installed";
    }
    const std::vector<Document> documents = {
        {"doc.dvi", ruledDocument(24, 210, 297, "papersize=210mm,297mm"), 210, 297},
        {"a4.dvi", ruledDocument(8, 210, 297, "papersize=210mm,297mm"), 210, 297},
        {"letter.dvi", ruledDocument(8, 215.9, 279.4, "papersize=8.5in,11in"), 215.9, 279.4},
        {"a4-120.dvi", ruledDocument(120, 210, 297, "papersize=210mm,297mm"), 210, 297},
        {"book.dvi", ruledDocument(120, 210, 297, "papersize=210mm,297mm"), 210, 297},
        {"letter-120.dvi", ruledDocument(120, 215.9, 279.4, "papersize=8.5in,11in"), 215.9, 279.4},
        // Like the example in the sources: letter pages that state no paper size.
        {"paper.dvi", ruledDocument(8, 215.9, 279.4, ""), 215.9, 279.4},
        {"in.dvi", ruledDocument(120, 215.9, 279.4, ""), 215.9, 279.4},
    };
    std::vector<Recipe> recipes = readmeRecipes();
    const std::size_t fromReadme = recipes.size();
    for (Recipe& r : manualRecipes())
        recipes.push_back(std::move(r));
    ASSERT_GE(fromReadme, 10u);
    ASSERT_GE(recipes.size() - fromReadme, 15u);
    const std::size_t fromBoth = recipes.size();
    for (Recipe& r : windowsRecipes())
        recipes.push_back(std::move(r));
    ASSERT_GE(recipes.size() - fromBoth, 15u);
    for (const Recipe& recipe : recipes) {
        SCOPED_TRACE(recipe.where);
        ASSERT_GE(recipe.arguments.size(), 3u);
        const std::string input = recipe.arguments[recipe.arguments.size() - 2];
        const Document* document = nullptr;
        for (const Document& d : documents)
            if (input == d.name) document = &d;
        ASSERT_NE(document, nullptr) << input;
        DiskRun t(recipe.arguments.front() == "folimar-0.8" ? Edition::v0_8 : Edition::v0_8b);
        t.writeFile(input, document->bytes);
        std::vector<std::string> arguments(recipe.arguments.begin() + 1,
                                           recipe.arguments.end() - 1);
        arguments.push_back("out.dvi");
        ASSERT_EQ(t.runProgram(arguments), 0) << t.platform.console;
        const Bytes out = t.readFile("out.dvi");
        ASSERT_GE(out.size(), 14u);
        const double scale = static_cast<double>(static_cast<std::uint32_t>(
                                 out[10] << 24 | out[11] << 16 | out[12] << 8 | out[13])) /
                             1000;
        const std::vector<RenderedSheet> sheets = renderSheets(*dvisvgm, t, "out.dvi");
        ASSERT_FALSE(sheets.empty());
        for (std::size_t s = 0; s < sheets.size(); ++s) {
            SCOPED_TRACE("sheet " + std::to_string(s + 1));
            expectPrintsRight(sheets[s], document->width, document->height, scale);
        }
    }
}

} // namespace
} // namespace folimar::test
#endif
