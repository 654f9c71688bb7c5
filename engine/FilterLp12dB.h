#pragma once

#include "LadderCore.h"

// The low-pass member of the filter-core family: the fourth stage is the output, and a little
// negative feedback remains even at resonance 0.
class FilterLp12dB : public LadderCore<FilterLp12dB>
{
public:
    using LadderCore::LadderCore;

    static constexpr float initialCoefficientScale = 1.0f;
    static constexpr float initialGain = 1.0f;

    // (r + 0.15) * -3.55 * fb * k: the low-pass keeps a little negative feedback even at
    // resonance 0, which is why its settled output sits slightly below a constant input.
    template <typename V> static V feedbackTerm(V r, V feedback, V k) noexcept
    {
        return (r + V(0.15f)) * V(-3.55f) * feedback * k;
    }

    static constexpr float positiveFeedbackDamping = 0.99f;

    // The fourth stage itself.
    template <typename V> static V mix(V /*s0*/, const V (&/*t*/)[4], V y4) noexcept { return y4; }
};

extern template class LadderCore<FilterLp12dB>;
