#include "Engine.h"
#include "FilterHandler.h"
#include "FilterLp12dB.h"
#include "ProgramSettings.h"
#include "ReferenceEngine.h"
#include "StereoFilterPath.h"
#include "TestRandom.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

// Cost of the sound path per stereo frame. Each iteration processes one block; the "frame"
// counter reports the time per stereo frame.

namespace
{
constexpr int blockFrames = 512;

std::vector<float> makeInput(float sampleRate, double hz, uint32_t seed)
{
    std::vector<float> v(blockFrames);
    TestRandom random(seed);
    for (int i = 0; i < blockFrames; ++i)
    {
        const double noise = random.bipolar();
        v[static_cast<size_t>(i)] = static_cast<float>(
            0.5 * std::sin(6.283185307179586 * hz * i / sampleRate) + 0.05 * noise);
    }
    return v;
}

template <typename EngineType> void setProgram(EngineType& engine, int filterType, int waveform)
{
    // Program "Lfo Sine 1/4 LP" with the filter type and the waveform of the run.
    const ProgramSettings settings{
        {0.0f, 0.772000015f, 0.484000027f, static_cast<float>(filterType - 1) / 5.0f, 0.263999999f,
         0.280000001f, 1.0f / 6.0f, static_cast<float>(waveform) / 6.0f, 0.844000041f, 0.496000022f,
         0.508000016f, 0.656000018f, 0.3f, 0.0f, 0.0f}};
    settings.applyTo(engine);
}

void setFrameCounter(benchmark::State& state)
{
    state.counters["frame"] = benchmark::Counter(
        blockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Args: filter type, waveform, sample rate. The engine processes each block as one run; the
// plain scalar ReferenceEngine of the tests runs the same program sample by sample for
// comparison.
template <typename EngineType> void engineProcess(benchmark::State& state)
{
    const int filterType = static_cast<int>(state.range(0));
    const int waveform = static_cast<int>(state.range(1));
    const float sampleRate = static_cast<float>(state.range(2));
    auto engine = std::make_unique<EngineType>(sampleRate);
    setProgram(*engine, filterType, waveform);
    const std::vector<float> inLeft = makeInput(sampleRate, 110.0, 1u);
    const std::vector<float> inRight = makeInput(sampleRate, 165.0, 2u);
    std::vector<float> left(blockFrames);
    std::vector<float> right(blockFrames);
    for (auto _ : state)
    {
        left = inLeft;
        right = inRight;
        if constexpr (std::is_same_v<EngineType, Engine>)
        {
            engine->process(left.data(), right.data(), blockFrames);
        }
        else
        {
            for (int i = 0; i < blockFrames; ++i)
            {
                engine->process(&left[static_cast<size_t>(i)], &right[static_cast<size_t>(i)]);
            }
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    setFrameCounter(state);
}

// The dependency-chain limit: one channel's low-pass core alone, two calls per input sample
// coupled through the feedback, no decimator, no LFO, no dither.
void lowPassChain(benchmark::State& state)
{
    FilterLp12dB core(44100.0f);
    const std::vector<float> input = makeInput(44100.0f, 110.0, 3u);
    const float a = FilterHandler::shapeCutoff(0.772f, 0.1f);
    const float r = FilterHandler::shapeResonance(0.484f);
    float previous = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < blockFrames; ++i)
        {
            const float x = input[static_cast<size_t>(i)];
            float first = (x - previous) * 0.5f + previous;
            float second = x;
            previous = x;
            core.process(&first, a, r, true);
            core.process(&second, a, r, false);
            benchmark::DoNotOptimize(first);
            benchmark::DoNotOptimize(second);
        }
    }
    setFrameCounter(state);
}

// Both channels' filter sections without the rest of the engine: the two scalar
// FilterHandler::process calls, and the same work in two lanes. Arg: filter type.
void twoScalarSections(benchmark::State& state)
{
    const int filterType = static_cast<int>(state.range(0));
    FilterHandler left(44100.0f);
    FilterHandler right(44100.0f);
    const std::vector<float> inLeft = makeInput(44100.0f, 110.0, 4u);
    const std::vector<float> inRight = makeInput(44100.0f, 165.0, 5u);
    for (auto _ : state)
    {
        for (int i = 0; i < blockFrames; ++i)
        {
            float l = inLeft[static_cast<size_t>(i)];
            float r = inRight[static_cast<size_t>(i)];
            left.process(&l, 0.8f, 0.5f, 0.05f, filterType);
            right.process(&r, 0.8f, 0.5f, -0.05f, filterType);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    }
    setFrameCounter(state);
}

void stereoFilterPath(benchmark::State& state)
{
    const int filterType = static_cast<int>(state.range(0));
    FilterHandler left(44100.0f);
    FilterHandler right(44100.0f);
    const std::vector<float> inLeft = makeInput(44100.0f, 110.0, 4u);
    const std::vector<float> inRight = makeInput(44100.0f, 165.0, 5u);
    for (auto _ : state)
    {
        for (int i = 0; i < blockFrames; ++i)
        {
            float l = inLeft[static_cast<size_t>(i)];
            float r = inRight[static_cast<size_t>(i)];
            StereoFilterPath::process(left, right, l, r, 0.8f, 0.5f, 0.05f, -0.05f, filterType);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    }
    setFrameCounter(state);
}
} // namespace

BENCHMARK_TEMPLATE(engineProcess, Engine)
    ->ArgNames({"type", "waveform", "rate"})
    ->Args({1, 0, 44100})
    ->Args({2, 0, 44100})
    ->Args({3, 0, 44100})
    ->Args({4, 0, 44100})
    ->Args({1, 5, 44100})
    ->Args({2, 5, 44100})
    ->Args({3, 5, 44100})
    ->Args({4, 5, 44100})
    ->Args({1, 0, 96000})
    ->Args({3, 5, 96000});

BENCHMARK_TEMPLATE(engineProcess, ReferenceEngine)
    ->ArgNames({"type", "waveform", "rate"})
    ->Args({1, 0, 44100})
    ->Args({4, 0, 44100})
    ->Args({1, 5, 44100});

BENCHMARK(lowPassChain);
BENCHMARK(twoScalarSections)->ArgName("type")->Arg(1)->Arg(4);
BENCHMARK(stereoFilterPath)->ArgName("type")->Arg(1)->Arg(4);

BENCHMARK_MAIN();
