#pragma once

#include "LadderCore.h"

// The high-pass member of the filter-core family: the input and the saturated stages mixed so
// that a constant input cancels; it runs at half the gain with twice the stage coefficient.
class FilterHp12dB : public LadderCore<FilterHp12dB>
{
public:
    using LadderCore::LadderCore;

    static constexpr float initialCoefficientScale = 2.0f;
    static constexpr float initialGain = 0.5f;

    // r * -4.1 * fb * k: no feedback at resonance 0.
    template <typename V> static V feedbackTerm(V r, V feedback, V k) noexcept
    {
        return r * V(-4.1f) * feedback * k;
    }

    static constexpr float positiveFeedbackDamping = 0.97f;

    // s0 - 4 t1 + 6 (t1/8 + 7 t2/8) - 4 (t2/4 + 3 t3/4) + (3 t3/8 + 5 t4/8), that is
    // s0 - 3.25 t1 + 4.25 t2 - 2.625 t3 + 0.625 t4: the weights sum to 0, so the output vanishes
    // for a constant input once the stages have settled (to within rounding).
    template <typename V> static V mix(V s0, const V (&t)[4], V /*y4*/) noexcept
    {
        return s0 - V(4.0f) * t[0] + V(6.0f) * (V(0.125f) * t[0] + V(0.875f) * t[1]) -
               V(4.0f) * (V(0.25f) * t[1] + V(0.75f) * t[2]) +
               (V(0.375f) * t[2] + V(0.625f) * t[3]);
    }
};

extern template class LadderCore<FilterHp12dB>;
