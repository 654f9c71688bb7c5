#pragma once

#include <string>
#include <vector>

/**
    The cutoff knob in hertz, measured through the plug-in rather than taken from its code:
    for each knob position on a grid, a fresh instance in the low-pass type with the
    resonance at `measuringResonance` and no modulation answers an impulse, and the
    frequency of the highest point of its magnitude response (refined between bins) is the
    knob's frequency. The resonance peak sits where the filter's poles are, so this is the
    frequency a musician hears as "the cutoff".

    Low knob positions put the peak below `lowestHz`, where the measurement has too little
    resolution to tell; the map starts at the first grid point above it. The map answers
    knob positions for frequencies inside its range and frequencies for knob positions
    inside its range, interpolating linearly in log frequency between grid points.
*/
class CutoffMap
{
public:
    struct Point
    {
        float knob;
        double peakHz;
    };

    /** Measures the map of the plug-in at `pluginPath` at `sampleRate`; empty on failure. */
    static CutoffMap measure(const std::string& pluginPath, double sampleRate,
                             int gridSteps = defaultGridSteps);

    /** The resonance peak's frequency for one knob position (0 when none is found). */
    static double peakHzAt(const std::string& pluginPath, double sampleRate, float knob,
                           float resonance = measuringResonance);

    bool empty() const { return points.size() < 2; }
    double lowestHz() const { return points.front().peakHz; }
    double highestHz() const { return points.back().peakHz; }

    /** The knob position for `hz`; false when it lies outside the map. */
    bool knobFor(double hz, float& knob) const;
    /** The frequency for `knob`; false below the map's first point. */
    bool hzFor(float knob, double& hz) const;

    std::vector<Point> points; ///< increasing in both knob and frequency

    static constexpr float measuringResonance = 0.9f;
    static constexpr int defaultGridSteps = 64;
    static constexpr double lowestMeasurableHz = 20.0;
};
