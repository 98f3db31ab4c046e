// folimar_draw_sheets: draws the sheets of DVI files written by Folimar as one SVG picture.
//
//     folimar_draw_sheets LABEL=FILE... > picture.svg
//
// One row per file, captioned with LABEL (the layout argument that made the file). Each sheet
// is drawn as letter paper, turned to landscape in a row that puts two pages or more on a
// sheet; each input page placed on it as the outline of its own letter paper, shrunk by the
// file's magnification and moved by the page's offsets, with its page number written where
// the page's largest type sits, so the picture shows what a DVI viewer would show.
//
// Folimar writes a sheet as
//     bop c[10] p[4], then per placed page: push [right4 x] [down4 y] <page body> pop, then eop
// and this tool reads that shape back, following the page bodies command by command.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace dvi {
inline constexpr std::uint8_t set1 = 128, set_rule = 132, put1 = 133, put_rule = 137, nop = 138,
                              bop = 139, eop = 140, push = 141, pop = 142, right1 = 143,
                              right4 = 146, w0 = 147, w1 = 148, x0 = 152, x1 = 153, down1 = 157,
                              down4 = 160, y0 = 161, y1 = 162, z0 = 166, z1 = 167, fnt_num_0 = 171,
                              fnt1 = 235, xxx1 = 239, fnt_def1 = 243, pre = 247, post = 248;
} // namespace dvi

// Bytes of parameters after each opcode, where the opcode alone decides them; -1 where it does
// not (specials and font definitions carry their own lengths) or where the command has no place
// in a page.
constexpr std::array<int, 256> makeParameterLength() {
    std::array<int, 256> n{};
    for (int op = 0; op < 256; ++op)
        n[op] = -1;
    for (int op = 0; op < 128; ++op)
        n[op] = 0; // set_char_i
    for (int k = 0; k < 4; ++k) {
        n[dvi::set1 + k] = k + 1;                // set1..set4
        n[dvi::put1 + k] = k + 1;                // put1..put4
        n[dvi::right1 + k] = k + 1;              // right1..right4
        n[dvi::w1 + k] = n[dvi::x1 + k] = k + 1; // w1..w4, x1..x4
        n[dvi::down1 + k] = k + 1;               // down1..down4
        n[dvi::y1 + k] = n[dvi::z1 + k] = k + 1; // y1..y4, z1..z4
        n[dvi::fnt1 + k] = k + 1;                // fnt1..fnt4
    }
    n[dvi::set_rule] = n[dvi::put_rule] = 8;
    n[dvi::nop] = n[dvi::push] = n[dvi::pop] = 0;
    n[dvi::w0] = n[dvi::x0] = n[dvi::y0] = n[dvi::z0] = 0;
    for (int op = dvi::fnt_num_0; op < dvi::fnt1; ++op)
        n[op] = 0;
    return n;
}
constexpr std::array<int, 256> parameterLength = makeParameterLength();

// Ends the run with a message naming the file and the byte where reading stopped.
struct DviError {
    std::size_t offset;
    std::string text;
};

constexpr double letterWidth = 8.5, letterHeight = 11; // inches

struct PlacedPage {
    double x = 0, y = 0; // the page's offsets, in inches
    // The first character in the page's largest font: where a viewer shows the page number.
    bool hasType = false;
    double typeX = 0, typeY = 0, typeSize = 0; // in inches, relative to the sheet's DVI origin
    std::string number;                        // from the sheet's counts; "?" when they cannot say
};

struct Sheet {
    std::array<std::int32_t, 10> counts{};
    std::vector<PlacedPage> pages;
};

struct Row {
    std::string label, file;
    std::vector<Sheet> sheets;
    double scale = 1; // the magnification: a page's paper shrinks with its contents
};

class DviReader {
  public:
    explicit DviReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    double scale() const { return scale_; }

    std::vector<Sheet> readSheets() {
        readPreamble();
        std::vector<Sheet> sheets;
        for (;;) {
            const std::size_t at = pos_;
            const std::uint8_t op = unsignedParameter(1);
            if (op == dvi::bop) {
                sheets.push_back(readSheet());
            } else if (op == dvi::nop) {
            } else if (op >= dvi::fnt_def1 && op < dvi::fnt_def1 + 4) {
                readFontDef(op);
            } else if (op == dvi::post) {
                return sheets;
            } else {
                throw DviError{at, "opcode " + std::to_string(op) + " between pages"};
            }
        }
    }

  private:
    struct Registers {
        std::int64_t h = 0, v = 0, w = 0, x = 0, y = 0, z = 0;
    };
    struct Font {
        std::int64_t k = 0;
        std::int64_t size = 0; // s[4], in DVI units
    };

    std::uint32_t unsignedParameter(int n) {
        if (bytes_.size() - pos_ < static_cast<std::size_t>(n))
            throw DviError{pos_, "file ends inside a command"};
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | bytes_[pos_++];
        return v;
    }

    std::int32_t signedParameter(int n) {
        const std::uint32_t v = unsignedParameter(n);
        const int unused = 32 - 8 * n;
        return static_cast<std::int32_t>(v << unused) >> unused;
    }

    void skip(std::uint32_t n) {
        if (bytes_.size() - pos_ < n) throw DviError{pos_, "file ends inside a command"};
        pos_ += n;
    }

    // pre i[1] num[4] den[4] mag[4] k[1] x[k]
    void readPreamble() {
        if (unsignedParameter(1) != dvi::pre || unsignedParameter(1) != 2)
            throw DviError{0, "not a DVI file (no pre with id 2)"};
        const double num = signedParameter(4), den = signedParameter(4), mag = signedParameter(4);
        if (num <= 0 || den <= 0 || mag <= 0) throw DviError{2, "num, den or mag not positive"};
        // DVI units are num/den of 10^-7 m, enlarged by mag/1000; an inch is 254000 of 10^-7 m.
        inchesPerUnit_ = num / den * mag / 1000 / 254000;
        scale_ = mag / 1000;
        skip(unsignedParameter(1));
    }

    // fnt_def1..4 k[1..4] c[4] s[4] d[4] a[1] l[1] n[a+l]
    void readFontDef(std::uint8_t op) {
        Font f;
        f.k = op == dvi::fnt_def1 + 3 ? signedParameter(4)
                                      : unsignedParameter(op - dvi::fnt_def1 + 1);
        skip(4);
        f.size = signedParameter(4);
        skip(4);
        const std::uint32_t a = unsignedParameter(1), l = unsignedParameter(1);
        skip(a + l);
        for (Font& known : fonts_)
            if (known.k == f.k) {
                known = f;
                return;
            }
        fonts_.push_back(f);
    }

    double fontSize(std::int64_t k) const {
        for (const Font& f : fonts_)
            if (f.k == k) return f.size * inchesPerUnit_;
        return 0; // an undefined font draws no number
    }

    // The bop's own opcode is read; reads to the end of its eop.
    Sheet readSheet() {
        Sheet sheet;
        for (std::int32_t& c : sheet.counts)
            c = signedParameter(4);
        skip(4); // p[4]
        for (;;) {
            const std::size_t at = pos_;
            const std::uint8_t op = unsignedParameter(1);
            if (op == dvi::eop) break;
            if (op == dvi::nop) continue;
            if (op >= dvi::fnt_def1 && op < dvi::fnt_def1 + 4) {
                readFontDef(op);
                continue;
            }
            if (op != dvi::push)
                throw DviError{at, "opcode " + std::to_string(op) +
                                       " on a sheet outside the pages placed on it"};
            sheet.pages.push_back(readPlacedPage());
        }
        numberPages(sheet);
        return sheet;
    }

    // The push that opens the placed page is read; reads to its matching pop.
    PlacedPage readPlacedPage() {
        PlacedPage page;
        Registers r;
        // The offsets come first, as right4 then down4, each only where it is not 0. They move
        // the page like any other movement, so h and v start from them.
        if (peek() == dvi::right4) {
            ++pos_;
            r.h = signedParameter(4);
        }
        if (peek() == dvi::down4) {
            ++pos_;
            r.v = signedParameter(4);
        }
        page.x = r.h * inchesPerUnit_;
        page.y = r.v * inchesPerUnit_;
        std::vector<Registers> stack;
        std::int64_t font = -1;
        double largest = 0;
        for (;;) {
            const std::size_t at = pos_;
            const std::uint8_t op = unsignedParameter(1);
            const int n = parameterLength[op];
            if (op == dvi::pop) {
                if (stack.empty()) return page;
                r = stack.back();
                stack.pop_back();
            } else if (op == dvi::push) {
                stack.push_back(r);
            } else if (op < dvi::set_rule || (op >= dvi::put1 && op < dvi::put_rule)) {
                if (n > 0) skip(static_cast<std::uint32_t>(n)); // the character code itself
                // Without the font's metrics a set's width is unknown, so h stays; only the
                // first character of the largest type is drawn, and its place is exact.
                const double size = fontSize(font);
                if (size > largest) {
                    largest = size;
                    page.hasType = true;
                    page.typeX = r.h * inchesPerUnit_;
                    page.typeY = r.v * inchesPerUnit_;
                    page.typeSize = size;
                }
            } else if (op == dvi::set_rule || op == dvi::put_rule) {
                skip(4);
                const std::int32_t width = signedParameter(4);
                if (op == dvi::set_rule) r.h += width;
            } else if (op >= dvi::right1 && op < dvi::w0) {
                r.h += signedParameter(n);
            } else if (op >= dvi::w0 && op < dvi::x0) {
                if (n > 0) r.w = signedParameter(n);
                r.h += r.w;
            } else if (op >= dvi::x0 && op < dvi::down1) {
                if (n > 0) r.x = signedParameter(n);
                r.h += r.x;
            } else if (op >= dvi::down1 && op < dvi::y0) {
                r.v += signedParameter(n);
            } else if (op >= dvi::y0 && op < dvi::z0) {
                if (n > 0) r.y = signedParameter(n);
                r.v += r.y;
            } else if (op >= dvi::z0 && op < dvi::fnt_num_0) {
                if (n > 0) r.z = signedParameter(n);
                r.v += r.z;
            } else if (op >= dvi::fnt_num_0 && op < dvi::fnt1) {
                font = op - dvi::fnt_num_0;
            } else if (op >= dvi::fnt1 && op < dvi::xxx1) {
                font = op == dvi::fnt1 + 3 ? signedParameter(4) : unsignedParameter(n);
            } else if (op >= dvi::xxx1 && op < dvi::fnt_def1) {
                // xxx1..4 k[1..4] x[k]
                const int size = op - dvi::xxx1 + 1;
                const std::int32_t k = size == 4 ? signedParameter(4) : unsignedParameter(size);
                if (k < 0) throw DviError{at, "special of negative length"};
                skip(static_cast<std::uint32_t>(k));
            } else if (op >= dvi::fnt_def1 && op < dvi::pre) {
                readFontDef(op);
            } else if (op == dvi::nop) {
            } else {
                throw DviError{at, "opcode " + std::to_string(op) + " inside a page"};
            }
        }
    }

    int peek() const { return pos_ < bytes_.size() ? bytes_[pos_] : -1; }

    // The counts hold the numbers of the pages placed by the first ten sheet specs, and 0 for a
    // spec that placed nothing, which has no push either. So when the non-zero counts match the
    // placed pages one for one, they are the pages' numbers; otherwise the counts are taken in
    // order (pages numbered 0 leave no other way), and pages beyond the tenth stay unnumbered.
    static void numberPages(Sheet& sheet) {
        std::vector<std::int32_t> nonZero;
        for (std::int32_t c : sheet.counts)
            if (c != 0) nonZero.push_back(c);
        const std::size_t counted = std::min<std::size_t>(sheet.pages.size(), 10);
        for (std::size_t i = 0; i < sheet.pages.size(); ++i) {
            if (i >= counted)
                sheet.pages[i].number = "?";
            else if (nonZero.size() == counted)
                sheet.pages[i].number = std::to_string(nonZero[i]);
            else
                sheet.pages[i].number = std::to_string(sheet.counts[i]);
        }
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    double inchesPerUnit_ = 0;
    double scale_ = 1;
    std::vector<Font> fonts_;
};

// ----- Drawing -----------------------------------------------------------------------------
// Lengths are in inches of the real paper until px turns them into picture units.

constexpr double dviOrigin = 1; // TeX's origin: 1in from the top and left
constexpr double pixelsPerInch = 22;
constexpr double gap = 1.2;           // between the drawn cells
constexpr double legendHeight = 1.4;  // above the first row
constexpr double captionHeight = 1.6; // above each row, for its layout argument
constexpr double sheetCaption = 1.6;  // below each sheet, for the pages it holds
// One colour per sheet spec, in their order, so the same slot looks the same on every sheet.
constexpr std::array<const char*, 4> slotColours = {"#1f5fbf", "#c8461b", "#2e8b3a", "#8a3ab9"};

std::string px(double inches) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", inches * pixelsPerInch);
    return text;
}

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

const char* colourOf(std::size_t slot) {
    return slotColours[slot % slotColours.size()];
}

std::string text(double x, double y, double size, std::string_view attributes,
                 std::string_view content) {
    return "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" font-size=\"" + px(size) + "\" " +
           std::string(attributes) + ">" + std::string(content) + "</text>\n";
}

struct Paper {
    double width, height;
};

// Letter paper, turned when the row's sheets hold pages side by side.
Paper sheetPaper(const Row& row) {
    for (const Sheet& sheet : row.sheets)
        if (sheet.pages.size() > 1) return {letterHeight, letterWidth};
    return {letterWidth, letterHeight};
}

// A page's DVI origin lies 1in in from its own corner, at its own size, and lands on the
// sheet's origin moved by the offsets; magnification shrinks the page about that origin.
double paperLeft(const PlacedPage& p, double scale) {
    return dviOrigin * (1 - scale) + p.x;
}
double paperTop(const PlacedPage& p, double scale) {
    return dviOrigin * (1 - scale) + p.y;
}

// The area, relative to a sheet's top left corner, that every sheet of every row needs: the
// sheet itself and the paper of each placed page, which may stick out of it.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

Box commonBox(const std::vector<Row>& rows) {
    Box b;
    for (const Row& row : rows) {
        const Paper sheet = sheetPaper(row);
        b.right = std::max(b.right, sheet.width);
        b.bottom = std::max(b.bottom, sheet.height);
        for (const Sheet& s : row.sheets)
            for (const PlacedPage& p : s.pages) {
                b.left = std::min(b.left, paperLeft(p, row.scale));
                b.top = std::min(b.top, paperTop(p, row.scale));
                b.right = std::max(b.right, paperLeft(p, row.scale) + letterWidth * row.scale);
                b.bottom = std::max(b.bottom, paperTop(p, row.scale) + letterHeight * row.scale);
            }
    }
    return b;
}

// (left, top) is the sheet's top left corner in the picture.
void drawSheet(std::string& svg, const Sheet& sheet, const Paper& paper, double scale, double left,
               double top) {
    svg += "<g transform=\"translate(" + px(left) + "," + px(top) + ")\">\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + px(paper.width) + "\" height=\"" + px(paper.height) +
           "\" fill=\"#ffffff\" stroke=\"#222222\" stroke-width=\"2\"/>\n";
    // The paper of every page first, so that no page's outline covers another page's number.
    for (std::size_t i = 0; i < sheet.pages.size(); ++i) {
        const PlacedPage& p = sheet.pages[i];
        svg += "<rect x=\"" + px(paperLeft(p, scale)) + "\" y=\"" + px(paperTop(p, scale)) +
               "\" width=\"" + px(letterWidth * scale) + "\" height=\"" + px(letterHeight * scale) +
               "\" fill=\"" + colourOf(i) + "\" fill-opacity=\"0.07\" stroke=\"" + colourOf(i) +
               "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
    }
    for (std::size_t i = 0; i < sheet.pages.size(); ++i) {
        const PlacedPage& p = sheet.pages[i];
        const std::string fill = "fill=\"" + std::string(colourOf(i)) + "\"";
        svg += text(paperLeft(p, scale) + 0.15, paperTop(p, scale) + 0.6, 0.5, fill,
                    "page " + escaped(p.number));
        if (p.hasType)
            svg += text(dviOrigin + p.typeX, dviOrigin + p.typeY, p.typeSize,
                        fill + " font-weight=\"bold\"", escaped(p.number));
    }
    svg += "</g>\n";
}

std::string pageList(const Sheet& sheet, std::size_t index) {
    std::string list = "sheet " + std::to_string(index + 1) + ":";
    for (std::size_t i = 0; i < sheet.pages.size(); ++i)
        list += std::string(i == 0 ? " " : ", ") + "<tspan fill=\"" + colourOf(i) +
                "\" font-weight=\"bold\">" + escaped(sheet.pages[i].number) + "</tspan>";
    return sheet.pages.empty() ? list + " empty" : list;
}

std::string drawRows(const std::vector<Row>& rows) {
    const Box box = commonBox(rows);
    const double cellWidth = box.right - box.left;
    const double cellHeight = box.bottom - box.top + sheetCaption;
    std::size_t columns = 1;
    for (const Row& row : rows)
        columns = std::max(columns, row.sheets.size());
    const double width = gap + static_cast<double>(columns) * (cellWidth + gap);
    const double rowHeight = captionHeight + cellHeight + gap;
    const double height = legendHeight + static_cast<double>(rows.size()) * rowHeight + gap;

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + px(width) +
                      "\" height=\"" + px(height) + "\" viewBox=\"0 0 " + px(width) + " " +
                      px(height) +
                      "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#f4f4f0\"/>\n";
    svg += text(gap, gap + 0.5, 0.6, "fill=\"#444444\"",
                "Solid: an output sheet of letter paper. Dashed: the letter paper of each input "
                "page placed on it, at the file's magnification, moved by its offsets. Each page "
                "number stands where that page sets it.");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const double rowTop = legendHeight + gap + static_cast<double>(r) * rowHeight;
        svg += text(gap, rowTop + captionHeight * 0.6, 0.9,
                    "font-family=\"DejaVu Sans Mono, monospace\"", escaped(row.label));
        for (std::size_t s = 0; s < row.sheets.size(); ++s) {
            const double cellLeft = gap + static_cast<double>(s) * (cellWidth + gap);
            const double cellTop = rowTop + captionHeight;
            drawSheet(svg, row.sheets[s], sheetPaper(row), row.scale, cellLeft - box.left,
                      cellTop - box.top);
            svg += text(cellLeft, cellTop + cellHeight - 0.4, 0.85, "", pageList(row.sheets[s], s));
        }
    }
    return svg + "</svg>\n";
}

bool readFile(const std::string& name, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: folimar_draw_sheets LABEL=FILE... > picture.svg\n");
        return 2;
    }
    std::vector<Row> rows;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A layout argument holds no "=", so the first one ends it; the file name may hold more.
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "folimar_draw_sheets: %s: expected LABEL=FILE\n", argv[i]);
            return 2;
        }
        Row row{argument.substr(0, equals), argument.substr(equals + 1), {}};
        std::vector<std::uint8_t> bytes;
        if (!readFile(row.file, bytes)) {
            std::fprintf(stderr, "folimar_draw_sheets: cannot read %s\n", row.file.c_str());
            return 1;
        }
        try {
            DviReader reader(std::move(bytes));
            row.sheets = reader.readSheets();
            row.scale = reader.scale();
        } catch (const DviError& e) {
            std::fprintf(stderr, "folimar_draw_sheets: %s: offset %zu: %s\n", row.file.c_str(),
                         e.offset, e.text.c_str());
            return 1;
        }
        rows.push_back(std::move(row));
    }
    const std::string svg = drawRows(rows);
    std::fwrite(svg.data(), 1, svg.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
