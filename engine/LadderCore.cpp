/*
 * Defines the ladder-core template once for any Shape, which supplies the starting coefficient
 * scale and gain. It then instantiates the template for the low-pass, high-pass and band-pass
 * shapes, which their headers declare extern.
 */
#include "LadderCore.h"

#include "FilterBp12dB.h"
#include "FilterHp12dB.h"
#include "FilterLp12dB.h"
#include "LadderKernel.h"

#include <algorithm>

template <typename Shape>
LadderCore<Shape>::LadderCore(float sampleRate) noexcept
    : pi(3.1415927f), coefficientScale(Shape::initialCoefficientScale), gain(Shape::initialGain),
      sampleRateFactor(std::min(1.0f, 44100.0f / sampleRate)), stage{}, stageSaturated{},
      feedback(0.0f), previousStage4(0.0f), cutoffCoefficient(0.0f), resonanceCompensation(0.0f)
{
}

template <typename Shape>
void LadderCore<Shape>::process(float* sample, float cutoff, float resonance,
                                bool updateCoefficients) noexcept
{
    // The coefficients depend only on the cutoff and the sample-rate factor, so skipping the
    // update keeps the previous values; after reset they stay 0 until the next update.
    if (updateCoefficients)
    {
        ladderCoefficients(cutoff, sampleRateFactor.load(std::memory_order_relaxed), pi,
                           coefficientScale, cutoffCoefficient, resonanceCompensation);
    }
    *sample = ladderStep<Shape>(*sample, cutoffCoefficient, resonanceCompensation, resonance, gain,
                                feedback, previousStage4, stage, stageSaturated);
}

template <typename Shape> void LadderCore<Shape>::reset() noexcept
{
    for (int i = 0; i < numStages; ++i)
    {
        stage[i] = 0.0f;
        stageSaturated[i] = 0.0f;
    }
    feedback = 0.0f;
    previousStage4 = 0.0f;
    cutoffCoefficient = 0.0f;
    resonanceCompensation = 0.0f;
}

template class LadderCore<FilterLp12dB>;
template class LadderCore<FilterHp12dB>;
template class LadderCore<FilterBp12dB>;
