#pragma once

#include <cstdint>

// The tests' own random source: a 32-bit linear congruential generator (the constants of
// Numerical Recipes) with a fixed seed, so test signals and random call sequences are the same
// on every run and machine. It never touches the C library's rand(), which the engine draws its
// dither and random waveforms from and which the tests reseed on their own. Each draw uses the
// generator's top 24 bits, so the float forms below are exact.
class TestRandom
{
public:
    explicit TestRandom(uint32_t seed) noexcept : state(seed) {}

    // The next raw state.
    uint32_t next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }

    // Uniform in 0 .. range - 1 (range above 0).
    uint32_t below(uint32_t range) noexcept { return (next() >> 8) % range; }

    // Uniform in -1 .. 1 - 2^-23, in steps of 2^-23.
    float bipolar() noexcept { return static_cast<float>(next() >> 8) * 0x1p-23f - 1.0f; }

    // Uniform in 0 .. 1 - 2^-24, in steps of 2^-24.
    float unit() noexcept { return static_cast<float>(next() >> 8) * 0x1p-24f; }

private:
    uint32_t state;
};
