#include "structure/postamble.hpp"

#include "input/readers.hpp"
#include "structure/dvi_commands.hpp"
#include "structure/dvi_opcodes.hpp"

namespace folimar {

namespace {

// The trailer: the id byte (TeX's, or the pTeX family's) followed by fill bytes, searched
// backwards from the end so that bytes added after the trailer are skipped. Position 0 is
// never tested; 0 means none found.
WidePosition findTrailer(InputReader& in, std::uint8_t& id) {
    for (WidePosition n = WidePosition{in.fileSize} - 3; n > 0; --n) {
        id = readByte(in, n);
        if ((id == dvi::id_byte || id == dvi::id_byte_ptex) &&
            readByte(in, n + 1) == dvi::trailer_fill && readByte(in, n + 2) == dvi::trailer_fill)
            return n;
    }
    return 0;
}

void indexFontDefinitions(InputReader& in, WidePosition post, FontDefIndex& fontDefIndex,
                          Messages& messages) {
    WidePosition h = post + dvi::postLength;
    for (;;) {
        const std::uint8_t op = readByte(in, h);
        if (op == dvi::post_post) return;
        if (op == dvi::nop) {
            ++h;
        } else if (op == dvi::fnt_def1) {
            const std::uint8_t k = readByte(in, h + dvi::fnt_def1_field::k);
            // h lies inside the file, whose size fits a DviPosition.
            fontDefIndex[k] = static_cast<DviPosition>(h);
            h = positionAfterFontDef(in, op, h);
        } else {
            fatal(messages, "! only nop's and font def's allowed in postamble");
        }
    }
}

} // namespace

void readPostamble(InputReader& in, PostambleInfo& info, FontDefIndex& fontDefIndex,
                   Messages& messages) {
    if (in.fileSize < 10) fatal(messages, "! DVI file too short");
    std::uint8_t id = 0;
    const WidePosition n = findTrailer(in, id);
    if (n < 10) fatal(messages, "! rather short DVI file, ain't it?");
    info.trailerId = id;

    // The trailer's post_post, whose q points to post.
    const WidePosition postPost = n - dvi::post_post_field::i;
    info.postPosition = readPointer(in, postPost + dvi::post_post_field::q);
    const WidePosition post = info.postPosition;

    const std::int32_t num = readS32(in, post + dvi::post_field::num);
    if (num != texNum || readS32(in, post + dvi::post_field::den) != texDen)
        fatal(messages, "! non-TeX supported num/den values");

    info.magnification = readS32(in, post + dvi::post_field::mag);
    if (info.magnification < 1 || info.magnification > 1000000)
        fatal(messages, "! impossible magnification value");

    info.totalPages = readU16(in, post + dvi::post_field::t);
    if (info.totalPages == 0) fatal(messages, "! impossible page count value");
    if (info.totalPages > maxPages) fatal(messages, "! too many pages in DVI file");

    fontDefIndex.fill(0);
    indexFontDefinitions(in, post, fontDefIndex, messages);
}

} // namespace folimar
