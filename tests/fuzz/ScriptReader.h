#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// Reads a fuzzer's input as a script: small integers, floats and doubles taken byte by byte from
// the front. Numbers come either from a short table of values that matter (0, 1, the edges of
// the float range, NaN, infinities, denormals, the usual sample rates) or as raw bits, so the
// fuzzer reaches both the sensible and the hostile quickly. Once the input is used up every read
// answers 0 and the script ends. Plain C++, so the replay test builds it with any compiler.
class ScriptReader
{
public:
    ScriptReader(const uint8_t* data, std::size_t size) noexcept : bytes(data), remaining(size) {}

    bool atEnd() const noexcept { return remaining == 0; }

    uint8_t byte() noexcept
    {
        if (remaining == 0)
        {
            return 0;
        }
        --remaining;
        return *bytes++;
    }

    // An integer in lo..hi (inclusive), from one or two bytes as the range needs.
    int inRange(int lo, int hi) noexcept
    {
        const auto span = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo + 1);
        uint32_t raw = byte();
        if (span > 256)
        {
            raw = (raw << 8) | byte();
        }
        return static_cast<int>(lo + static_cast<int64_t>(raw % span));
    }

    // Any 32-bit integer, with the small ones and the extremes likely.
    int anyInt() noexcept
    {
        const uint8_t selector = byte();
        if (selector < 128)
        {
            return static_cast<int>(selector) - 16;
        }
        if (selector < 132)
        {
            const int extremes[] = {std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max(), -1 - (1 << 24), 1 << 24};
            return extremes[selector - 128];
        }
        return static_cast<int>(raw<uint32_t>());
    }

    // A normalised control value on a grid in 0..1, one of the values that matter, or any bits.
    float anyFloat() noexcept
    {
        static const float special[] = {0.0f,
                                        1.0f,
                                        0.5f,
                                        -0.0f,
                                        -1.0f,
                                        std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        FLT_MAX,
                                        -FLT_MAX,
                                        FLT_MIN,
                                        std::numeric_limits<float>::denorm_min(),
                                        3.5e12f,
                                        1e-20f,
                                        2.0f,
                                        1e6f};
        constexpr int numSpecial = sizeof(special) / sizeof(special[0]);
        const uint8_t selector = byte();
        if (selector < numSpecial)
        {
            return special[selector];
        }
        if (selector < 128)
        {
            return static_cast<float>(selector - numSpecial) / (127 - numSpecial);
        }
        return raw<float>();
    }

    // A sample rate or other double: the usual ones, the hostile ones, or any bits.
    double anyDouble() noexcept
    {
        static const double special[] = {0.0,
                                         44100.0,
                                         48000.0,
                                         96000.0,
                                         192000.0,
                                         8000.0,
                                         22050.5,
                                         1.0,
                                         -1.0,
                                         -44100.0,
                                         1e9,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         DBL_MAX,
                                         std::numeric_limits<double>::denorm_min(),
                                         1e300,
                                         120.0,
                                         0.25};
        constexpr int numSpecial = sizeof(special) / sizeof(special[0]);
        const uint8_t selector = byte();
        if (selector < numSpecial)
        {
            return special[selector];
        }
        if (selector < 160)
        {
            return static_cast<double>(selector - numSpecial) * 0.75;
        }
        return raw<double>();
    }

    template <typename T> T raw() noexcept
    {
        uint8_t buffer[sizeof(T)] = {};
        for (auto& b : buffer)
        {
            b = byte();
        }
        T value;
        std::memcpy(&value, buffer, sizeof(T));
        return value;
    }

private:
    const uint8_t* bytes;
    std::size_t remaining;
};
