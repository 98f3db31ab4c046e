#pragma once

namespace folimar {

struct Run;

// Writes the preamble, one sheet for each group the scale fraction keeps, the postamble and
// the trailer, then closes the output. The progress line shows what each sheet holds.
void writeOutputFile(Run& run);

} // namespace folimar
