/*
 * Assembles DVI commands as big-endian bytes, so that a test can write a whole file or a
 * deliberately odd one. The free functions return single commands, which operator+ joins into page
 * bodies. DviBuilder appends the preamble and pages to one buffer as they are called, noting where
 * each bop starts, but holds font definitions back until finish writes the postamble. Call pre
 * first, then pages, then finish once, since finish adds to the same buffer.
 */
#include "tests/support/dvi_builder.hpp"

#include <stdexcept>

namespace folimar::test {

// Writes the low length bytes of value, highest first: 0x1234 in 2 bytes gives 12 34. A negative
// number cast to unsigned keeps its two's complement form, so -1 in 4 bytes is FF FF FF FF.
void appendBe(Bytes& out, std::uint64_t value, int length) {
    for (int i = length - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Overwrites in place, so the length and all later positions stay as they were; at() throws past
// the end.
void patchS32(Bytes& bytes, std::size_t position, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.at(position + static_cast<std::size_t>(i)) =
            static_cast<std::uint8_t>(u >> (24 - 8 * i));
}

void patchU16(Bytes& bytes, std::size_t position, std::uint16_t value) {
    bytes.at(position) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(position + 1) = static_cast<std::uint8_t>(value);
}

// Gathers the bytes unsigned, so the sign appears only in the last cast: FF FF FF FF reads as -1.
std::int32_t peekS32(const Bytes& bytes, std::size_t position) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u = u << 8 | bytes.at(position + static_cast<std::size_t>(i));
    return static_cast<std::int32_t>(u);
}

Bytes fontDefCommand(int k, const std::string& name, std::uint32_t checksum, std::int32_t scale,
                     std::int32_t designSize, const std::string& area) {
    // 243 is fnt_def1, with one byte for k. The area and name lengths below are also one byte
    // each, so all three must stay within 0..255.
    Bytes b{243, static_cast<std::uint8_t>(k)};
    appendBe(b, checksum, 4);
    appendBe(b, static_cast<std::uint32_t>(scale), 4);
    appendBe(b, static_cast<std::uint32_t>(designSize), 4);
    b.push_back(static_cast<std::uint8_t>(area.size()));
    b.push_back(static_cast<std::uint8_t>(name.size()));
    b.insert(b.end(), area.begin(), area.end());
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

Bytes special(const std::string& text, int lengthBytes) {
    // xxx1 is 239, so a lengthBytes of 4 gives 242, xxx4.
    Bytes b{static_cast<std::uint8_t>(239 + lengthBytes - 1)};
    appendBe(b, text.size(), lengthBytes);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

Bytes setRule(std::int32_t height, std::int32_t width) {
    Bytes b{132};
    appendBe(b, static_cast<std::uint32_t>(height), 4);
    appendBe(b, static_cast<std::uint32_t>(width), 4);
    return b;
}

Bytes fntNum(int k) {
    // 171 + 63 = 234 is the last fnt_num; 235 is already fnt1.
    if (k < 0 || k > 63) throw std::invalid_argument("fnt_num takes 0..63");
    return Bytes{static_cast<std::uint8_t>(171 + k)};
}

Bytes fnt1(int k) {
    return Bytes{235, static_cast<std::uint8_t>(k)};
}

Bytes text(const std::string& characters) {
    Bytes b;
    for (char c : characters) {
        // char may be signed, so the cast comes before the test: byte E9 becomes 233 and is
        // refused, not a negative number that passes.
        const auto code = static_cast<std::uint8_t>(c);
        if (code > 127) throw std::invalid_argument("set_char takes 0..127");
        b.push_back(code);
    }
    return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

DviBuilder& DviBuilder::pre(const std::string& comment, std::int32_t mag, std::int32_t num,
                            std::int32_t den) {
    // Kept for the postamble, which repeats mag; num and den are not kept, and finish writes
    // texNum and texDen whatever was given here.
    mag_ = mag;
    bytes_.push_back(247);
    bytes_.push_back(2);
    appendBe(bytes_, static_cast<std::uint32_t>(num), 4);
    appendBe(bytes_, static_cast<std::uint32_t>(den), 4);
    appendBe(bytes_, static_cast<std::uint32_t>(mag), 4);
    bytes_.push_back(static_cast<std::uint8_t>(comment.size()));
    bytes_.insert(bytes_.end(), comment.begin(), comment.end());
    return *this;
}

DviBuilder& DviBuilder::fntDef(int k, const std::string& name, std::uint32_t checksum) {
    fonts_.emplace_back(k, fontDefCommand(k, name, checksum));
    return *this;
}

// k only labels the definition for fontDefPosition; it is not compared with the number inside the
// bytes.
DviBuilder& DviBuilder::fntDefBytes(int k, const Bytes& definition) {
    fonts_.emplace_back(k, definition);
    return *this;
}

DviBuilder& DviBuilder::page(std::int32_t count0, const Bytes& body) {
    std::array<std::int32_t, 10> counts{};
    counts[0] = count0;
    return pageCounts(counts, body);
}

DviBuilder& DviBuilder::pageCounts(const std::array<std::int32_t, 10>& counts, const Bytes& body) {
    // Read before this page's own position is added, or the bop would point at itself. The first
    // page gets -1.
    const std::int64_t previous = bops_.empty() ? -1 : static_cast<std::int64_t>(bops_.back());
    bops_.push_back(bytes_.size());
    bytes_.push_back(139);
    for (std::int32_t c : counts)
        appendBe(bytes_, static_cast<std::uint32_t>(c), 4);
    appendBe(bytes_, static_cast<std::uint64_t>(previous), 4);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    bytes_.push_back(140);
    return *this;
}

DviBuilder& DviBuilder::raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DviBuilder& DviBuilder::maxStack(std::uint16_t depth) {
    maxStack_ = depth;
    return *this;
}

// After pre, this changes only the postamble's mag, so the two can differ; a later pre sets it
// again.
DviBuilder& DviBuilder::mag(std::int32_t magnification) {
    mag_ = magnification;
    return *this;
}

Bytes DviBuilder::finish(int fillCount) {
    postPosition_ = bytes_.size();
    bytes_.push_back(248);
    const std::int64_t last = bops_.empty() ? -1 : static_cast<std::int64_t>(bops_.back());
    appendBe(bytes_, static_cast<std::uint64_t>(last), 4);
    appendBe(bytes_, static_cast<std::uint32_t>(texNum), 4);
    appendBe(bytes_, static_cast<std::uint32_t>(texDen), 4);
    appendBe(bytes_, static_cast<std::uint32_t>(mag_), 4);
    appendBe(bytes_, 43725786, 4); // l
    appendBe(bytes_, 30785863, 4); // u
    appendBe(bytes_, maxStack_, 2);
    appendBe(bytes_, bops_.size(), 2);
    for (const auto& [k, def] : fonts_) {
        // The position is that of the fnt_def opcode, so in a fontDefCommand definition k is at +1
        // and the checksum at +2.
        fontPositions_.emplace_back(k, bytes_.size());
        bytes_.insert(bytes_.end(), def.begin(), def.end());
    }
    bytes_.push_back(249);
    appendBe(bytes_, postPosition_, 4);
    bytes_.push_back(2);
    // With padToFour, a length of 101 here takes 4 fill bytes to 105, then 3 more to 108; a length
    // of 100 stops at 104.
    for (int i = 0; i < fillCount || (fillCount == padToFour && (i < 4 || bytes_.size() % 4 != 0));
         ++i)
        bytes_.push_back(223);
    return bytes_;
}

// Positions exist only once finish has run; before that every k throws. If k was defined twice,
// the first is returned.
std::size_t DviBuilder::fontDefPosition(int k) const {
    for (const auto& [font, position] : fontPositions_)
        if (font == k) return position;
    throw std::invalid_argument("no such font in the postamble");
}

Bytes textPages(int count) {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10");
    for (int page = 1; page <= count; ++page)
        b.page(page, fntNum(0) + text("page"));
    return b.finish();
}

} // namespace folimar::test
