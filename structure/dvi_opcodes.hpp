#pragma once
// DVI opcodes, in the format's own names. Always qualified: the C library declares ::y0.

#include <cstdint>

namespace folimar::dvi {

inline constexpr std::uint8_t set_char_0 = 0;
inline constexpr std::uint8_t set1 = 128;
inline constexpr std::uint8_t set_rule = 132;
inline constexpr std::uint8_t put1 = 133;
inline constexpr std::uint8_t put_rule = 137;
inline constexpr std::uint8_t nop = 138;
inline constexpr std::uint8_t bop = 139;
inline constexpr std::uint8_t eop = 140;
inline constexpr std::uint8_t push = 141;
inline constexpr std::uint8_t pop = 142;
inline constexpr std::uint8_t right1 = 143;
inline constexpr std::uint8_t right4 = 146;
inline constexpr std::uint8_t w0 = 147;
inline constexpr std::uint8_t w1 = 148;
inline constexpr std::uint8_t x0 = 152;
inline constexpr std::uint8_t x1 = 153;
inline constexpr std::uint8_t down1 = 157;
inline constexpr std::uint8_t down4 = 160;
inline constexpr std::uint8_t y0 = 161;
inline constexpr std::uint8_t y1 = 162;
inline constexpr std::uint8_t z0 = 166;
inline constexpr std::uint8_t z1 = 167;
inline constexpr std::uint8_t fnt_num_0 = 171;
inline constexpr std::uint8_t fnt_num_63 = 234;
inline constexpr std::uint8_t fnt1 = 235;
inline constexpr std::uint8_t fnt2 = 236;
inline constexpr std::uint8_t fnt4 = 238;
inline constexpr std::uint8_t xxx1 = 239;
inline constexpr std::uint8_t xxx2 = 240;
inline constexpr std::uint8_t xxx3 = 241;
inline constexpr std::uint8_t xxx4 = 242;
inline constexpr std::uint8_t fnt_def1 = 243;
inline constexpr std::uint8_t fnt_def4 = 246;
inline constexpr std::uint8_t pre = 247;
inline constexpr std::uint8_t post = 248;
inline constexpr std::uint8_t post_post = 249;

inline constexpr std::uint8_t id_byte = 2;
// The trailer's id in files of the pTeX family, whose pages may hold dir.
inline constexpr std::uint8_t id_byte_ptex = 3;
inline constexpr std::uint8_t dir = 255; // one parameter byte: the writing direction
inline constexpr std::uint8_t trailer_fill = 223;

// Where the fields of the commands the program reads stand, counted from the opcode, in the
// format's own names.

// pre i[1] num[4] den[4] mag[4] k[1] x[k]
namespace pre_field {
inline constexpr int i = 1;
inline constexpr int num = 2;
inline constexpr int den = 6;
inline constexpr int mag = 10;
inline constexpr int k = 14;
} // namespace pre_field

// bop c0[4] .. c9[4] p[4]; the page's commands start after it.
namespace bop_field {
inline constexpr int c0 = 1;
inline constexpr int p = 41;
} // namespace bop_field
inline constexpr int bopLength = 45;

// post p[4] num[4] den[4] mag[4] l[4] u[4] s[2] t[2]; the font definitions follow.
namespace post_field {
inline constexpr int p = 1;
inline constexpr int num = 5;
inline constexpr int den = 9;
inline constexpr int mag = 13;
inline constexpr int l = 17;
inline constexpr int u = 21;
inline constexpr int s = 25;
inline constexpr int t = 27;
} // namespace post_field
inline constexpr int postLength = 29;

// post_post q[4] i[1], then the fill bytes.
namespace post_post_field {
inline constexpr int q = 1;
inline constexpr int i = 5;
} // namespace post_post_field

// fnt_def1 k[1] c[4] s[4] d[4] a[1] l[1] n[a+l]; fnt_def2..4 have a k of 2..4 bytes, which
// moves a and l on by as many bytes.
namespace fnt_def1_field {
inline constexpr int k = 1;
inline constexpr int a = 14;
inline constexpr int l = 15;
inline constexpr int n = 16;
} // namespace fnt_def1_field

} // namespace folimar::dvi
