#include "layout/run_options.hpp"

#include "layout/numbers.hpp"
#include "structure/paper_size.hpp"

#include <charconv>

namespace folimar {

namespace {

constexpr std::string_view allowed =
    "--paper=SIZE, --headers, --pad=N, --preview=FILE.svg, --help, --version";

struct NamedPaper {
    std::string_view name;
    std::string_view width;
    std::string_view height;
};

constexpr NamedPaper papers[] = {
    {"a3", "297mm", "420mm"},    {"a4", "210mm", "297mm"},    {"a5", "148mm", "210mm"},
    {"b5", "176mm", "250mm"},    {"letter", "8.5in", "11in"}, {"legal", "8.5in", "14in"},
    {"tabloid", "11in", "17in"},
};

bool readNumber(std::string_view text, std::int32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// The special text of a paper size given as W,H with units or by name, or empty when the
// value is neither.
std::string paperSizeSpecial(std::string_view size) {
    constexpr std::string_view landscape = "-landscape";
    const bool turned = size.ends_with(landscape);
    const std::string_view name = turned ? size.substr(0, size.size() - landscape.size()) : size;
    for (const NamedPaper& paper : papers) {
        if (paper.name != name) continue;
        const std::string_view w = turned ? paper.height : paper.width;
        const std::string_view h = turned ? paper.width : paper.height;
        return std::string(paperSizePrefix) + std::string(w) + "," + std::string(h);
    }
    const std::string special = std::string(paperSizePrefix) + std::string(size);
    std::int64_t width = 0;
    std::int64_t height = 0;
    return paperSizeOf(special, width, height) ? special : std::string();
}

} // namespace

OptionsRead readOptions(const std::vector<std::string>& arguments, RunOptions& options) {
    std::size_t i = 0;
    for (; i < arguments.size() && arguments[i].starts_with("--"); ++i) {
        const std::string_view option = arguments[i];
        if (option == "--") return {i + 1, {}};
        const std::size_t equals = option.find('=');
        const std::string_view name = option.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : option.substr(equals + 1);
        if (name == "--paper") {
            options.paperSize = paperSizeSpecial(value);
            if (options.paperSize.empty())
                return {i, "bad paper size in " + std::string(option) +
                               ": give W,H with units (297mm,210mm) or a3, a4, a5, b5, letter, "
                               "legal, tabloid, each also with -landscape"};
        } else if (name == "--preview") {
            options.preview = std::string(value);
            if (options.preview.empty())
                return {i, "no file name in " + std::string(option) + ": give --preview=FILE.svg"};
        } else if (name == "--pad") {
            if (!readNumber(value, options.pad) || options.pad < 1 ||
                options.pad > maxSelectionEntries)
                return {i, "bad value in " + std::string(option) + ": N must be from 1 to 3500"};
        } else if (option == "--headers") {
            options.headers = true;
        } else if (option == "--help") {
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else {
            return {i, "unknown option " + std::string(option) + ": the options are " +
                           std::string(allowed)};
        }
    }
    return {i, {}};
}

void padSelection(SelectionList& selection, std::int32_t n, Messages& messages) {
    while (selection.entryCount % n != 0) {
        if (selection.entryCount >= maxSelectionEntries)
            fatal(messages, "! too many pages selected");
        selection.entries[static_cast<std::size_t>(selection.entryCount++)] = blankPage;
    }
}

} // namespace folimar
