#include "Engine.h"

#include "FloatPair.h"
#include "HalfBandDecimator.h"
#include "LadderKernel.h"
#include "Quantise.h"
#include "StereoFilterPath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <type_traits>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// rand() onto 0..1, then to at most about 2e-8: enough to keep the feedback states out of the
// denormal range, far below anything audible.
constexpr float randScale = 0x1p-31f;
constexpr float ditherLevel = 2.0e-8f;

// Indices into params that the engine reads.
constexpr int cutoffIndex = Parameters::cutoff;
constexpr int resonanceIndex = Parameters::resonance;
constexpr int filterTypeIndex = Parameters::filterType;
constexpr int waveformIndex = Parameters::lfoWaveform;
constexpr int envelopeSpeedIndex = Parameters::envelopeSpeed;
constexpr int lfoWidthIndex = Parameters::lfoWidth;

constexpr float numFilterTypes = Parameters::filterTypeSteps; // types count from 1
constexpr float numWaveforms = Parameters::lfoWaveformSteps;

// Tempo multipliers of the sync modes 2..19: six plain multiples of the beat rate, the same six
// dotted (x 1.5) and the same six in triplets (x 4/3).
float syncRate(int mode, float rate, float beatsPerSecond) noexcept
{
    const float b = beatsPerSecond;
    switch (mode)
    {
    case 1:
        return rate * rate * rate * rate * 49.98f + 0.02f; // 0.02 .. 50 Hz
    case 2:
        return b * 4.0f;
    case 3:
        return b * 2.0f;
    case 4:
        return b;
    case 5:
        return b * 0.5f;
    case 6:
        return b * 0.25f;
    case 7:
        return b * 0.125f;
    case 8:
        return b * 4.0f * 1.5f;
    case 9:
        return b * 2.0f * 1.5f;
    case 10:
        return b * 1.5f;
    case 11:
        return b * 0.5f * 1.5f;
    case 12:
        return b * 0.25f * 1.5f;
    case 13:
        return b * 0.125f * 1.5f;
    case 14:
        return b * 4.0f * 1.3333334f;
    case 15:
        return b * 2.0f * 1.3333334f;
    case 16:
        return b * 1.3333334f;
    case 17:
        return b * 0.5f * 1.3333334f;
    case 18:
        return b * 0.25f * 1.3333334f;
    case 19:
        return b * 0.125f * 1.3333334f;
    default:
        return rate;
    }
}

// The settings of one run, read once from the atomic fields, with what follows from them alone.
struct RunSettings
{
    float cutoff;
    float rawResonance;
    float resonance; // shaped: 1 - (1 - r)^2
    float lfoWidth;
    float envelopeDivisor;
    float envelopeDepth;
    float lfoDepth;
    float driveGain;
    float volume;
    float levelCorrection;
    int waveform;
    int filterType;
};

// A run is worked through in chunks of at most this many samples. Each chunk first makes every
// rand() draw its samples need, in the order of the plain per-sample code (dither, left LFO,
// right LFO, sample by sample); then one loop without calls runs the filter chain with its
// state in registers, together with each sample's off-chain work (smoother, envelope follower,
// LFOs, coefficients), which the processor overlaps with the chain; then a second loop runs the
// decimators and the output gain. A rand() call forces every vector register to memory, and
// glibc's rand() takes a lock that waits for all older instructions and holds up all later
// memory accesses: kept out of the chain's loop, the draws cost only their own time.
constexpr int chunkFrames = 128;

struct ChunkDraws
{
    float dither[chunkFrames];
    // The noise waveform's draws (0..1), or with the sample-and-hold the LFO values themselves,
    // scaled by the depth.
    float left[chunkFrames];
    float right[chunkFrames];
};

// The sample-and-hold draws only at the start of a cycle, so its LFOs run along with the draws;
// the other waveforms run in the chain's loop.
bool lfoRunsWithDraws(int waveform) noexcept
{
    return waveform == 4;
}

bool lfoDrawsEveryTick(int waveform) noexcept
{
    return waveform < 0 || waveform > 4;
}

void drawChunk(Engine& engine, const RunSettings& s, ChunkDraws& draws, int numFrames) noexcept
{
    const auto randomUnit = [] { return static_cast<float>(std::rand()) * randScale; };
    if (lfoRunsWithDraws(s.waveform))
    {
        for (int j = 0; j < numFrames; ++j)
        {
            draws.dither[j] = randomUnit() * ditherLevel;
            // The left LFO runs lfowidth * half a cycle ahead of the right one; its own advance
            // from the previous sample is discarded.
            engine.leftLfo.phase.store(s.lfoWidth * 128.0f + engine.rightLfo.phase.load(relaxed),
                                       relaxed);
            draws.left[j] = engine.leftLfo.tick(s.waveform) * s.lfoDepth;
            draws.right[j] = engine.rightLfo.tick(s.waveform) * s.lfoDepth;
        }
    }
    else if (lfoDrawsEveryTick(s.waveform))
    {
        for (int j = 0; j < numFrames; ++j)
        {
            draws.dither[j] = randomUnit() * ditherLevel;
            draws.left[j] = randomUnit();
            draws.right[j] = randomUnit();
        }
    }
    else
    {
        for (int j = 0; j < numFrames; ++j)
        {
            draws.dither[j] = randomUnit() * ditherLevel;
        }
    }
}

// How the chain's loop gets each sample's LFO values.
enum class LfoPath
{
    drawn,  // the sample-and-hold: the values were made with the draws
    ticked, // any waveform and any phase, with the wrap of out-of-range phases
    table,  // a table waveform with phases known to stay in range: no branch
    noise,  // the noise waveform with phases known to stay in range: no branch
};

// Whether the LFO phases stay in 0 <= p < 512 on every tick of the next run of ticks, so that
// the branch-free ticks apply: the right phase below 320 and both increments in 0..32 keep the
// right phase below 288 after every wrap and advance, and the left phase (lfowidth 0..1 times
// half a cycle ahead) below 448. Anything else (NaN included) takes the general ticks.
bool lfoPhasesStayInRange(const Engine& engine, const RunSettings& s) noexcept
{
    const float phase = engine.rightLfo.phase.load(relaxed);
    const float leftIncrement = engine.leftLfo.increment.load(relaxed);
    const float rightIncrement = engine.rightLfo.increment.load(relaxed);
    return phase >= 0.0f && phase < 320.0f && leftIncrement >= 0.0f && leftIncrement <= 32.0f &&
           rightIncrement >= 0.0f && rightIncrement <= 32.0f && s.lfoWidth >= 0.0f &&
           s.lfoWidth <= 1.0f;
}

// Filter type 4 and anything else out of range: no core runs.
struct NoCore
{
};

template <typename Core> Core& coreOf(FilterHandler& section) noexcept
{
    if constexpr (std::is_same_v<Core, FilterLp12dB>)
    {
        return section.lowPass;
    }
    else if constexpr (std::is_same_v<Core, FilterHp12dB>)
    {
        return section.highPass;
    }
    else
    {
        return section.bandPass;
    }
}

// What the chain pass of a chunk leaves for the decimator pass (the core's two outputs per
// sample) and, in case a channel has to restart, for the careful pass (the driven input, the
// cutoff sum and the LFO values). Pairs are left/right at index 2j and 2j + 1.
struct ChunkValues
{
    alignas(16) float driven[2 * chunkFrames];
    alignas(16) float x0[2 * chunkFrames];
    alignas(16) float x1[2 * chunkFrames];
    float cutoff[chunkFrames];
    float lfoLeft[chunkFrames];
    float lfoRight[chunkFrames];
};

// The filter sections of a chunk in two passes over the samples: first the chain, with the
// off-chain work of each sample (smoother, envelope follower, LFOs, coefficients) in the same
// loop so that the processor overlaps it with the chain, and with the chain's state in
// registers; then the decimators and the output gain. Per sample this is StereoFilterPath's
// arithmetic (the plain code's, value for value), as long as no channel has to restart: the
// second pass only notes whether anything became non-finite. If so, the chunk is done again
// from the state it started with (the sections' fields are only written at the end) by the
// careful per-sample path, which restarts the channel at the right sample.
template <typename Core, LfoPath lfoPath>
void filterChunk(Engine& engine, const RunSettings& s, const ChunkDraws& draws, float* left,
                 float* right, int numFrames) noexcept
{
    constexpr bool hasCore = !std::is_same_v<Core, NoCore>;
    FilterHandler& leftSection = engine.leftFilter;
    FilterHandler& rightSection = engine.rightFilter;
    ChunkValues values;

    // The off-chain state.
    const Lfo& leftLfo = engine.leftLfo;
    const Lfo& rightLfo = engine.rightLfo;
    Lfo::TickState leftTick{leftLfo.phase.load(relaxed), leftLfo.output, leftLfo.holdValue,
                            leftLfo.noiseState};
    Lfo::TickState rightTick{rightLfo.phase.load(relaxed), rightLfo.output, rightLfo.holdValue,
                             rightLfo.noiseState};
    constexpr bool lfoInLoop = lfoPath != LfoPath::drawn;
    const float* const leftTable = leftLfo.tableOf(s.waveform);
    const float* const rightTable = rightLfo.tableOf(s.waveform);
    const float leftIncrement = leftLfo.increment.load(relaxed);
    const float rightIncrement = rightLfo.increment.load(relaxed);
    const float smoothingWeight = engine.smoothingWeight;
    const float smoothingScale = engine.smoothingScale;
    float smoothedCutoff = engine.smoothedCutoff;
    float envelopeLevel = engine.envelopeLevel;

    // The chain's state; the core's part is unused (and left alone) without a core.
    FloatPair previous = FloatPair::load(leftSection.previousInput, rightSection.previousInput);
    FloatPair stage[4] = {};
    FloatPair stageSaturated[4] = {};
    FloatPair feedback(0.0f);
    FloatPair previousStage4(0.0f);
    FloatPair gain(0.0f);
    FloatPair sampleRateFactor(0.0f);
    FloatPair pi(0.0f);
    FloatPair coefficientScale(0.0f);
    FloatPair g(0.0f);
    FloatPair k(0.0f);
    if constexpr (hasCore)
    {
        Core& leftCore = coreOf<Core>(leftSection);
        Core& rightCore = coreOf<Core>(rightSection);
        FloatPair::loadFour(leftCore.stage, rightCore.stage, stage);
        FloatPair::loadFour(leftCore.stageSaturated, rightCore.stageSaturated, stageSaturated);
        feedback = FloatPair::load(leftCore.feedback, rightCore.feedback);
        previousStage4 = FloatPair::load(leftCore.previousStage4, rightCore.previousStage4);
        gain = FloatPair::load(leftCore.gain, rightCore.gain);
        sampleRateFactor = FloatPair(leftCore.sampleRateFactor.load(relaxed),
                                     rightCore.sampleRateFactor.load(relaxed));
        pi = FloatPair::load(leftCore.pi, rightCore.pi);
        coefficientScale = FloatPair::load(leftCore.coefficientScale, rightCore.coefficientScale);
    }
    const FloatPair resonance(s.resonance);
    const FloatPair driveGain(s.driveGain);

    for (std::ptrdiff_t j = 0; j < numFrames; ++j)
    {
        const float l = left[j] + draws.dither[j];
        const float r = right[j] + draws.dither[j];

        // Both smoother states are used as computed for this sample but restart from 0 once
        // they stop being finite (an infinite cutoff, an envelope speed or rate that is out of
        // range); without that the recursion would keep them infinite or NaN after the setting
        // is sane again.
        const float smoothed = (smoothingWeight * smoothedCutoff + s.cutoff) * smoothingScale;
        smoothedCutoff = std::isfinite(smoothed) ? smoothed : 0.0f;

        // The operand order makes a NaN input feed 1, so no non-finite input reaches the
        // follower.
        const float envelopeIn = std::min(1.0f, std::fabs((l + r) * 0.5f));
        const float level =
            ((s.envelopeDivisor - 1.0f) * envelopeLevel + envelopeIn) / s.envelopeDivisor;
        envelopeLevel = std::isfinite(level) ? level : 0.0f;

        const float cutoff = level * s.envelopeDepth * 4.0f + smoothed;

        float lfoLeft;
        float lfoRight;
        if constexpr (lfoPath == LfoPath::table || lfoPath == LfoPath::noise)
        {
            // As below, with the ticks that need no branch.
            leftTick.phase = s.lfoWidth * 128.0f + rightTick.phase;
            if constexpr (lfoPath == LfoPath::table)
            {
                lfoLeft = Lfo::tickTable(leftTick, leftIncrement, leftTable) * s.lfoDepth;
                lfoRight = Lfo::tickTable(rightTick, rightIncrement, rightTable) * s.lfoDepth;
            }
            else
            {
                lfoLeft = Lfo::tickNoise(leftTick, leftIncrement, draws.left[j]) * s.lfoDepth;
                lfoRight = Lfo::tickNoise(rightTick, rightIncrement, draws.right[j]) * s.lfoDepth;
            }
        }
        else if constexpr (lfoPath == LfoPath::ticked)
        {
            // The left LFO runs lfowidth * half a cycle ahead of the right one; its own advance
            // from the previous sample is discarded.
            leftTick.phase = s.lfoWidth * 128.0f + rightTick.phase;
            lfoLeft =
                leftLfo.tickOn(leftTick, leftIncrement, s.waveform, [&] { return draws.left[j]; }) *
                s.lfoDepth;
            lfoRight = rightLfo.tickOn(rightTick, rightIncrement, s.waveform,
                                       [&] { return draws.right[j]; }) *
                       s.lfoDepth;
        }
        else
        {
            lfoLeft = draws.left[j];
            lfoRight = draws.right[j];
        }
        values.cutoff[j] = cutoff;
        values.lfoLeft[j] = lfoLeft;
        values.lfoRight[j] = lfoRight;

        // The section's linear-interpolation upsampling: the midpoint to the previous input,
        // then the input itself.
        const FloatPair driven = FloatPair(l, r) * driveGain;
        driven.storeAdjacent(values.driven + 2 * j);
        FloatPair x0 = (driven - previous) * FloatPair(0.5f) + previous;
        FloatPair x1 = driven;
        previous = driven;

        if constexpr (hasCore)
        {
            const FloatPair a =
                FilterHandler::shapeCutoffSum(FloatPair(cutoff) + FloatPair(lfoLeft, lfoRight));
            ladderCoefficients(a, sampleRateFactor, pi, coefficientScale, g, k);
            x0 = ladderStep<Core>(x0, g, k, resonance, gain, feedback, previousStage4, stage,
                                  stageSaturated);
            x1 = ladderStep<Core>(x1, g, k, resonance, gain, feedback, previousStage4, stage,
                                  stageSaturated);
        }
        else
        {
            static_cast<void>(cutoff);
        }
        x0.storeAdjacent(values.x0 + 2 * j);
        x1.storeAdjacent(values.x1 + 2 * j);
    }

    // The off-chain state is the same whichever way the chain goes on.
    engine.smoothedCutoff = smoothedCutoff;
    engine.envelopeLevel = envelopeLevel;
    if constexpr (lfoInLoop)
    {
        const auto storeTick = [](Lfo& lfo, const Lfo::TickState& state)
        {
            lfo.phase.store(state.phase, relaxed);
            lfo.output = state.output;
            lfo.holdValue = state.holdValue;
            lfo.noiseState = state.noiseState;
        };
        storeTick(engine.leftLfo, leftTick);
        storeTick(engine.rightLfo, rightTick);
    }

    const FloatPair volume(s.volume);
    const FloatPair levelCorrection(s.levelCorrection);
    // The decimator pass. Its check covers every value the chain put out as well; if any is not
    // finite, none of the chunk's state is stored and the careful path below does it again.
    {
        constexpr int numA = HalfBandDecimator::numAccumulators;
        constexpr int numC = HalfBandDecimator::numCoefficients;
        static_assert(numA == 9 && numC == 6, "moved as two groups of four and one, or two");
        HalfBandDecimator& leftDecimator = leftSection.decimator;
        HalfBandDecimator& rightDecimator = rightSection.decimator;
        FloatPair accumulators[numA];
        FloatPair coefficients[numC];
        FloatPair::loadFour(leftDecimator.accumulators, rightDecimator.accumulators, accumulators);
        FloatPair::loadFour(leftDecimator.accumulators + 4, rightDecimator.accumulators + 4,
                            accumulators + 4);
        accumulators[8] =
            FloatPair::load(leftDecimator.accumulators[8], rightDecimator.accumulators[8]);
        FloatPair::loadFour(leftDecimator.coefficients, rightDecimator.coefficients, coefficients);
        coefficients[4] =
            FloatPair::load(leftDecimator.coefficients[4], rightDecimator.coefficients[4]);
        coefficients[5] =
            FloatPair::load(leftDecimator.coefficients[5], rightDecimator.coefficients[5]);

        // Stays 0 while every value the section puts out is finite, NaN from the first one that
        // is not (x - x is 0 for finite x, NaN otherwise).
        FloatPair outputCheck(0.0f);
        for (std::ptrdiff_t j = 0; j < numFrames; ++j)
        {
            const FloatPair x0 = FloatPair::loadAdjacent(values.x0 + 2 * j);
            const FloatPair x1 = FloatPair::loadAdjacent(values.x1 + 2 * j);
            FloatPair output = HalfBandDecimator::step(accumulators, coefficients, x0, x1);
            const FloatPair sum = x0 + x1 + output;
            outputCheck = outputCheck + (sum - sum);
            output = output * volume / levelCorrection;
            output.store(left[j], right[j]);
        }
        if (outputCheck.finiteMask() == 3)
        {
            FloatPair::storeFour(accumulators, leftDecimator.accumulators,
                                 rightDecimator.accumulators);
            FloatPair::storeFour(accumulators + 4, leftDecimator.accumulators + 4,
                                 rightDecimator.accumulators + 4);
            accumulators[8].store(leftDecimator.accumulators[8], rightDecimator.accumulators[8]);
            previous.store(leftSection.previousInput, rightSection.previousInput);
            const int last = 2 * (numFrames - 1);
            FloatPair::loadAdjacent(values.x0 + last)
                .store(leftSection.oversampled[0], rightSection.oversampled[0]);
            FloatPair::loadAdjacent(values.x1 + last)
                .store(leftSection.oversampled[1], rightSection.oversampled[1]);
            if constexpr (hasCore)
            {
                Core& leftCore = coreOf<Core>(leftSection);
                Core& rightCore = coreOf<Core>(rightSection);
                FloatPair::storeFour(stage, leftCore.stage, rightCore.stage);
                FloatPair::storeFour(stageSaturated, leftCore.stageSaturated,
                                     rightCore.stageSaturated);
                feedback.store(leftCore.feedback, rightCore.feedback);
                previousStage4.store(leftCore.previousStage4, rightCore.previousStage4);
                g.store(leftCore.cutoffCoefficient, rightCore.cutoffCoefficient);
                k.store(leftCore.resonanceCompensation, rightCore.resonanceCompensation);
            }
            return;
        }
    }

    // The careful path: the sections' fields still hold the state of the chunk's start.
    for (std::ptrdiff_t j = 0; j < numFrames; ++j)
    {
        float l = values.driven[2 * j];
        float r = values.driven[2 * j + 1];
        StereoFilterPath::process(leftSection, rightSection, l, r, values.cutoff[j], s.rawResonance,
                                  values.lfoLeft[j], values.lfoRight[j], s.filterType);
        l *= s.volume;
        r *= s.volume;
        l /= s.levelCorrection;
        r /= s.levelCorrection;
        left[j] = l;
        right[j] = r;
    }
}

template <LfoPath lfoPath>
void filterChunkOfType(Engine& engine, const RunSettings& s, const ChunkDraws& draws, float* left,
                       float* right, int numFrames) noexcept
{
    switch (s.filterType)
    {
    case 1:
        filterChunk<FilterLp12dB, lfoPath>(engine, s, draws, left, right, numFrames);
        break;
    case 2:
        filterChunk<FilterHp12dB, lfoPath>(engine, s, draws, left, right, numFrames);
        break;
    case 3:
        filterChunk<FilterBp12dB, lfoPath>(engine, s, draws, left, right, numFrames);
        break;
    default:
        filterChunk<NoCore, lfoPath>(engine, s, draws, left, right, numFrames);
        break;
    }
}
} // namespace

Engine::Engine(float sampleRate) noexcept
    : bpm(120.0f), leftFilter(sampleRate), rightFilter(sampleRate), params{}, leftLfo(sampleRate),
      rightLfo(sampleRate), envelopeLevel(0.0f), envelopeRate(sampleRate * 100.0f / 44100.0f),
      volumeGain(0.8f), inputDrive(0.8f), envelopeAmount(0.0f), lfoAmount(0.0f),
      smoothedCutoff(0.0f), smoothingWeight(1000.0f * sampleRate / 44100.0f),
      smoothingScale(1.0f / (smoothingWeight + 1.0f))
{
    for (auto& p : params)
    {
        p.store(0.0f, relaxed);
    }
}

void Engine::setSync(int mode, float rate) noexcept
{
    // One LFO cycle is 256 table units but the increment is scaled by 255, so a rate of f runs
    // f * 255/256 cycles per second; the processor's song-position alignment relies on it.
    const float f = syncRate(mode, rate, bpm.load(relaxed) / 60.0f);
    leftLfo.increment.store(f * 255.0f / leftLfo.sampleRate.load(relaxed), relaxed);
    rightLfo.increment.store(f * 255.0f / rightLfo.sampleRate.load(relaxed), relaxed);
}

void Engine::process(float* left, float* right) noexcept
{
    process(left, right, 1);
}

void Engine::process(float* left, float* right, int numSamples) noexcept
{
    RunSettings s;
    s.cutoff = params[cutoffIndex].load(relaxed);
    s.rawResonance = params[resonanceIndex].load(relaxed);
    s.resonance = FilterHandler::shapeResonance(s.rawResonance);
    const float filterTypeValue = params[filterTypeIndex].load(relaxed);
    const float waveformValue = params[waveformIndex].load(relaxed);
    const float envelopeSpeed = params[envelopeSpeedIndex].load(relaxed);
    s.lfoWidth = params[lfoWidthIndex].load(relaxed);
    const float rate = envelopeRate.load(relaxed);
    s.volume = volumeGain.load(relaxed);
    const float drive = inputDrive.load(relaxed);
    s.envelopeDepth = envelopeAmount.load(relaxed);
    s.lfoDepth = lfoAmount.load(relaxed);

    s.envelopeDivisor = envelopeSpeed * envelopeSpeed * 100.0f * rate + rate;
    s.driveGain = drive * 8.0f + 0.3f;
    s.levelCorrection = drive * 8.0f + 1.0f;
    s.waveform = quantise(waveformValue, static_cast<float>(numWaveforms));
    s.filterType = quantise(filterTypeValue, static_cast<float>(numFilterTypes)) + 1;

    ChunkDraws draws;
    for (int start = 0; start < numSamples; start += chunkFrames)
    {
        const int numFrames = std::min(chunkFrames, numSamples - start);
        drawChunk(*this, s, draws, numFrames);
        float* l = left + start;
        float* r = right + start;
        if (lfoRunsWithDraws(s.waveform))
        {
            filterChunkOfType<LfoPath::drawn>(*this, s, draws, l, r, numFrames);
        }
        else if (!lfoPhasesStayInRange(*this, s))
        {
            filterChunkOfType<LfoPath::ticked>(*this, s, draws, l, r, numFrames);
        }
        else if (lfoDrawsEveryTick(s.waveform))
        {
            filterChunkOfType<LfoPath::noise>(*this, s, draws, l, r, numFrames);
        }
        else
        {
            filterChunkOfType<LfoPath::table>(*this, s, draws, l, r, numFrames);
        }
    }
}

//==================================================================================================
// What the processor does to the engine

namespace
{
// Every rate-dependent constant is scaled against this rate (Hz).
constexpr float referenceRateHz = 44100.0f;

// The signed square x |x| of the bipolar x = 2 v - 1: the depth of the LFO and envelope
// modulation, fine near the centre and steep at the ends.
float signedSquare(float v) noexcept
{
    const float x = 2.0f * v - 1.0f;
    return x * std::abs(x);
}
} // namespace

int Engine::syncModeFor(float lfoSync) noexcept
{
    return quantise(lfoSync, Parameters::lfoSyncSteps) + 1;
}

void Engine::setParameter(int index, float value, float pairedValue) noexcept
{
    const float v = value;
    switch (index)
    {
    case Parameters::lfoIntensity:
        lfoAmount.store(signedSquare(v), relaxed);
        break;
    case Parameters::lfoRate:
        setSync(syncModeFor(pairedValue), v);
        break;
    case Parameters::lfoSync:
        setSync(syncModeFor(v), pairedValue);
        break;
    case Parameters::volume:
        volumeGain.store(8.0f * (v * v * v), relaxed);
        break;
    case Parameters::inputDrive:
        inputDrive.store(v * v * v, relaxed);
        break;
    case Parameters::envelopeIntensity:
        envelopeAmount.store(signedSquare(v), relaxed);
        break;
    default:
        break;
    }
    params[index].store(v, relaxed);
}

void Engine::setSampleRate(float sampleRate) noexcept
{
    // The filter cores are tuned at 44100 Hz and only ever slowed down above it.
    const float factor = std::min(1.0f, referenceRateHz / sampleRate);
    for (auto* filter : {&leftFilter, &rightFilter})
    {
        filter->lowPass.sampleRateFactor.store(factor, relaxed);
        filter->highPass.sampleRateFactor.store(factor, relaxed);
        filter->bandPass.sampleRateFactor.store(factor, relaxed);
    }
    envelopeRate.store(sampleRate * 100.0f / referenceRateHz, relaxed);
    leftLfo.sampleRate.store(sampleRate, relaxed);
    rightLfo.sampleRate.store(sampleRate, relaxed);
}

void Engine::setLfoPhase(float phase) noexcept
{
    rightLfo.phase.store(phase, relaxed);
    leftLfo.phase.store(phase, relaxed);
}
