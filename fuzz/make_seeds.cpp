// Writes the seed inputs of the two fuzz targets into two folders.

#include "fuzz/seed_files.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Binary mode keeps line feeds and zero bytes as they are; an existing seed of the same name is
// replaced.
void writeSeed(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds PROGRAM_SEEDS LAYOUT_SEEDS\n");
        return 2;
    }
    const std::filesystem::path program = argv[1];
    const std::filesystem::path layout = argv[2];
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(layout);
    const auto files = folimar::fuzz::seedDviFiles();
    const auto layouts = folimar::fuzz::seedLayouts();
    int n = 0;
    // Four files, 25 command lines and four first bytes make 400 seeds, numbered across all three
    // loops.
    for (const std::string& file : files) {
        for (const std::string& argument : folimar::fuzz::seedCommandLines()) {
            // Both editions, read block by block and through a view.
            for (const char start : {'\0', '\1', '\2', '\3'}) {
                const std::string number = std::to_string(n++);
                // The program target cuts at the first zero byte after the start byte. It is added
                // as a char, since the string literal "\0" would append nothing.
                writeSeed(program / ("seed-" + number), start + argument + '\0' + file);
            }
        }
    }
    // Numbering restarts, so the two folders must differ. The layout target takes all bytes after
    // the first as its argument, hence no closing zero.
    n = 0;
    for (const std::string& argument : layouts)
        for (const char start : {'\0', '\1', '\2', '\3'})
            writeSeed(layout / ("seed-" + std::to_string(n++)), start + argument);
    return 0;
}
