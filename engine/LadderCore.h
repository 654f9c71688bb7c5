#pragma once

#include <atomic>

// What the three filter cores (FilterLp12dB, FilterHp12dB, FilterBp12dB) have in common: four
// saturating one-pole stages in a feedback loop (the arithmetic is in LadderKernel.h), called
// twice per input sample by the filter section, with the same state, life cycle and entry
// points. Each named core derives from LadderCore<itself> and supplies its shape: the feedback
// term, the damping of positive feedback, the output mix, and the stage coefficient scale and
// gain it starts with (initialCoefficientScale, initialGain).
//
// `process` filters one oversampled value in place; with updateCoefficients true it first
// derives and caches the stage coefficient g and the resonance compensation k from the shaped
// cutoff, and the second call of the same input sample reuses them. The member functions are
// compiled once per core, in LadderCore.cpp.
template <typename Shape> class LadderCore
{
public:
    static constexpr int numStages = 4;

    explicit LadderCore(float sampleRate) noexcept;

    // cutoff: shaped cutoff a, 0..1. resonance: shaped resonance r, 0..1.
    void process(float* sample, float cutoff, float resonance, bool updateCoefficients) noexcept;

    // Clears every state value; the constants and sampleRateFactor stay.
    void reset() noexcept;

    float pi;
    float coefficientScale;
    float gain;
    // min(1, 44100 / sampleRate): above 44100 Hz the normalised cutoff is scaled down so that
    // the cutoff in Hz stays where it is at 44100 Hz. Written by the processor on a rate change.
    std::atomic<float> sampleRateFactor;
    float stage[numStages];
    float stageSaturated[numStages];
    float feedback;
    float previousStage4;
    float cutoffCoefficient;
    float resonanceCompensation;
};

static_assert(std::atomic<float>::is_always_lock_free, "the audio thread must not lock");
