#pragma once
// Builds DVI files for tests, command by command. It has its own big-endian writer and shares
// no code with the program's output side, so it cannot repeat the program's mistakes. It
// remembers positions, so a test can damage a file precisely.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace folimar::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int32_t texNum = 25400000;
inline constexpr std::int32_t texDen = 473628672;

void appendBe(Bytes& out, std::uint64_t value, int length);
void patchS32(Bytes& bytes, std::size_t position, std::int32_t value);
void patchU16(Bytes& bytes, std::size_t position, std::uint16_t value);
std::int32_t peekS32(const Bytes& bytes, std::size_t position);

// Pieces of page bodies.
Bytes fontDefCommand(int k, const std::string& name, std::uint32_t checksum = 0x12345678,
                     std::int32_t scale = 655360, std::int32_t designSize = 655360,
                     const std::string& area = "");
Bytes special(const std::string& text, int lengthBytes = 1); // xxx1..xxx4
Bytes setRule(std::int32_t height, std::int32_t width);
Bytes fntNum(int k);
Bytes fnt1(int k);
Bytes text(const std::string& characters); // set_char for each character
Bytes operator+(Bytes a, const Bytes& b);

class DviBuilder {
  public:
    DviBuilder& pre(const std::string& comment = " TeX output", std::int32_t mag = 1000,
                    std::int32_t num = texNum, std::int32_t den = texDen);
    // A font whose definition goes into the postamble.
    DviBuilder& fntDef(int k, const std::string& name, std::uint32_t checksum = 0x12345678);
    // A postamble definition given whole, as fontDefCommand makes it.
    DviBuilder& fntDefBytes(int k, const Bytes& definition);
    DviBuilder& page(std::int32_t count0, const Bytes& body = {});
    DviBuilder& pageCounts(const std::array<std::int32_t, 10>& counts, const Bytes& body = {});
    DviBuilder& raw(const Bytes& bytes); // between pages
    DviBuilder& maxStack(std::uint16_t depth);
    DviBuilder& mag(std::int32_t magnification);

    // post, the fonts' definitions, post_post and the trailer with fill bytes of 223;
    // padToFour gives 4 to 7 of them, as TeX writes, so the length is a multiple of 4.
    static constexpr int padToFour = -1;
    Bytes finish(int fillCount = 4);

    std::size_t postPosition() const { return postPosition_; }
    const std::vector<std::size_t>& bopPositions() const { return bops_; }
    std::size_t fontDefPosition(int k) const; // in the postamble, after finish

  private:
    Bytes bytes_;
    std::vector<std::size_t> bops_;
    std::vector<std::pair<int, Bytes>> fonts_;
    std::vector<std::pair<int, std::size_t>> fontPositions_;
    std::size_t postPosition_ = 0;
    std::int32_t mag_ = 1000;
    std::uint16_t maxStack_ = 1;
};

// A whole DVI file of count pages numbered 1 to count, each setting "page" in cmr10.
Bytes textPages(int count);

} // namespace folimar::test
