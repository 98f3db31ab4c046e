#include "input/input_file.hpp"

#include "input/input_reader.hpp"

namespace folimar {

void openInput(InputReader& in, const std::string& name) {
    // The name as given, then with the suffix in both cases, since file names here tell case
    // apart. The suffix is appended whatever the name already ends in.
    // An empty name (an unset shell variable) names no file, whatever ".dvi" may be.
    if (name.empty()) fatal(in.messages, "! can't open input file");
    const std::string attempts[] = {name, name + ".DVI", name + ".dvi"};
    std::int64_t size = 0;
    bool opened = false;
    for (const std::string& attempt : attempts) {
        if (in.platform.openForReading(attempt, in.file, size)) {
            opened = true;
            break;
        }
    }
    if (!opened) fatal(in.messages, "! can't open input file");

    // Positions are signed 32-bit and block numbers 16-bit: refuse what they cannot address.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    if (size >= limit) fatal(in.messages, "! input file too large");
    const std::uint16_t blockSize = blockSizeFor(size);
    if ((size + blockSize - 1) / blockSize > maxInputBlocks)
        fatal(in.messages, "! input file too large");

    in.fileSize = static_cast<std::int32_t>(size);
    in.openedStamp = in.platform.stampOf(in.file);
    in.view.map(in.platform, in.file, size);
    if (in.view.data() != nullptr) {
        in.messages.inputChanged = [](const void* reader) {
            return inputChanged(*static_cast<const InputReader*>(reader));
        };
        in.messages.inputChangedContext = &in;
    }
    in.cache.currentBlockStart = -1;
    in.cache.currentLimit = 0;
}

bool inputChanged(const InputReader& in) {
    // The status change time shows a rewrite that put the modification time back.
    return in.platform.stampOf(in.file) != in.openedStamp || in.platform.inputViewFailed();
}

void checkInputUnchanged(InputReader& in) {
    // A change after its blocks were read would leave an output of two different inputs.
    if (inputChanged(in)) fatal(in.messages, "! input file changed during the run");
    // Every byte the run needs is read: what fails from here on, such as an output that
    // lands on the input and has it written back, is not caused by the input.
    in.messages.inputChanged = nullptr;
}

} // namespace folimar
