#pragma once

#include <string>

namespace folimar {

struct InputReader;

// Opens the input under its name, else with ".DVI", else with ".dvi" appended; records its
// size and leaves no block current. Fatal when none opens or the file is too large.
void openInput(InputReader& in, const std::string& name);

// Fatal when the input's size or modification time is not what it was when it was opened.
void checkInputUnchanged(InputReader& in);

} // namespace folimar
