/*
 * Checks HalfBandDecimator, which takes two samples of the doubled-rate stream per call and
 * returns one. First, an impulse goes through a FilterHandler whose type runs no core: the
 * linear-interpolation upsampler and the decimator must together give a fixed 11-sample response
 * that peaks five samples late and sums to 1. Then the decimator alone is compared, on random
 * input, with a direct 19-tap convolution built from its coefficient array.
 */
#include "HalfBandDecimator.h"
#include "FilterHandler.h"
#include "TestRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(HalfBandDecimator, ImpulseThroughPassThroughSectionIsExactAndFiveSamplesLate)
{
    // Upsampling by linear interpolation and the 19-tap decimator together, for filter types
    // that run no core.
    const float expected[] = {9.0f / 16384,    -49.0f / 16384, 313.0f / 32768,  -53.0f / 2048,
                              3765.0f / 32768, 6617.0f / 8192, 3765.0f / 32768, -53.0f / 2048,
                              313.0f / 32768,  -49.0f / 16384, 9.0f / 16384};
    // None of these types selects a core, so each must give the same response.
    for (int filterType : {0, 4, 5, 6, -1, 99})
    {
        SCOPED_TRACE(filterType);
        FilterHandler section(44100.0f);
        float sum = 0.0f;
        int peakIndex = -1;
        for (int n = 0; n < 30; ++n)
        {
            float x = n == 0 ? 1.0f : 0.0f;
            section.process(&x, 0.5f, 0.5f, 0.0f, filterType);
            if (n < 11)
            {
                // Each expected value is a fraction with a power-of-two denominator, so the check
                // is exact, not approximate.
                EXPECT_EQ(x, expected[n]) << "n = " << n;
            }
            else
            {
                EXPECT_EQ(x, 0.0f) << "n = " << n;
            }
            if (x == 6617.0f / 8192)
            {
                peakIndex = n;
            }
            sum += x;
        }
        EXPECT_EQ(peakIndex, 5);
        // A sum of 1 means the chain passes a constant signal at unit gain.
        EXPECT_FLOAT_EQ(sum, 1.0f);
    }
}

TEST(HalfBandDecimator, MatchesPlainConvolutionOnTheDoubledRateSequence)
{
    HalfBandDecimator decimator;
    const float* c = decimator.coefficients;
    // The 19 taps at distances -9..9 from the centre; even distances other than 0 are zero.
    float taps[19] = {};
    // coefficients[0] is the centre tap. Entries 1..5 are the taps at odd distances 1, 3, 5, 7 and
    // 9 on both sides.
    taps[9] = c[0];
    for (int k = 1; k <= 5; ++k)
    {
        taps[9 - (2 * k - 1)] = c[k];
        taps[9 + (2 * k - 1)] = c[k];
    }

    std::vector<float> doubled;
    TestRandom random(1u);
    for (int n = 0; n < 400; ++n)
    {
        const float x0 = random.bipolar();
        const float x1 = random.bipolar();
        doubled.push_back(x0);
        doubled.push_back(x1);
        // Feeds the pair in order: x0 first, then x1.
        const float y = decimator.process(x0, x1);

        // Output n is centred on x1[n - 5], at index 2(n - 5) + 1 of the doubled sequence.
        const int centre = 2 * (n - 5) + 1;
        double reference = 0.0;
        for (int j = -9; j <= 9; ++j)
        {
            const int index = centre + j;
            // Indices before the start are skipped, which treats the decimator's initial history
            // as zero.
            if (index >= 0 && index < static_cast<int>(doubled.size()))
            {
                reference += static_cast<double>(taps[9 + j]) * doubled[static_cast<size_t>(index)];
            }
        }
        // The reference is summed in double, so the tolerance only covers the decimator's float
        // rounding.
        ASSERT_NEAR(y, reference, 1.0e-6) << "n = " << n;
    }
}
