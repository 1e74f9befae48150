#pragma once

#include <cstdint>

namespace zavrin {

// Sizes come from media and tables anyone may have made: a size past the largest value, and
// a total of sizes, stop at the largest value rather than wrap into a negative one.
inline int64_t Size_Value(uint64_t size) {
    return size > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(size);
}

inline void Add_Bytes(int64_t& total, int64_t size) {
    if (__builtin_add_overflow(total, size, &total)) total = size < 0 ? INT64_MIN : INT64_MAX;
}

} // namespace zavrin
