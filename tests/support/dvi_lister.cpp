/*
 * Checks a DVI file strictly and writes each command as a line of text. The scan starts at the
 * end: the trailer leads to post, and the postamble gives the fonts, stack depth and page count
 * that the pages are then held against. The preamble and pages are read forwards up to post, with
 * one shared position that each command moves on. The first contradiction throws, and the outer
 * functions turn that into the listing's error text with its offset.
 */
#include "tests/support/dvi_lister.hpp"

#include <cstdint>
#include <map>
#include <set>

namespace folimar::test {

namespace {

// Ends the scan; caught in listDvi only.
struct ListingFailure {
    std::string text;
};

// The caller has checked the range. The quote and the backslash are escaped, so different bytes
// give different text: 41 27 0A becomes 'A\'\x0A'.
std::string quoted(const Bytes& bytes, std::size_t from, std::size_t length) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = "'";
    for (std::size_t i = from; i < from + length; ++i) {
        const std::uint8_t c = bytes[i];
        if (c == '\'' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 15];
        }
    }
    return text + "'";
}

// Two appends rather than " " + text, which GCC 12 misreads as an overlapping copy.
void appendNumber(std::string& line, std::int64_t value) {
    line += ' ';
    line += std::to_string(value);
}

struct FontDefinition {
    // Kept apart from tail, so a definition with a one-byte number matches one that writes the
    // same number in two bytes.
    std::int64_t k = 0;
    Bytes tail; // c[4] s[4] d[4] a[1] l[1] n[a+l]: what two definitions must share
    // Stays empty when no lines are kept.
    std::string line;
    // Offset of the first byte after the definition.
    std::size_t end = 0;
};

class Scanner {
  public:
    // Without keepLines the scan checks the same and lists nothing, at a fraction of the cost.
    Scanner(const Bytes& bytes, DviListing& listing, bool keepLines)
        : bytes_(bytes), listing_(listing), keepLines_(keepLines) {}

    void scan() {
        // The order matters. The trailer sets the bounds for all later reads, the postamble fills
        // the font table and the figures the pages are compared with, and the preamble sets the
        // position where the pages begin.
        readTrailer();
        std::vector<std::string> postamble = readPostamble();
        readPreamble();
        readPages();
        // Read second but listed last, as it stands in the file. A scan that fails in the preamble
        // or the pages ends without these lines.
        listing_.lines.insert(listing_.lines.end(), postamble.begin(), postamble.end());
    }

  private:
    template <typename MakeLine> void emit(std::vector<std::string>& lines, MakeLine make) {
        // make runs only when lines are kept, so it may build text but must not check anything or
        // move the position; otherwise the two modes would differ.
        if (keepLines_) lines.push_back(make());
    }
    template <typename MakeLine> void emit(MakeLine make) { emit(listing_.lines, make); }

    [[noreturn]] void fail(std::size_t at, const std::string& what) const {
        throw ListingFailure{"offset " + std::to_string(at) + ": " + what};
    }

    // The n bytes at position must end at or before end (itself within the file).
    void need(std::size_t position, std::size_t n, std::size_t end, const char* what) const {
        // position is compared first so that the subtraction cannot wrap. Adding n to position
        // instead could overflow for a large n.
        if (position > end || end - position < n)
            fail(position, std::string(what) + " runs past offset " + std::to_string(end));
    }

    std::uint64_t unsignedAt(std::size_t position, int n, std::size_t end, const char* what) const {
        need(position, static_cast<std::size_t>(n), end, what);
        const std::uint8_t* at = bytes_.data() + position; // need checked all n bytes
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | at[i];
        return v;
    }

    std::int64_t signedAt(std::size_t position, int n, std::size_t end, const char* what) const {
        const std::uint64_t v = unsignedAt(position, n, end, what);
        // The top bit of n bytes, with n from 1 to 4 here. For one byte 255 the sign is 128, and
        // 255 - 256 gives -1.
        const std::uint64_t sign = std::uint64_t{1} << (8 * n - 1);
        return v >= sign ? static_cast<std::int64_t>(v) - static_cast<std::int64_t>(sign << 1)
                         : static_cast<std::int64_t>(v);
    }

    // Values of the 4-byte forms are signed, shorter forms of set, put and fnt unsigned.
    std::int64_t parameter(std::size_t position, int n, bool alwaysSigned, std::size_t end,
                           const char* what) const {
        // One byte 200 is character 200 after set1 but a movement of -56 after right1.
        return alwaysSigned || n == 4
                   ? signedAt(position, n, end, what)
                   : static_cast<std::int64_t>(unsignedAt(position, n, end, what));
    }

    void readTrailer() {
        const std::size_t size = bytes_.size();
        if (size % 4 != 0)
            fail(size, "file length " + std::to_string(size) + " is not a multiple of 4");
        std::size_t fill = 0;
        // Counting stops at eight, which is enough to know that there are too many.
        while (fill < size && fill < 8 && bytes_[size - 1 - fill] == 223)
            ++fill;
        if (fill < 4 || fill > 7)
            fail(size - fill, "the trailer has " + std::to_string(fill) +
                                  (fill > 7 ? " or more" : "") + " bytes 223, not 4 to 7");
        // post_post q[4] i[1] 223...
        if (size < fill + 6) fail(0, "file too short for a trailer");
        const std::size_t id = size - fill - 1;
        if (bytes_[id] != 2 && bytes_[id] != 3)
            fail(id, "trailer id " + std::to_string(bytes_[id]) + ", not 2 or 3");
        directions_ = bytes_[id] == 3;
        // Five back from the id: four bytes of q and the opcode. With 180 bytes and six fill bytes
        // the id is at 173 and post_post at 168.
        postPost_ = id - 5;
        if (bytes_[postPost_] != 249) fail(postPost_, "no post_post before the trailer id");
        const std::uint64_t q = unsignedAt(id - 4, 4, id, "q");
        // The range is tested first, since q may be any 32-bit number and bytes_[q] is read
        // without a check. Read unsigned, a pointer of -1 is too large and fails here.
        if (q >= postPost_ || bytes_[q] != 248)
            fail(id - 4, "q = " + std::to_string(q) + " does not name a post");
        post_ = static_cast<std::size_t>(q);
    }

    // The caller has seen an opcode from 243 to 246 at this place. end is post_post for the
    // postamble and post for the pages, so a definition cannot run into what follows.
    FontDefinition readFontDef(std::size_t at, std::size_t end) const {
        // The number of bytes that hold the font number, 1 to 4.
        const int m = bytes_[at] - 242;
        FontDefinition def;
        def.k = parameter(at + 1, m, false, end, "fnt_def");
        // Start of the checksum. For a definition at 147 with m = 1 it is 149; the lengths are at
        // 161 and 162, and a name of five bytes runs from 163 to the end at 168.
        const std::size_t fixed = at + 1 + static_cast<std::size_t>(m);
        const std::uint64_t a = unsignedAt(fixed + 12, 1, end, "fnt_def");
        const std::uint64_t l = unsignedAt(fixed + 13, 1, end, "fnt_def");
        need(fixed + 14, a + l, end, "fnt_def name");
        def.end = fixed + 14 + a + l;
        def.tail.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(fixed),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(def.end));
        if (keepLines_) {
            std::string name = quoted(bytes_, fixed + 14, a + l);
            // Cuts off the outer quotes but leaves the escapes inside.
            def.line = "fnt_def" + std::to_string(m) + " " + std::to_string(def.k) + " " +
                       name.substr(1, name.size() - 2);
        }
        return def;
    }

    std::vector<std::string> readPostamble() {
        std::vector<std::string> lines;
        // post p[4] num[4] den[4] mag[4] l[4] u[4] s[2] t[2]
        const std::size_t end = postPost_;
        // Signed, because a file without pages has -1 here.
        lastBop_ = signedAt(post_ + 1, 4, end, "post");
        std::int64_t values[5];
        for (std::size_t i = 0; i < 5; ++i)
            values[i] = signedAt(post_ + 5 + 4 * i, 4, end, "post");
        maxStack_ = unsignedAt(post_ + 25, 2, end, "post");
        totalPages_ = unsignedAt(post_ + 27, 2, end, "post");
        emit(lines, [&] {
            std::string line = "post";
            for (const std::int64_t v : values)
                appendNumber(line, v);
            return line + " " + std::to_string(maxStack_) + " " + std::to_string(totalPages_);
        });
        // All 29 bytes of post were checked against end by the reads above.
        std::size_t h = post_ + 29;
        // Each step stays within end, so the loop leaves h exactly at post_post.
        while (h < end) {
            const std::uint8_t op = bytes_[h];
            if (op == 138) {
                emit(lines, [] { return "nop"; });
                ++h;
            } else if (op >= 243 && op <= 246) {
                FontDefinition def = readFontDef(h, end);
                // emplace keeps the first entry and reports false for a number already there, so
                // even two equal definitions fail.
                if (!postambleFonts_.emplace(def.k, def.tail).second)
                    fail(h, "font " + std::to_string(def.k) + " defined twice in the postamble");
                emit(lines, [&] { return def.line; });
                h = def.end;
            } else {
                fail(h, "opcode " + std::to_string(op) + " in the postamble");
            }
        }
        emit(lines, [] { return "post_post"; });
        return lines;
    }

    void readPreamble() {
        // pre i[1] num[4] den[4] mag[4] k[1] x[k]
        if (bytes_[0] != 247) fail(0, "the file does not begin with pre");
        // Reads are bounded by post_. If post_ were 0, byte 0 would be 248 and the check above
        // would have failed.
        const std::uint64_t i = unsignedAt(1, 1, post_, "pre");
        if (i != 2) fail(1, "pre's i is " + std::to_string(i) + ", not 2");
        std::int64_t values[3];
        for (std::size_t f = 0; f < 3; ++f)
            values[f] = signedAt(2 + 4 * f, 4, post_, "pre");
        const std::uint64_t k = unsignedAt(14, 1, post_, "pre");
        need(15, k, post_, "pre's comment");
        emit([&] {
            std::string line = "pre";
            for (const std::int64_t v : values)
                appendNumber(line, v);
            return line + " " + quoted(bytes_, 15, k);
        });
        // The first byte after the comment: 26 for a comment of 11 bytes.
        position_ = 15 + k;
    }

    // Serves definitions between pages and inside them. A font may be defined again as long as its
    // bytes agree with the postamble's.
    void readFontDefHere() {
        const FontDefinition def = readFontDef(position_, post_);
        const auto known = postambleFonts_.find(def.k);
        if (known == postambleFonts_.end())
            fail(position_, "font " + std::to_string(def.k) + " is not defined in the postamble");
        if (known->second != def.tail)
            fail(position_,
                 "definition of font " + std::to_string(def.k) + " differs from the postamble's");
        // Selection looks here and not in the postamble's table, so a font must be defined in the
        // pages before its first use. The set is kept from page to page.
        definedFonts_.insert(def.k);
        emit([&] { return def.line; });
        position_ = def.end;
    }

    void readPages() {
        std::int64_t previousBop = -1;
        std::uint64_t pages = 0;
        // No command may reach past post_, so a good file ends this loop exactly there.
        while (position_ < post_) {
            const std::uint8_t op = bytes_[position_];
            if (op == 138) {
                emit([] { return "nop"; });
                ++position_;
            } else if (op >= 243 && op <= 246) {
                readFontDefHere();
            } else if (op == 139) {
                // readPage moves position_, so the offset the next page must point back to is
                // saved first.
                const std::size_t bop = position_;
                readPage(previousBop);
                previousBop = static_cast<std::int64_t>(bop);
                ++pages;
            } else {
                fail(position_, "opcode " + std::to_string(op) + " between pages");
            }
        }
        // Without pages both sides are -1.
        if (lastBop_ != previousBop)
            fail(post_ + 1, "post's p is " + std::to_string(lastBop_) + ", the last bop is at " +
                                std::to_string(previousBop));
        if (totalPages_ != pages)
            fail(post_ + 27, "post's t is " + std::to_string(totalPages_) + ", the file holds " +
                                 std::to_string(pages) + " pages");
    }

    // Called with position_ on a bop and left just after the matching eop. The back pointer is
    // checked against the bop actually met before, so the chain of pages is proved link by link.
    void readPage(std::int64_t previousBop) {
        // bop c0[4] .. c9[4] p[4]
        const std::size_t bop = position_;
        std::int64_t counts[10];
        for (std::size_t i = 0; i < 10; ++i)
            counts[i] = signedAt(bop + 1 + 4 * i, 4, post_, "bop");
        const std::int64_t p = signedAt(bop + 41, 4, post_, "bop");
        if (p != previousBop)
            fail(bop + 41, "bop's p is " + std::to_string(p) + ", the previous bop is at " +
                               std::to_string(previousBop));
        emit([&] {
            std::string line = "bop";
            for (const std::int64_t c : counts)
                appendNumber(line, c);
            return line;
        });
        position_ = bop + 45;
        std::uint64_t depth = 0;
        // The one regular way out is eop; reaching post_ first is a failure, tested before the
        // opcode is read.
        for (;;) {
            if (position_ >= post_) fail(bop, "the page runs into the postamble");
            const std::size_t at = position_;
            const std::uint8_t op = bytes_[at];
            if (op == 140) {
                if (depth != 0) fail(at, "eop with " + std::to_string(depth) + " open pushes");
                emit([] { return "eop"; });
                ++position_;
                return;
            }
            if (op == 141) {
                // Counted before comparing: with s = 7 the seventh open push passes and the eighth
                // fails.
                if (++depth > maxStack_)
                    fail(at, "push deeper than post's s = " + std::to_string(maxStack_));
            } else if (op == 142) {
                if (depth == 0) fail(at, "pop on an empty stack");
                --depth;
            }
            // push and pop also come here, to be listed and to have the position moved on.
            readCommand(op, at);
        }
    }

    // A movement or other command with a parameter of m bytes, named name + m.
    void sized(const char* name, int m, bool alwaysSigned, std::size_t at) {
        // parameter checks that the bytes are there, so the position moves only over bytes inside
        // the pages.
        const std::int64_t v = parameter(at + 1, m, alwaysSigned, post_, name);
        emit([&] { return std::string(name) + std::to_string(m) + " " + std::to_string(v); });
        position_ = at + 1 + static_cast<std::size_t>(m);
    }

    void select(std::int64_t k, std::size_t at) {
        if (definedFonts_.count(k) == 0)
            fail(at, "font " + std::to_string(k) + " selected before its definition");
    }

    // Lists one command and sets position_ to the byte after it. The branches are tried in order,
    // and some rely on those before them: 132 is taken as a rule before the range up to 136 is
    // read as put1 to put4.
    void readCommand(std::uint8_t op, std::size_t at) {
        // Indexed by the opcode minus 138. bop and eop fill their places so that push and pop land
        // on 3 and 4.
        static const char* const simple[] = {"nop", "bop", "eop", "push", "pop"};
        if (op < 128) {
            emit([&] { return "set_char " + std::to_string(op); });
            position_ = at + 1;
        } else if (op <= 131) {
            sized("set", op - 127, false, at);
        } else if (op == 132 || op == 137) {
            const std::int64_t a = signedAt(at + 1, 4, post_, "rule");
            const std::int64_t b = signedAt(at + 5, 4, post_, "rule");
            emit([&] {
                return std::string(op == 132 ? "set_rule " : "put_rule ") + std::to_string(a) +
                       " " + std::to_string(b);
            });
            position_ = at + 9;
        } else if (op <= 136) {
            sized("put", op - 132, false, at);
        } else if (op == 138 || op == 141 || op == 142) {
            emit([&] { return simple[op - 138]; });
            position_ = at + 1;
        } else if (op >= 143 && op <= 146) {
            sized("right", op - 142, true, at);
        } else if (op >= 147 && op <= 170) {
            // w0 w1..4, x0 x1..4, down1..4, y0 y1..4, z0 z1..4
            static const struct {
                std::uint8_t first;
                const char* name;
                bool hasZero;
            } groups[] = {{147, "w", true},
                          {152, "x", true},
                          {157, "down", false},
                          {161, "y", true},
                          {166, "z", true}};
            // Finds the group whose range holds the opcode. 150 falls in w, which starts at 147,
            // and gives w3; 158 falls in down, which has no zero form and starts at 157, and gives
            // down2.
            for (const auto& g : groups) {
                const int span = g.hasZero ? 5 : 4;
                if (op < g.first || op >= g.first + span) continue;
                const int m = g.hasZero ? op - g.first : op - g.first + 1;
                // The zero form has no parameter bytes, so it is one byte long.
                if (m == 0) {
                    emit([&] { return std::string(g.name) + "0"; });
                    position_ = at + 1;
                } else {
                    sized(g.name, m, true, at);
                }
                return;
            }
            fail(at, "unknown movement"); // not reached: the groups cover 147..170
        } else if (op >= 171 && op <= 234) {
            select(op - 171, at);
            emit([&] { return "fnt_num_" + std::to_string(op - 171); });
            position_ = at + 1;
        } else if (op >= 235 && op <= 238) {
            const int m = op - 234;
            // The number is read here for the check and again in sized, which lists it. The
            // four-byte form is signed in definitions too, so negative numbers match.
            select(parameter(at + 1, m, false, post_, "fnt"), at);
            sized("fnt", m, false, at);
        } else if (op >= 239 && op <= 242) {
            const int m = op - 238;
            const std::int64_t k = parameter(at + 1, m, false, post_, "xxx");
            // Possible with the four-byte form alone, as the shorter ones are read unsigned. It
            // must be caught before the cast below, which would make it a huge length.
            if (k < 0) fail(at, "special with negative length " + std::to_string(k));
            const std::size_t text = at + 1 + static_cast<std::size_t>(m);
            need(text, static_cast<std::uint64_t>(k), post_, "special");
            emit([&] {
                return "xxx" + std::to_string(m) + " " +
                       quoted(bytes_, text, static_cast<std::size_t>(k));
            });
            position_ = text + static_cast<std::size_t>(k);
        } else if (op >= 243 && op <= 246) {
            readFontDefHere();
        } else if (op == 255 && directions_) {
            // With trailer id 2 the same opcode fails below.
            sized("dir", 1, false, at); // "dir1 d"
        } else {
            fail(at, "opcode " + std::to_string(op) + " inside a page");
        }
    }

    // The scanner holds references, so the bytes and the listing must outlive it.
    const Bytes& bytes_;
    DviListing& listing_;
    bool keepLines_;
    bool directions_ = false; // a pTeX file (trailer id 3): dir stands in pages
    std::size_t postPost_ = 0;
    std::size_t post_ = 0;
    // The next byte to read in the preamble and pages; the postamble is walked with its own
    // variable.
    std::size_t position_ = 0;
    std::int64_t lastBop_ = -1;
    std::uint64_t maxStack_ = 0;
    std::uint64_t totalPages_ = 0;
    std::map<std::int64_t, Bytes> postambleFonts_;
    // Fonts defined so far in the part before post.
    std::set<std::int64_t> definedFonts_;
};

} // namespace

namespace {

DviListing scanned(const Bytes& bytes, bool keepLines) {
    DviListing listing;
    try {
        Scanner(bytes, listing, keepLines).scan();
        // Reached only when the whole scan went through. After a failure the lines listed up to
        // that point stay in the listing beside the error.
        listing.ok = true;
    } catch (const ListingFailure& failure) {
        listing.error = failure.text;
    }
    return listing;
}

} // namespace

DviListing listDvi(const Bytes& bytes) {
    return scanned(bytes, true);
}

// Reports the same first error as listDvi, but leaves the lines empty.
DviListing checkDvi(const Bytes& bytes) {
    return scanned(bytes, false);
}

} // namespace folimar::test
