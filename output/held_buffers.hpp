#pragma once
// The output's full buffers wait and go out together, and a failed write ends the run as the
// write of its own buffer would have ended it when that buffer filled (output_stream.hpp
// tells why). While buffers wait, the console holds its text, a fatal message first writes
// them, and a console out of room has them written.

#include "output/output_stream.hpp"

namespace folimar {

// The current buffer just filled: it waits with the full ones before it, or all go out.
void holdFullBuffer(OutputStream& out);
// Writes the full buffers that wait; what the current one holds moves to the front.
void writeFullBuffers(OutputStream& out);
// Writes the full buffers that wait and what the current one holds.
void writeEverythingHeld(OutputStream& out);

} // namespace folimar
