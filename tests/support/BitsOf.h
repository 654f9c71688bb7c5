#pragma once

#include <cstdint>
#include <cstring>

// The bit pattern of a float, for comparisons that must be exact: unlike ==, it tells -0 from
// +0 and compares NaN with NaN.
inline uint32_t bitsOf(float x) noexcept
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
