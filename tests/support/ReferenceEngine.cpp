/*
 * A scalar reference for the engine's per-sample path. process adds a tiny noise term, smooths the
 * cutoff, follows an input envelope, ticks both LFOs, applies drive, runs each Channel, then
 * applies volume and divides the drive back out. Each Channel makes two samples from one, an
 * interpolated midpoint and the input itself, runs both through one of three filter Cores, and
 * folds them into a nine-accumulator chain that gives one output. The caller sets params, bpm and
 * the amount fields directly, and setSync sets both LFO increments.
 */
#include "ReferenceEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace
{
// A rational soft clip with saturate(0) = 0 that tends to ±1 as |x| grows, since p grows like x
// squared; for x = 1, p = 10 and the result is 10/22, about 0.4545.
float saturate(float x)
{
    const float ax = std::fabs(x);
    const float p = (ax + 3.0f) * ax + 6.0f;
    return x * p / (p * ax + 12.0f);
}

// Rounds v*n half up, maps NaN to 0 and clamps to ±16777216 so the cast to int stays defined for
// infinite input; for v = 0.5 and n = 6, floor(3.5) gives 3.
int quantiseReference(float v, float n)
{
    const float q = std::floor(v * n + 0.5f);
    if (std::isnan(q))
    {
        return 0;
    }
    return static_cast<int>(std::max(-16777216.0f, std::min(q, 16777216.0f)));
}
} // namespace

// At 44100 the smoothing weight is 1000 and the scale 1/1001, so each sample moves smoothedCutoff
// 1/1001 of the way to params[1]; both terms scale with the sample rate.
ReferenceEngine::ReferenceEngine(float sampleRate)
    : envelopeRate(sampleRate * 100.0f / 44100.0f),
      smoothingWeight(1000.0f * sampleRate / 44100.0f),
      smoothingScale(1.0f / (1000.0f * sampleRate / 44100.0f + 1.0f)), leftLfo(sampleRate),
      rightLfo(sampleRate)
{
    for (Channel* channel : {&leftChannel, &rightChannel})
    {
        for (int i = 0; i < 3; ++i)
        {
            Core& core = channel->cores[i];
            core.type = i + 1;
            // Only the second core doubles its coefficient and halves its gain; sampleRateFactor
            // is 1 up to 44100 and shrinks above it, to 0.5 at 88200.
            core.coefficientScale = i == 1 ? 2.0f : 1.0f;
            core.gain = i == 1 ? 0.5f : 1.0f;
            core.sampleRateFactor = std::min(1.0f, 44100.0f / sampleRate);
        }
    }
}

// Mode 1 maps rate to rate^4*49.98+0.02, so 0.02 to 50 for rate 0..1. Modes 2..19 take one of six
// multiples of bpm/60 in three groups, the second times 1.5 and the third times 4/3; mode 9 at 120
// bpm is group 1 with multiple 2, so f = 2*2*1.5 = 6. Any other mode uses rate itself.
void ReferenceEngine::setSync(int mode, float rate)
{
    const float b = bpm / 60.0f;
    float f = rate;
    if (mode == 1)
    {
        f = rate * rate * rate * rate * 49.98f + 0.02f;
    }
    else if (mode >= 2 && mode <= 19)
    {
        const float multiples[6] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f};
        const int group = (mode - 2) / 6;
        const float m = multiples[(mode - 2) % 6];
        f = m == 1.0f ? b : b * m;
        if (group == 1)
        {
            f = f * 1.5f;
        }
        else if (group == 2)
        {
            f = f * 1.3333334f;
        }
    }
    leftLfo.increment = f * 255.0f / leftLfo.sampleRate;
    rightLfo.increment = f * 255.0f / rightLfo.sampleRate;
}

void ReferenceEngine::Core::process(float* sample, float a, float r, bool update)
{
    // g and k depend only on a, so they are recomputed only when update is set; p is the series of
    // exp(-w) up to the fifth power.
    if (update)
    {
        const float f = a * sampleRateFactor * 0.5f;
        const float e = -0.649f * f + (0.4955f * f * f + 1.873f * f * f * f) + 0.9988f;
        k = 1.8409f * f - 3.9364f * f * f + 0.9968f;
        const float w = e * 3.1415927f * f;
        const float p = 1.0f - w + 0.5f * w * w - 0.16666667f * w * w * w +
                        0.041666668f * w * w * w * w - 0.008333334f * w * w * w * w * w;
        g = (1.0f - p) * coefficientScale;
    }

    const float x = *sample;
    float feedbackTerm;
    if (type == 1)
    {
        feedbackTerm = (r + 0.15f) * -3.55f * feedback * k;
    }
    else
    {
        feedbackTerm = r * -4.1f * feedback * k;
    }
    const float u = (feedbackTerm + x) * gain;
    const float s0 = saturate(2.0f * u);

    // Four one-pole stages, each driven by the difference of saturated values, so every stage's
    // output is bounded by the saturator.
    stage[0] = (s0 - stageSaturated[0]) * g + stage[0];
    stageSaturated[0] = saturate(2.0f * gain * stage[0]);
    stage[1] = (stageSaturated[0] - stageSaturated[1]) * g + stage[1];
    stageSaturated[1] = saturate(2.0f * gain * stage[1]);
    stage[2] = (stageSaturated[1] - stageSaturated[2]) * g + stage[2];
    stageSaturated[2] = saturate(2.0f * gain * stage[2]);
    stage[3] = (stageSaturated[2] - stageSaturated[3]) * g + stage[3];
    stageSaturated[3] = saturate(2.0f * gain * stage[3]);

    const float y4 = stage[3];
    // Feedback averages the last two stage-4 outputs; only positive values are damped, by 0.97 for
    // type 2 and 0.99 otherwise.
    feedback = 0.5f * y4 + 0.5f * previousStage4;
    previousStage4 = y4;
    if (feedback > 0.0f)
    {
        feedback *= type == 2 ? 0.97f : 0.99f;
    }

    // Type 1 outputs stage 4 directly; types 2 and 3 mix the saturated stages.
    const float* t = stageSaturated;
    if (type == 1)
    {
        *sample = y4;
    }
    else if (type == 2)
    {
        *sample = s0 - 4.0f * t[0] + 6.0f * (0.125f * t[0] + 0.875f * t[1]) -
                  4.0f * (0.25f * t[1] + 0.75f * t[2]) + (0.375f * t[2] + 0.625f * t[3]);
    }
    else
    {
        *sample = 2.0f * t[1] - 4.0f * t[2] + 2.0f * t[3];
    }
}

// Clears all filter and accumulator memory so that a non-finite value cannot stay in the state.
void ReferenceEngine::Channel::reset()
{
    for (float& a : accumulators)
    {
        a = 0.0f;
    }
    previousInput = 0.0f;
    for (Core& core : cores)
    {
        for (int i = 0; i < 4; ++i)
        {
            core.stage[i] = 0.0f;
            core.stageSaturated[i] = 0.0f;
        }
        core.feedback = 0.0f;
        core.previousStage4 = 0.0f;
        core.g = 0.0f;
        core.k = 0.0f;
    }
}

void ReferenceEngine::Channel::process(float* sample, float cutoff, float resonance, float lfo,
                                       int filterType)
{
    const float x = *sample;
    float o[2];
    // o[0] is the midpoint between the previous and current input and o[1] is the current input;
    // the core updates its coefficients only on the first of the two.
    o[0] = (x - previousInput) * 0.5f + previousInput;
    o[1] = x;
    previousInput = x;

    float a = cutoff + lfo;
    // Cutoff plus LFO is raised to the fourth power and clamped to 0..1, so 0.5 gives 0.0625;
    // resonance becomes 1-(1-r)², so 0.5 gives 0.75.
    a = a * a * a * a;
    a = std::min(a, 1.0f);
    a = std::max(a, 0.0f);
    const float r = 1.0f - (1.0f - resonance) * (1.0f - resonance);

    // A type outside 1..3 skips the cores, but the accumulator chain still runs.
    if (filterType >= 1 && filterType <= 3)
    {
        cores[filterType - 1].process(&o[0], a, r, true);
        cores[filterType - 1].process(&o[1], a, r, false);
    }

    const float c[6] = {0.5f,
                        0.3077392578125f,
                        -0.07794189453125f,
                        0.02618408203125f,
                        -0.007080078125f,
                        0.0010986328125f};
    // Each step shifts the chain and adds the midpoint weighted by mirrored coefficients, while
    // the current sample enters only at the centre tap.
    float* acc = accumulators;
    const float x0 = o[0];
    const float x1 = o[1];
    const float out = acc[8] + c[5] * x0;
    acc[8] = acc[7] + c[4] * x0;
    acc[7] = acc[6] + c[3] * x0;
    acc[6] = acc[5] + c[2] * x0;
    acc[5] = acc[4] + c[1] * x0;
    acc[4] = acc[3] + c[1] * x0 + c[0] * x1;
    acc[3] = acc[2] + c[2] * x0;
    acc[2] = acc[1] + c[3] * x0;
    acc[1] = acc[0] + c[4] * x0;
    acc[0] = c[5] * x0;

    // A non-finite result resets the channel and outputs 0.
    if (std::isnan(x0 + x1 + out) || std::isinf(x0 + x1 + out))
    {
        reset();
        *sample = 0.0f;
        return;
    }
    *sample = out;
}

void ReferenceEngine::process(float* left, float* right)
{
    // The left LFO's phase is set each sample from the right LFO's phase plus an offset taken from
    // params[12].
    leftLfo.phase = params[12] * 128.0f + rightLfo.phase;

    float l = *left;
    float r = *right;
    // Both channels get the same noise value from std::rand, so the output depends on rand's
    // sequence.
    const float n = static_cast<float>(std::rand()) * 4.656612873077392578125e-10f * 2.0e-8f;
    l += n;
    r += n;

    float smoothed = (smoothingWeight * smoothedCutoff + params[1]) * smoothingScale;
    smoothedCutoff = std::isfinite(smoothed) ? smoothed : 0.0f;

    const float in = std::min(1.0f, std::fabs((l + r) * 0.5f));
    // At 44100 with params[11] = 0, d = 100, so the level moves 1/100 of the way toward the mean
    // input magnitude, capped at 1.
    const float d = params[11] * params[11] * 100.0f * envelopeRate + envelopeRate;
    const float level = ((d - 1.0f) * envelopeLevel + in) / d;
    envelopeLevel = std::isfinite(level) ? level : 0.0f;

    const float c = level * envelopeAmount * 4.0f + smoothed;
    const int w = quantiseReference(params[7], 6.0f);
    const float vl = leftLfo.tick(w) * lfoAmount;
    const float vr = rightLfo.tick(w) * lfoAmount;

    // Drive 0.8 multiplies by 6.7 before filtering and divides by 7.4 after it.
    l *= inputDrive * 8.0f + 0.3f;
    r *= inputDrive * 8.0f + 0.3f;

    // params[3] quantises to types 1..6, of which only 1..3 reach a core.
    const int t = quantiseReference(params[3], 5.0f) + 1;
    leftChannel.process(&l, c, params[2], vl, t);
    rightChannel.process(&r, c, params[2], vr, t);

    l *= volumeGain;
    r *= volumeGain;
    l /= inputDrive * 8.0f + 1.0f;
    r /= inputDrive * 8.0f + 1.0f;
    *left = l;
    *right = r;
}
