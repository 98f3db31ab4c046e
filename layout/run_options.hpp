#pragma once
// The options before the three arguments. Each begins with "--"; "--" ends them.

#include "core/messages.hpp"
#include "layout/layout_model.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folimar {

struct RunOptions {
    // The text of the papersize special that begins the first sheet; empty: none.
    std::string paperSize;
    bool headers = false;
    std::string preview;  // the picture's file name; empty: none
    std::int32_t pad = 0; // 0: no padding
    bool help = false;
    bool version = false;
};

// Takes the options at the start of arguments into options. Returns the index of the first
// argument after them, or the text of a refusal that names the option and what it allows.
struct OptionsRead {
    std::size_t firstArgument = 0;
    std::string refusal; // empty: all taken
};
OptionsRead readOptions(const std::vector<std::string>& arguments, RunOptions& options);

// Blank entries at the end of the selection until its length is a multiple of n.
void padSelection(SelectionList& selection, std::int32_t n, Messages& messages);

} // namespace folimar
