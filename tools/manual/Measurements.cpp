/*
 * Drives freshly loaded plug-in instances with synthetic test signals and reduces their output to
 * figures such as gains, magnitude responses, LFO rate and phase, ringing pitch and parameter
 * readings. Every instance comes from prepared, which loads it, configures stereo with 512-frame
 * blocks, sets the transport and applies program and settings. prepared returns null at the first
 * failing step. render, response and parameterListing build on prepared, and sineGainDb and
 * lfoModulation feed render with sine. ringingPitch and meanPitch only analyse samples they are
 * given.
 */
#include "Measurements.h"

#include "ParameterUnits.h"
#include "PluginInstance.h"
#include "ResponseMeter.h"

#include <cmath>
#include <complex>
#include <cstdint>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rateHz = 48000.0;

// Only null comes back on failure, so callers learn that a step failed but not why. A negative
// program leaves the instance's current program in place.
std::unique_ptr<PluginInstance> prepared(const std::string& plugin, double rate, int program,
                                         const Measurements::Settings& settings, double tempoBpm)
{
    Outcome outcome = Outcome::done();
    std::unique_ptr<PluginInstance> instance = PluginInstance::load(plugin, outcome);

    if (instance == nullptr || !instance->configure(rate, 512, 2))
        return nullptr;

    instance->setTransport(tempoBpm, 0.0);

    if (program >= 0 && !instance->selectProgram(std::to_string(program)))
        return nullptr;

    for (const auto& [name, value] : settings)
        if (!instance->applySetting({name, value}))
            return nullptr;

    return instance;
}

double rmsFrom(const std::vector<float>& samples, std::size_t start)
{
    double sum = 0.0;

    for (std::size_t i = start; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];

    // Takes the mean square from start to the end of samples, then its root; sineGainDb uses start
    // to skip the first second.
    return std::sqrt(sum / static_cast<double>(samples.size() - start));
}
} // namespace

AudioClip Measurements::sine(double rate, double hz, double levelDbfs, double seconds)
{
    AudioClip clip;
    clip.sampleRate = rate;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    // levelDbfs is an RMS level, so the peak is √2 higher: -20 dBFS gives an RMS of 0.1 and a peak
    // of about 0.141. The frame count is truncated, so 2 s at 48 kHz is 96000 frames.
    const double amplitude = std::pow(10.0, levelDbfs / 20.0) * std::sqrt(2.0);
    clip.channels.assign(2, std::vector<float>(frames));

    for (std::size_t i = 0; i < frames; ++i)
    {
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * pi * hz * i / rate));
        clip.channels[0][i] = v;
        clip.channels[1][i] = v;
    }

    return clip;
}

AudioClip Measurements::noise(double rate, double levelDbfs, double seconds)
{
    AudioClip clip;
    clip.sampleRate = rate;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    // Uniform over -a..a has an RMS of a / sqrt(3).
    const double amplitude = std::pow(10.0, levelDbfs / 20.0) * std::sqrt(3.0);
    clip.channels.assign(2, std::vector<float>(frames));
    // A fixed seed and a 32-bit linear congruential step, wrapping modulo 2^32, give the same
    // sequence on every call.
    std::uint32_t state = 0x12345678u;

    for (std::size_t i = 0; i < frames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value in [0, 1), which is mapped to [-1, 1) and
        // scaled; at -20 dBFS the bound is about 0.173.
        const auto v = static_cast<float>(amplitude * (2.0 * (state >> 8) / 16777216.0 - 1.0));
        clip.channels[0][i] = v;
        clip.channels[1][i] = v;
    }

    return clip;
}

std::vector<Measurements::Cycle> Measurements::ringingPitch(const std::vector<float>& samples,
                                                            double rate)
{
    std::vector<Cycle> cycles;
    double previousCrossing = -1.0;

    for (std::size_t i = 2; i < samples.size(); ++i)
    {
        const double a = static_cast<double>(samples[i - 1]) - samples[i - 2];
        const double b = static_cast<double>(samples[i]) - samples[i - 1];

        // a and b are successive first differences. A negative one followed by a non-negative one
        // marks a local minimum of the signal, which a ringing tone passes once per cycle.
        if (!(a < 0.0 && b >= 0.0))
            continue;

        // Where the line between the two differences crosses zero, in samples.
        const double crossing = static_cast<double>(i - 1) + a / (a - b);

        // Each pair of neighbouring crossings makes one cycle. For example, a = -1 and b = 1 put a
        // crossing at i − 0.5. Crossings at 100.0 and 148.0 at 48 kHz give 1000 Hz, dated at
        // sample 124, about 2.58 ms.
        if (previousCrossing >= 0.0)
            cycles.push_back(
                {0.5 * (crossing + previousCrossing) / rate, rate / (crossing - previousCrossing)});

        previousCrossing = crossing;
    }

    return cycles;
}

double Measurements::meanPitch(const std::vector<Cycle>& cycles, double from, double to)
{
    double count = 0.0;
    double duration = 0.0;

    for (const Cycle& cycle : cycles)
        if (cycle.seconds >= from && cycle.seconds < to)
        {
            count += 1.0;
            duration += 1.0 / cycle.hz;
        }

    // The result is cycles counted over their summed periods, not an average of the hz values: one
    // cycle at 1000 Hz and one at 500 Hz give 2 / 0.003 s ≈ 667 Hz. It is 0 when no cycle's middle
    // lies in [from, to).
    return duration > 0.0 ? count / duration : 0.0;
}

AudioClip Measurements::render(const AudioClip& input, int program, const Settings& settings,
                               double tempoBpm) const
{
    std::unique_ptr<PluginInstance> instance =
        prepared(plugin, input.sampleRate, program, settings, tempoBpm);

    // An empty clip marks failure, and callers test its channels for emptiness.
    if (instance == nullptr)
        return {};

    return instance->render(input, 0, nullptr);
}

MagnitudeResponse Measurements::response(double rate, const Settings& settings) const
{
    // The response always uses program 0 and 120 bpm.
    std::unique_ptr<PluginInstance> instance = prepared(plugin, rate, 0, settings, 120.0);
    return instance != nullptr ? ResponseMeter::measure(*instance, rate) : MagnitudeResponse{};
}

double Measurements::sineGainDb(const Settings& settings, double hz, double levelDbfs) const
{
    const AudioClip in = sine(rateHz, hz, levelDbfs, 2.0);
    const AudioClip out = render(in, 0, settings);

    if (out.channels.empty())
        return 0.0;

    // Both RMS values skip the first 48000 frames and use the right channel; a failed render reads
    // as 0 dB.
    const auto settled = static_cast<std::size_t>(rateHz);
    return 20.0 * std::log10(rmsFrom(out.channels[1], settled) / rmsFrom(in.channels[1], settled));
}

Measurements::Modulation Measurements::lfoModulation(const Settings& settings, double seconds,
                                                     double tempoBpm) const
{
    // A 2 kHz tone: 24 samples a cycle at 48 kHz. The envelope takes one value per eight
    // cycles (4 ms, 250 values a second), plenty for LFOs up to 60 Hz.
    constexpr int toneCycle = 24;
    // One envelope value covers 192 samples, which is 4 ms at 48 kHz.
    constexpr int cycle = 8 * toneCycle;
    const AudioClip in = sine(rateHz, rateHz / toneCycle, -20.0, seconds);
    const AudioClip out = render(in, 0, settings, tempoBpm);
    Modulation result;

    if (out.channels.empty())
        return result;

    // The level of each cycle, one second in (the cutoff smoother has settled).
    std::vector<double> envelopes[2];
    // Envelope values start one second in and cover only whole 192-sample blocks; a trailing
    // partial block is dropped.
    const std::size_t first = static_cast<std::size_t>(rateHz);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& samples = out.channels[static_cast<std::size_t>(ch)];

        for (std::size_t start = first; start + cycle <= samples.size(); start += cycle)
        {
            double sum = 0.0;

            for (int i = 0; i < cycle; ++i)
                sum += static_cast<double>(samples[start + static_cast<std::size_t>(i)]) *
                       samples[start + static_cast<std::size_t>(i)];

            envelopes[ch].push_back(std::sqrt(sum / cycle));
        }
    }

    const std::vector<double>& right = envelopes[1];
    // step is 0.004 s, the time between envelope values.
    const double step = cycle / rateHz;
    double mean = 0.0;

    // lineAt subtracts the right envelope's mean, so the steady level does not show as a line near
    // 0 Hz.
    for (const double v : right)
        mean += v / static_cast<double>(right.size());

    // The strongest line of the envelope's spectrum, scanned on a fine frequency grid from
    // 0.05 Hz (at least two periods in view) to 60 Hz, then refined.
    const auto lineAt = [&](const std::vector<double>& envelope, double hz)
    {
        std::complex<double> sum;

        // Hann-windowed, so that a line between the grid's frequencies does not leak.
        const double n = static_cast<double>(envelope.size());

        // This is a single-frequency DFT at any hz, not just at bin frequencies. Each value is
        // weighted by the Hann window and by a phasor turning hz × step cycles per value.
        for (std::size_t i = 0; i < envelope.size(); ++i)
            sum += (envelope[i] - mean) * (0.5 - 0.5 * std::cos(2.0 * pi * i / n)) *
                   std::polar(1.0, -2.0 * pi * hz * step * i);

        return sum;
    };

    const double duration = step * static_cast<double>(right.size());
    double best = 0.0;
    double bestLevel = 0.0;

    // Multiplying by 1 + 0.25 / (hz × duration) adds 0.25 / duration each time. That makes a
    // linear grid at a quarter of the resolution 1/duration, starting where three periods are in
    // view. For 9 s of envelope the grid starts at 0.33 Hz in steps of about 0.028 Hz.
    for (double hz = 3.0 / duration; hz <= 60.0; hz *= 1.0 + 0.25 / (hz * duration))
        if (const double level = std::abs(lineAt(right, hz)); level > bestLevel)
        {
            bestLevel = level;
            best = hz;
        }

    // Refinement starts half a resolution step (0.5 / duration) either side of the best grid
    // frequency. It moves to whichever neighbour is louder and halves the span until it falls
    // below 1e-7 Hz.
    for (double span = best * 0.5 / (best * duration); span > 1e-7; span *= 0.5)
        for (const double candidate : {best - span, best + span})
            if (const double level = std::abs(lineAt(right, candidate)); level > bestLevel)
            {
                bestLevel = level;
                best = candidate;
            }

    result.rateHz = best;
    const double phase = std::arg(lineAt(envelopes[0], best)) - std::arg(lineAt(right, best));
    // The left-minus-right phase is folded into -180..180, and values below -1 are moved up by
    // 360. The result lies in [-1, 359), so a left channel lagging by 90 degrees reads 270.
    double degrees = std::remainder(phase * 180.0 / pi, 360.0);

    if (degrees < -1.0)
        degrees += 360.0;

    result.leftAheadDegrees = degrees;
    return result;
}

std::vector<std::vector<std::string>> Measurements::parameterListing(int program) const
{
    std::vector<std::vector<std::string>> rows;
    // The values are read at 44.1 kHz with no settings, so each one is the program's own.
    std::unique_ptr<PluginInstance> instance = prepared(plugin, 44100.0, program, {}, 120.0);

    if (instance == nullptr)
        return rows;

    const auto names = instance->parameterNames();
    const CutoffMap& cutoffMap = instance->cutoffMap();

    // Rows follow the plug-in's parameter order. A parameter with an empty name is skipped, but
    // index keeps its position for the host calls.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty())
        {
            const int index = static_cast<int>(i);
            rows.push_back({names[i], instance->host().parameterDisplay(index),
                            ParameterUnits::reading(names[i], instance->host().getParameter(index),
                                                    cutoffMap)});
        }

    return rows;
}
