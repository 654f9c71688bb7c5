/*
 * Computes a short-time power spectrum of a clip for plotting and finds the loudest level inside a
 * time and frequency rectangle of it. compute sizes the FFT from the clip's rate, windows each
 * frame around a multiple of the hop, and transforms every channel. It stores the channels' mean
 * power in dB, floored at floorDb. levelIn reads that table through at, which indexes frame-major
 * rows of numBins levels.
 */
#include "Spectrogram.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double frameSeconds = 0.046;
} // namespace

Spectrogram Spectrogram::compute(const AudioClip& clip, float floorDb, const Progress& progress)
{
    Spectrogram result;
    result.sampleRate = clip.sampleRate;
    result.durationSeconds = static_cast<double>(clip.numFrames()) / clip.sampleRate;

    // The FFT length is the power of two nearest 46 ms, kept between 256 and 32768 points. At 44.1
    // kHz, log2(2028.6) ≈ 10.99 rounds to 11, giving 2048 points and a hop of 512.
    const int order =
        std::clamp(static_cast<int>(std::lround(std::log2(clip.sampleRate * frameSeconds))), 8, 15);
    const int fftSize = 1 << order;
    const int hop = fftSize / 4;
    const auto length = static_cast<long long>(clip.numFrames());

    result.numBins = fftSize / 2 + 1;
    result.binHz = clip.sampleRate / fftSize;
    result.hopSeconds = hop / clip.sampleRate;
    // There is one frame per hop plus one, so the last frame is centred at or just before the
    // clip's end. For example, 44100 frames with a hop of 512 give 87 frames.
    result.numFrames = length == 0 ? 0 : static_cast<int>(length / hop + 1);
    result.levelsDb.assign(static_cast<std::size_t>(result.numFrames) *
                               static_cast<std::size_t>(result.numBins),
                           floorDb);

    // A clip that is empty or has no channels keeps every cell at floorDb.
    if (result.numFrames == 0 || clip.numChannels() == 0)
        return result;

    juce::dsp::FFT fft(order);
    std::vector<float> window(static_cast<std::size_t>(fftSize));

    // The window is a periodic Hann window: the cosine's period is fftSize, not fftSize − 1.
    for (int i = 0; i < fftSize; ++i)
        window[static_cast<std::size_t>(i)] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / fftSize));

    // A Hann window sums to fftSize / 2; a sine of amplitude A then peaks at A × fftSize / 4.
    const double fullScale = fftSize / 4.0;
    // The buffer is twice fftSize because the JUCE frequency-only transform works in place on a
    // buffer of that size and leaves the magnitudes in its first half.
    std::vector<float> work(static_cast<std::size_t>(fftSize) * 2);
    std::vector<double> power(static_cast<std::size_t>(result.numBins));

    for (int frame = 0; frame < result.numFrames; ++frame)
    {
        if (progress && frame % 256 == 0)
            progress(frame, result.numFrames);

        std::fill(power.begin(), power.end(), 0.0);
        const long long centre = static_cast<long long>(frame) * hop;

        for (const auto& channel : clip.channels)
        {
            std::fill(work.begin(), work.end(), 0.0f);

            for (int i = 0; i < fftSize; ++i)
            {
                // Samples before the start or past the end stay zero, so the first and last frames
                // are padded with silence.
                const long long n = centre - fftSize / 2 + i;

                if (n >= 0 && n < length)
                    work[static_cast<std::size_t>(i)] =
                        channel[static_cast<std::size_t>(n)] * window[static_cast<std::size_t>(i)];
            }

            fft.performFrequencyOnlyForwardTransform(work.data(), true);

            for (int bin = 0; bin < result.numBins; ++bin)
            {
                const double magnitude = work[static_cast<std::size_t>(bin)] / fullScale;
                power[static_cast<std::size_t>(bin)] += magnitude * magnitude;
            }
        }

        float* row = result.levelsDb.data() +
                     static_cast<std::size_t>(frame) * static_cast<std::size_t>(result.numBins);

        for (int bin = 0; bin < result.numBins; ++bin)
        {
            const double mean = power[static_cast<std::size_t>(bin)] / clip.numChannels();
            // Zero power has no logarithm and reads as the floor; any level quieter than the floor
            // is also raised to it.
            const double db = mean > 0.0 ? 10.0 * std::log10(mean) : floorDb;
            row[bin] = std::max(floorDb, static_cast<float>(db));
        }
    }

    return result;
}

float Spectrogram::levelIn(int frame0, int frame1, double hz0, double hz1) const
{
    // With no frames, -1000 is returned, the same value the search starts from.
    if (numFrames == 0)
        return -1000.0f;

    frame0 = std::clamp(frame0, 0, numFrames - 1);
    frame1 = std::clamp(frame1, frame0, numFrames - 1);
    const double b0 = hz0 / binHz;
    const double b1 = hz1 / binHz;
    float loudest = -1000.0f;

    // This branch applies when no whole bin lies strictly inside the range. With 21.5 Hz bins,
    // 100–110 Hz gives b0 4.65 and b1 5.12, so the middle, 4.88, is read 88% of the way from bin 4
    // to bin 5.
    if (std::floor(b1) <= std::ceil(b0))
    {
        // Narrower than a bin: interpolate at the middle, in dB.
        const double b = std::clamp(0.5 * (b0 + b1), 0.0, static_cast<double>(numBins - 1));
        const int lo = std::min(static_cast<int>(b), numBins - 2);
        const auto fraction = static_cast<float>(b - lo);

        for (int f = frame0; f <= frame1; ++f)
            loudest = std::max(loudest, at(f, lo) + fraction * (at(f, lo + 1) - at(f, lo)));

        return loudest;
    }

    // Otherwise the bins whose centres lie inside the range are searched: with 21.5 Hz bins,
    // 100–200 Hz covers bins 5 to 9.
    const int first = std::clamp(static_cast<int>(std::ceil(b0)), 0, numBins - 1);
    const int last = std::clamp(static_cast<int>(std::floor(b1)), first, numBins - 1);

    for (int f = frame0; f <= frame1; ++f)
        for (int bin = first; bin <= last; ++bin)
            loudest = std::max(loudest, at(f, bin));

    return loudest;
}
