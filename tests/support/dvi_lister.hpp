#pragma once
// Lists a whole DVI file, one line per command, and checks it strictly on the way. Tests use
// it to compare outputs as listings instead of hex dumps, and its ok flag as the check that an
// output is well formed. It shares no code with the program and reads every byte through its
// own range checks: any bytes at all give a listing or an error, never a crash.
//
// Lines, in file order: "pre num den mag 'comment'", then per page "bop c0 .. c9", the
// commands ("set_char 65", "set1 200", "set_rule h w", "push", "right4 360806", "w0",
// "fnt_num_0", "fnt1 200", "xxx1 'text'", "fnt_def1 k areaname", ...), "eop"; between pages
// "nop" and fnt_def lines; then "post num den mag l u s t", the postamble's nop and fnt_def
// lines and "post_post". Pointers (bop's p, post's p, post_post's q) and the trailer's fill
// are checked but not listed, so listings of files that differ only in layout compare equal.
// In quoted text a printable ASCII byte stands as it is, ' and \ get a backslash, every other
// byte is written \xNN.
//
// Checks: pre with i = 2 first; between pages only nop, fnt_def and bop; each bop's p names
// the previous bop (-1 for the first); each page ends with eop before post and holds no bop,
// pre, post, post_post or opcode 250..255; push and pop balance in each page, never deeper
// than post's s; a font is selected (fnt_num, fnt1..4) only after a fnt_def of it outside the
// postamble; such a fnt_def agrees with the postamble's (c, s, d, a, l, name) and the
// postamble has one; specials fit and xxx4 has no negative length; the postamble holds only
// nop and fnt_def, each font once; post's p names the last bop and its t counts the pages;
// post_post's q names post; trailer id 2, or 3 for the pTeX family, whose pages may hold
// dir (255, one byte, listed "dir1 d"); 4 to 7 fill bytes 223; length a multiple of 4.
// Not checked: characters set before a font is selected, num/den/mag of pre against post.

#include "tests/support/dvi_builder.hpp"

#include <string>
#include <vector>

namespace folimar::test {

struct DviListing {
    bool ok = false;
    std::string error; // "offset N: what is wrong" when not ok
    std::vector<std::string> lines;
};

DviListing listDvi(const Bytes& bytes);

// The same checks, with no lines: for checking many large files.
DviListing checkDvi(const Bytes& bytes);

} // namespace folimar::test
