/*
 * Measures how the cutoff knob maps to the frequency of the filter's resonance peak, and converts
 * between the two. peakHzAt loads a fresh plug-in instance, sets filtertype to 0, a fixed drive,
 * the given resonance and the knob, and finds the highest point of ResponseMeter's magnitude
 * response. measure calls it at each grid step and keeps the rising run of points. knobFor and
 * hzFor interpolate that table in either direction.
 */
#include "CutoffMap.h"

#include "PluginInstance.h"
#include "ResponseMeter.h"

#include <algorithm>
#include <cmath>

double CutoffMap::peakHzAt(const std::string& pluginPath, double sampleRate, float knob,
                           float resonance)
{
    Outcome outcome = Outcome::done();
    std::unique_ptr<PluginInstance> instance = PluginInstance::load(pluginPath, outcome);

    // Any failure to load, configure or set a parameter returns 0, and measure drops 0 as below
    // lowestMeasurableHz.
    if (instance == nullptr || !instance->configure(sampleRate, 512, 2))
        return 0.0;

    instance->setTransport(120.0, 0.0);

    for (const auto& [name, value] : {std::pair<const char*, float>{"filtertype", 0.0f},
                                      {"inputdrive", 0.5f},
                                      {"resonance", resonance},
                                      {"cutoff", knob}})
        if (!instance->setParameter(name, value))
            return 0.0;

    const MagnitudeResponse response = ResponseMeter::measure(*instance, sampleRate);
    const std::vector<float>& db = response.levelsDb;
    // The search starts at bin 1 and stops one short of the last bin, so the chosen bin always has
    // a neighbour on each side for the parabola, and bin 0 is never picked. With fewer than three
    // bins, best stays 1 and the test below returns 0.
    std::size_t best = 1;

    for (std::size_t bin = 1; bin + 1 < db.size(); ++bin)
        if (db[bin] > db[best])
            best = bin;

    if (best + 1 >= db.size() || !std::isfinite(db[best]))
        return 0.0;

    // The top of a parabola through the highest bin and its neighbours.
    const double a = db[best - 1];
    const double b = db[best];
    const double c = db[best + 1];
    // The offset is the parabola's vertex in bins. For a=-3, b=0, c=-1 dB the denominator is -4
    // and the offset is 0.25, so the peak lies a quarter bin above best. Clamping keeps the offset
    // within half a bin, and a zero denominator uses the bin centre.
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double>(best) + std::clamp(offset, -0.5, 0.5)) * response.binHz;
}

CutoffMap CutoffMap::measure(const std::string& pluginPath, double sampleRate, int gridSteps)
{
    CutoffMap map;

    // Covers gridSteps+1 knob positions from 0 to 1 inclusive; with 64 steps these are 0, 1/64, …,
    // 1.
    for (int step = 0; step <= gridSteps; ++step)
    {
        const float knob = static_cast<float>(step) / static_cast<float>(gridSteps);
        const double hz = peakHzAt(pluginPath, sampleRate, knob);

        // Skips failures, which return 0, and peaks too low to resolve, so the map can begin part
        // way up the knob.
        if (hz < lowestMeasurableHz)
            continue;

        // Only a rising map can be inverted; a point that does not rise ends it.
        if (!map.points.empty() && hz <= map.points.back().peakHz)
            break;

        map.points.push_back({knob, hz});
    }

    return map;
}

bool CutoffMap::knobFor(double hz, float& knob) const
{
    // The negated range test also refuses NaN. Between the two points that bracket hz, the ratio
    // is taken in log frequency: lo (0.5, 1000 Hz), hi (0.6, 4000 Hz) and hz 2000 give t = ln 2 /
    // ln 4 = 0.5, so the knob is 0.55.
    if (empty() || !(hz >= lowestHz() && hz <= highestHz()))
        return false;

    for (std::size_t i = 1; i < points.size(); ++i)
    {
        if (hz <= points[i].peakHz)
        {
            const Point& lo = points[i - 1];
            const Point& hi = points[i];
            const double t = std::log(hz / lo.peakHz) / std::log(hi.peakHz / lo.peakHz);
            knob = static_cast<float>(lo.knob + t * (hi.knob - lo.knob));
            return true;
        }
    }

    return false;
}

bool CutoffMap::hzFor(float knob, double& hz) const
{
    // Inverse of knobFor: the same points and knob 0.55 give 1000 · 4^0.5 = 2000 Hz. Knobs above
    // the last point fall through the loop and return false.
    if (empty() || knob < points.front().knob)
        return false;

    for (std::size_t i = 1; i < points.size(); ++i)
    {
        if (knob <= points[i].knob)
        {
            const Point& lo = points[i - 1];
            const Point& hi = points[i];
            const double t = (knob - lo.knob) / (hi.knob - lo.knob);
            hz = lo.peakHz * std::pow(hi.peakHz / lo.peakHz, t);
            return true;
        }
    }

    return false;
}
