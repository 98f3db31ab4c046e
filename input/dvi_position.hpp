#pragma once

#include <cstdint>

namespace folimar {

// A byte offset into the input file as the file's pointers hold it; -1 means no pointer.
using DviPosition = std::int32_t;

// Positions computed from file contents (a pointer plus a length read from the file) are
// formed in 64 bits, so no sum can overflow before the range check rejects it.
using WidePosition = std::int64_t;

} // namespace folimar
