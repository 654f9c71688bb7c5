#pragma once

#include "LadderCore.h"

// The band-pass member of the filter-core family: a weighted difference of the saturated
// second, third and fourth stages.
class FilterBp12dB : public LadderCore<FilterBp12dB>
{
public:
    using LadderCore::LadderCore;

    static constexpr float initialCoefficientScale = 1.0f;
    static constexpr float initialGain = 1.0f;

    // r * -4.1 * fb * k: no feedback at resonance 0.
    template <typename V> static V feedbackTerm(V r, V feedback, V k) noexcept
    {
        return r * V(-4.1f) * feedback * k;
    }

    static constexpr float positiveFeedbackDamping = 0.99f;

    // 2 t2 - 4 t3 + 2 t4: the weights sum to 0, so the output is exactly 0 for a constant
    // input once the stages have settled.
    template <typename V> static V mix(V /*s0*/, const V (&t)[4], V /*y4*/) noexcept
    {
        return V(2.0f) * t[1] - V(4.0f) * t[2] + V(2.0f) * t[3];
    }
};

extern template class LadderCore<FilterBp12dB>;
