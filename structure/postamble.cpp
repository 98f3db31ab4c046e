#include "structure/postamble.hpp"

#include "driver/messages.hpp"
#include "driver/run.hpp"
#include "input/readers.hpp"
#include "structure/dvi_opcodes.hpp"

namespace folimar {

namespace {

// The trailer: the id byte followed by fill bytes, searched backwards from the end so that
// bytes added after the trailer are skipped. Position 0 is never tested; 0 means none found.
WidePosition findTrailer(Run& run) {
    for (WidePosition n = WidePosition{run.inputFileSize} - 3; n > 0; --n) {
        if (readByte(run, n) == dvi::id_byte && readByte(run, n + 1) == dvi::trailer_fill &&
            readByte(run, n + 2) == dvi::trailer_fill)
            return n;
    }
    return 0;
}

void indexFontDefinitions(Run& run) {
    WidePosition h = WidePosition{run.postamble.postPosition} + 29;
    for (;;) {
        const std::uint8_t op = readByte(run, h);
        if (op == dvi::post_post) return;
        if (op == dvi::nop) {
            ++h;
        } else if (op == dvi::fnt_def1) {
            const std::uint8_t k = readByte(run, h + 1);
            // h lies inside the file, whose size fits a DviPosition.
            run.fontDefIndex[k] = static_cast<DviPosition>(h);
            const std::uint8_t a = readByte(run, h + dvi::fontDefAreaLengthOffset);
            const std::uint8_t l = readByte(run, h + dvi::fontDefAreaLengthOffset + 1);
            h += dvi::fontDefFixedLength + a + l;
        } else {
            fatal(run, "! only nop's and font def's allowed in postamble");
        }
    }
}

} // namespace

void readPostamble(Run& run) {
    if (run.inputFileSize < 10) fatal(run, "! DVI file too short");
    const WidePosition n = findTrailer(run);
    if (n < 10) fatal(run, "! rather short DVI file, ain't it?");

    PostambleInfo& info = run.postamble;
    info.postPosition = readPointer(run, n - 4);
    const WidePosition post = info.postPosition;

    const std::int32_t num = readS32(run, post + 5);
    if (num != texNum || readS32(run, post + 9) != texDen)
        fatal(run, "! non-TeX supported num/den values");

    info.magnification = readS32(run, post + 13);
    if (info.magnification < 1 || info.magnification > 1000000)
        fatal(run, "! impossible magnification value");

    info.totalPages = readU16(run, post + 27);
    if (info.totalPages == 0) fatal(run, "! impossible page count value");
    if (info.totalPages > maxPages) fatal(run, "! too many pages in DVI file");

    run.fontDefIndex.fill(0);
    run.fontWritten.fill(false);
    indexFontDefinitions(run);
}

} // namespace folimar
