#pragma once

#include <string>

namespace folimar {

struct InputReader;

// Opens the input under its name, else with ".DVI", else with ".dvi" appended; records its
// size and leaves no block current. Fatal when none opens or the file is too large.
void openInput(InputReader& in, const std::string& name);

// True when the input's size or change times are not what they were when it was opened, or
// a part of its view could no longer be read.
bool inputChanged(const InputReader& in);

// Fatal when inputChanged; called once the run has read all it reads of the input.
void checkInputUnchanged(InputReader& in);

} // namespace folimar
