/*
 * Produces identical stereo test material on every call. It uses a fixed-seed noise generator and
 * a two-second cycle of four half-second sections with different left and right content. Noise and
 * the sweep phase advance on every frame, in every section, so each section's content depends only
 * on the frame index.
 */
#include "TestSignal.h"
#include "TestRandom.h"

#include <cmath>
#include <cstdint>

TestSignal TestSignal::make(int numFrames, float sampleRate)
{
    TestSignal s;
    s.left.resize(static_cast<size_t>(numFrames));
    s.right.resize(static_cast<size_t>(numFrames));
    // The fixed seed makes the noise sequence, and so the whole signal, repeat exactly.
    TestRandom noise(0x12345678u);
    const double twoPi = 6.283185307179586;
    double sweepPhase = 0.0;
    for (int i = 0; i < numFrames; ++i)
    {
        const double t = i / static_cast<double>(sampleRate);
        const double white = noise.bipolar();

        // Sections of half a second: tones, sweep + noise, loud, near-silent, repeat.
        const int section = static_cast<int>(t * 2.0) % 4;
        // The sweep climbs 2.4 octaves per second over a 4-second cycle, but it is heard only in
        // section 1. At t = 0.5 it is about 40 × 2^1.2 ≈ 92 Hz, and at t = 2.5 it is 40 × 2^6 =
        // 2560 Hz.
        const double sweepHz = 40.0 * std::pow(2.0, std::fmod(t, 4.0) * 2.4);
        // The phase is accumulated rather than computed from t, so the changing frequency gives no
        // phase jumps.
        sweepPhase += twoPi * sweepHz / sampleRate;
        double l = 0.0;
        double r = 0.0;
        switch (section)
        {
        case 0:
            l = 0.4 * std::sin(twoPi * 110.0 * t) + 0.2 * std::sin(twoPi * 3520.0 * t);
            r = 0.5 * std::sin(twoPi * 220.0 * t + 0.3);
            break;
        case 1:
            l = 0.5 * std::sin(sweepPhase) + 0.1 * white;
            r = 0.3 * white;
            break;
        case 2:
            l = 1.8 * std::sin(twoPi * 55.0 * t) + 0.4 * white;
            // A ±1.2 square wave at 150 Hz.
            r = (std::fmod(t * 150.0, 1.0) < 0.5 ? 1.0 : -1.0) * 1.2;
            break;
        default:
            l = 1.0e-6 * white;
            // A single-sample impulse of 1.0 every 2000 frames, over a near-silent left channel.
            r = i % 2000 == 0 ? 1.0 : 0.0;
            break;
        }
        s.left[static_cast<size_t>(i)] = static_cast<float>(l);
        s.right[static_cast<size_t>(i)] = static_cast<float>(r);
    }
    return s;
}
