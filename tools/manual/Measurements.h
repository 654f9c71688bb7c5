#pragma once

#include "AudioClip.h"
#include "MagnitudeResponse.h"

#include <string>
#include <utility>
#include <vector>

/**
    What the manual says about the plug-in, measured through the plug-in itself: every
    figure comes from a fresh instance loaded and driven through its VST2 interface, as a
    host does, with the settings of each measurement given as `--param`-style pairs (host
    name, 0..1 value or value with unit). Nothing here restates the plug-in's formulas.

    Measurements run at 48 kHz unless they say otherwise; the plug-in's tiny dither is the
    only randomness, far below the figures' rounding.
*/
class Measurements
{
public:
    using Settings = std::vector<std::pair<std::string, std::string>>;

    explicit Measurements(std::string pluginPath) : plugin(std::move(pluginPath)) {}

    /** Runs `input` through program `program` (-1: the plug-in's first) with `settings`
        applied after it; empty on failure. */
    AudioClip render(const AudioClip& input, int program, const Settings& settings,
                     double tempoBpm = 120.0) const;

    /** The magnitude response of the settings (no modulation). */
    MagnitudeResponse response(double rate, const Settings& settings) const;

    /** Output RMS over input RMS in dB for a sine of `hz` at `levelDbfs`, after the
        first second. */
    double sineGainDb(const Settings& settings, double hz, double levelDbfs) const;

    struct Modulation
    {
        double rateHz = 0.0; ///< 0 when no steady modulation was found
        double leftAheadDegrees =
            0.0; ///< phase of the left channel's modulation ahead of the right
    };

    /** The rate of the level modulation that the LFO imposes on a 2 kHz tone near the
        cutoff, and the phase between the channels, over `seconds`. */
    Modulation lfoModulation(const Settings& settings, double seconds, double tempoBpm) const;

    /** Each parameter of program `program`: host name, the host's text and kiv-render's
        reading in its unit (as --list-params shows them). */
    std::vector<std::vector<std::string>> parameterListing(int program) const;

    static AudioClip sine(double rate, double hz, double levelDbfs, double seconds);

    /** White noise, the same on both channels, at an RMS level of `levelDbfs`. Uniform and
        from a fixed seed, so every run measures the same signal. */
    static AudioClip noise(double rate, double levelDbfs, double seconds);

    struct Cycle
    {
        double seconds; ///< the middle of the cycle
        double hz;
    };

    /** The pitch of a ringing filter over time, one value per cycle, from the rising zero
        crossings of the signal's first difference: the difference ignores any steady offset
        the input carries through a low-pass. */
    static std::vector<Cycle> ringingPitch(const std::vector<float>& samples, double rate);

    /** The mean pitch of the cycles between `from` and `to` seconds (cycles over time). */
    static double meanPitch(const std::vector<Cycle>& cycles, double from, double to);

    const std::string& pluginPath() const { return plugin; }

private:
    std::string plugin;
};
