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
inline constexpr std::uint8_t trailer_fill = 223;

// bop c0[4] .. c9[4] p[4]: the page's commands start 45 bytes after its bop.
inline constexpr int bopLength = 45;
// fnt_def1 k[1] c[4] s[4] d[4] a[1] l[1] n[a+l]
inline constexpr int fontDefAreaLengthOffset = 14;
inline constexpr int fontDefFixedLength = 16;

} // namespace folimar::dvi
