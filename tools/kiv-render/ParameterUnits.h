#pragma once

#include "CutoffMap.h"
#include "Outcome.h"

#include <functional>
#include <string>
#include <vector>

/**
    The plug-in's parameters in a musician's terms. Each parameter is known by its host name
    and by the caption the editor prints next to its control (`drive`, `lfo depth`, `env
    speed`, ...), without regard to case or spacing. A value is a plain number 0..1 (sent as
    it is), a number with the parameter's unit (`800Hz`, `-6dB`, `250ms`, `90deg`, `-50%`) or,
    for the switches and lists, one of their item names (`bandpass`, `s&h`, `1/8T`, `on`).

    The units follow the engine's own mappings: volume is the output stage's gain 8·v³,
    drive the gain into the filter 8·v³ + 0.3, the depths are x·|x| with x = 2·v − 1 (in
    percent of full modulation), the envelope's speed is its one-pole time constant, the LFO
    rate its free-running frequency, the width the phase offset between the channels. The
    cutoff in hertz is measured through the plug-in (CutoffMap), at the render's rate, only
    when a value asks for it.
*/
class ParameterUnits
{
public:
    /** The map for cutoff values in hertz, measured on first use. */
    using CutoffMapSource = std::function<const CutoffMap&()>;

    /** The parameter index that `query` names among the host's `names` (host name or
        editor caption), or -1. */
    static int find(const std::vector<std::string>& names, const std::string& query);

    /** The closest host name or caption to an unknown `query`, or empty when none is
        close. */
    static std::string closestName(const std::vector<std::string>& names, const std::string& query);

    /** Turns the text of a --param value into the 0..1 value for the parameter called
        `hostName`. Failures are usage failures that name the parameter and, for a value in
        a unit, the range in that unit. */
    static Outcome toValue(const std::string& hostName, const std::string& text,
                           const CutoffMapSource& cutoffMap, float& value);

    /** The value in the parameter's unit or item name ("1.2 kHz", "-6.0 dB", "Band Pass");
        empty for a parameter without one. `cutoffMap` may be empty. */
    static std::string reading(const std::string& hostName, float value,
                               const CutoffMap& cutoffMap);
};
