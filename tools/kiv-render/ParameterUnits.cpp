/*
 * Translates between the 0..1 values the host takes and what a user types or reads: host names or
 * editor captions, item names for list parameters, and numbers in a unit. find tries the exact
 * name matcher and then the caption table, and closestName suggests a spelling by edit distance.
 * toValue tries list items first, then a bare 0..1 number, then a number with a unit, converting
 * cutoff hertz through the measured CutoffMap and other units through each Unit's inverse mapping;
 * reading goes the other way. The tables are function-local statics built once and handed out by
 * reference or pointer.
 */
#include "ParameterUnits.h"

#include "CommandLine.h"
#include "NameMatcher.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace
{
struct Caption
{
    // Compared unsqueezed with the host's names when find picks an index, so it must match the
    // host's spelling and case exactly.
    const char* hostName;
    std::vector<const char*> others; ///< editor captions and spelled-out forms
};

const std::vector<Caption>& captions()
{
    // The table is searched in order and the first entry whose spellings match and whose host name
    // is present wins; the others only need to agree after squeezing.
    static const std::vector<Caption> table = {
        {"cutoff", {}},
        {"resonance", {"reso"}},
        {"filtertype", {"filter type", "type"}},
        {"lfointensity", {"lfo depth", "lfo intensity"}},
        {"lforate", {"lfo rate", "rate"}},
        {"lfosync", {"sync", "lfo sync"}},
        {"lfowaveform", {"waveform", "lfo waveform", "wave"}},
        {"volume", {}},
        {"inputdrive", {"drive", "input drive"}},
        {"envelopeintensity", {"env depth", "envelope depth", "envelope intensity"}},
        {"envelopespeed", {"env speed", "envelope speed"}},
        {"lfowidth", {"lfo width", "width"}},
        {"Midi Learn", {"midilearn", "learn"}},
        {"miditrigger", {"midi trigger", "trigger"}},
    };
    return table;
}

/** Lower case without spaces, dashes and underscores: "LFO Depth" and "lfo_depth" agree. */
std::string squeezed(const std::string& text)
{
    std::string out;

    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    return out;
}

// Levenshtein distance kept in one row: row[j] holds the cost of turning the first i letters of a
// into the first j of b, and diagonal carries the previous row's row[j-1] before it is
// overwritten; "drve" to "drive" gives 1.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);

    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;

    for (std::size_t i = 1; i <= a.size(); ++i)
    {
        std::size_t diagonal = row[0];
        row[0] = i;

        for (std::size_t j = 1; j <= b.size(); ++j)
        {
            const std::size_t above = row[j];
            // Deletion, insertion, or substitution, the last free when the letters agree.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }

    return row[b.size()];
}

/** One list item, with the value the editor sends for it. */
struct Item
{
    std::vector<const char*> names; ///< first: as the editor shows it
    // The 0..1 value sent when one of the names is typed; in stepped lists it is the item's index
    // divided by steps.
    float value;
};

/** A list parameter: its items and the number of steps the engine quantises its value with
    (floor(v · steps + 0.5) picks the item); a switch has no steps and is on above 0.5. */
struct List
{
    std::vector<Item> items;
    float steps;
};

const List* listOf(const std::string& hostName)
{
    // Six items over five steps, 0.2 apart: a value of 0.3 gives floor(1.5 + 0.5) = 2, Band Pass.
    static const List filterTypes = {{{{"Low Pass", "lowpass", "lp"}, 0.0f},
                                      {{"High Pass", "highpass", "hp"}, 0.2f},
                                      {{"Band Pass", "bandpass", "bp"}, 0.4f},
                                      {{"Reserved", "reserved 1"}, 0.6f},
                                      {{"Reserved 2"}, 0.8f},
                                      {{"Reserved 3"}, 1.0f}},
                                     5.0f};
    // Six waveforms over six steps: a value of 11/12 and above reaches a seventh step, which
    // the engine plays as noise.
    static const List waveforms = {{{{"sin", "sine"}, 0.0f},
                                    {{"tri", "triangle"}, 1.0f / 6.0f},
                                    {{"saw", "sawtooth"}, 2.0f / 6.0f},
                                    {{"sq", "square"}, 3.0f / 6.0f},
                                    {{"s&h", "sample and hold", "sh"}, 4.0f / 6.0f},
                                    {{"noise"}, 5.0f / 6.0f}},
                                   6.0f};
    // Nineteen modes at i/18, built in a loop; item 0 also answers to "free".
    static const List syncModes = []
    {
        static const char* const labels[] = {
            "rate", "1/16", "1/8",  "1/4",   "1/2",  "1/1",  "2/1",  "1/16.", "1/8.", "1/4.",
            "1/2.", "1/1.", "2/1.", "1/16T", "1/8T", "1/4T", "1/2T", "1/1T",  "2/1T"};
        List list{{}, 18.0f};

        // A value of 0.5 gives floor(9 + 0.5) = 9, the label "1/4.".
        for (int i = 0; i < 19; ++i)
            list.items.push_back({{labels[i]}, static_cast<float>(i) / 18.0f});

        list.items[0].names.push_back("free");
        return list;
    }();
    // Steps of 0 mark a switch, which itemAt reads by the 0.5 threshold instead of quantising.
    static const List switches = {{{{"off", "no"}, 0.0f}, {{"on", "yes"}, 1.0f}}, 0.0f};

    if (hostName == "filtertype")
        return &filterTypes;
    if (hostName == "lfowaveform")
        return &waveforms;
    if (hostName == "lfosync")
        return &syncModes;
    if (hostName == "miditrigger" || hostName == "Midi Learn")
        return &switches;

    // Every other parameter is continuous and is handled as cutoff or through the unit table.
    return nullptr;
}

/** The item a value selects, by the rule the engine uses. */
const Item* itemAt(const List& list, float value)
{
    // On only strictly above 0.5, so 0.5 itself reads as off.
    if (list.steps == 0.0f)
        return &list.items[value > 0.5f ? 1 : 0];

    // Rounds to the nearest step and clamps into the list: a waveform value of 0.95 gives
    // floor(5.7 + 0.5) = 6, clamped to item 5, noise.
    const int index = std::clamp(static_cast<int>(std::floor(value * list.steps + 0.5f)), 0,
                                 static_cast<int>(list.items.size()) - 1);
    return &list.items[static_cast<std::size_t>(index)];
}

/** A continuous parameter with a unit: the mapping from 0..1 into the unit and back. */
struct Unit
{
    const char* hostName;
    std::vector<const char*> suffixes; ///< lower case; the first is the one shown
    // Maps the host value into the unit; reading and the range messages use it.
    double (*toUnit)(double v);
    double (*fromUnit)(double u); ///< may answer outside 0..1: then out of range
};

double gainDb(double gain)
{
    // A gain of 0, as volume gives at v = 0, yields negative infinity.
    return 20.0 * std::log10(gain);
}

// The LFOs' free rate runs rate·255/256 cycles per second: one cycle is 256 table steps,
// advanced 255 per rate unit.
constexpr double lfoCycleScale = 255.0 / 256.0;

// Centres 0..1 on zero and squares the magnitude with the sign kept: v = 0.75 gives x = 0.5 and
// 0.25, a quarter of full modulation; v = 0.5 gives 0.
double signedSquare(double v)
{
    const double x = 2.0 * v - 1.0;
    return x * std::abs(x);
}

// Inverse of signedSquare for u in -1..1: 0.25 gives x = 0.5 and v = 0.75; magnitudes beyond 1
// land outside 0..1 and toValue refuses them.
double fromSignedSquare(double u)
{
    const double x = u < 0.0 ? -std::sqrt(-u) : std::sqrt(u);
    return (x + 1.0) / 2.0;
}

// The envelope follower is a one-pole smoother over (speed²·100 + 1) steps of rate
// s·100/44100 per second at sample rate s: its time constant is the same at every rate.
constexpr double envelopeBaseMs = 100.0 / 44100.0 * 1000.0;

const std::vector<Unit>& units()
{
    // Each entry pairs an engine mapping with its inverse; where the inverse would need the root
    // of a negative number, fromUnit answers -1 so the range check refuses it. Volume at v = 0.5
    // has gain 1, 0 dB, and at v = 1 gain 8, about +18.1 dB.
    static const std::vector<Unit> table = {
        {"volume",
         {"db"},
         [](double v) { return gainDb(8.0 * v * v * v); },
         [](double u) { return std::cbrt(std::pow(10.0, u / 20.0) / 8.0); }},
        {"inputdrive",
         {"db"},
         [](double v) { return gainDb(8.0 * v * v * v + 0.3); },
         [](double u)
         {
             // The bottom of the range, typed as the rounded figure the listing shows, may land
             // a hair below the drive stage's fixed 0.3.
             const double g = std::pow(10.0, u / 20.0) - 0.3;
             // Drive runs from 0.3 (about -10.5 dB) at v = 0 to 8.3 (about +18.4 dB) at v = 1; a
             // shortfall below 0.3 of at most 1e-6 clamps to v = 0, anything larger answers -1.
             return g < -1.0e-6 ? -1.0 : std::cbrt(std::max(0.0, g) / 8.0);
         }},
        {"lfointensity",
         {"%"},
         [](double v) { return 100.0 * signedSquare(v); },
         [](double u) { return fromSignedSquare(u / 100.0); }},
        {"envelopeintensity",
         {"%"},
         [](double v) { return 100.0 * signedSquare(v); },
         [](double u) { return fromSignedSquare(u / 100.0); }},
        {"lforate",
         {"hz"},
         [](double v) { return (v * v * v * v * 49.98 + 0.02) * lfoCycleScale; },
         [](double u)
         {
             // Undoes the cycle scale, the 0.02 offset and the fourth power: 1 Hz gives r of about
             // 0.0197 and v of about 0.375.
             const double r = (u / lfoCycleScale - 0.02) / 49.98;
             return r < 0.0 ? -1.0 : std::pow(r, 0.25);
         }},
        {"envelopespeed",
         {"ms", "s"},
         [](double v) { return (v * v * 100.0 + 1.0) * envelopeBaseMs; },
         [](double u)
         {
             // Speed runs from about 2.27 ms at v = 0 to about 229 ms at v = 1; 50 ms gives s of
             // about 0.21 and v of about 0.46.
             const double s = (u / envelopeBaseMs - 1.0) / 100.0;
             return s < 0.0 ? -1.0 : std::sqrt(s);
         }},
        {"lfowidth",
         {"deg", "°"},
         [](double v) { return v * 180.0; },
         [](double u) { return u / 180.0; }},
    };
    return table;
}

// Linear search by exact host name; cutoff has no entry, because its hertz come from the measured
// map.
const Unit* unitOf(const std::string& hostName)
{
    for (const Unit& unit : units())
        if (hostName == unit.hostName)
            return &unit;

    return nullptr;
}

std::string formatted(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

// Precision falls as the figure grows: 85 gives "85.0 Hz", 850 "850 Hz", 1500 "1.50 kHz", 12000
// "12.0 kHz".
std::string hzText(double hz)
{
    return hz >= 1000.0 ? formatted(hz / 1000.0, hz >= 10000.0 ? 1 : 2) + " kHz"
                        : formatted(hz, hz >= 100.0 ? 0 : 1) + " Hz";
}

std::string unitText(const Unit& unit, double u)
{
    // Only the first suffix picks the format, so "s" and "°" are accepted on input but never
    // shown.
    const std::string suffix = unit.suffixes.front();

    if (suffix == "db")
        return (u > 0.0 ? "+" : "") + formatted(u, 1) + " dB";
    if (suffix == "%")
        return (u > 0.0 ? "+" : "") + formatted(u, 0) + " %";
    if (suffix == "hz")
        return formatted(u, u < 1.0 ? 3 : (u < 10.0 ? 2 : 1)) + " Hz";
    if (suffix == "ms")
        return formatted(u, u < 10.0 ? 1 : 0) + " ms";
    if (suffix == "deg")
        return formatted(u, 0) + " deg";

    return formatted(u, 2);
}

/** Splits "800Hz", "-6 dB", "1.5 kHz" into a number and a lower-case unit; false when the
    text does not start with a number. */
bool splitNumber(const std::string& text, double& number, std::string& unit)
{
    std::size_t end = 0;

    // Takes the longest leading run of digits, points, signs and exponent letters; an e joins it
    // only after the first character and before a digit or minus, so "1e3hz" reads as 1000 with
    // unit "hz".
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
            text[end] == '-' || text[end] == '+' ||
            ((text[end] == 'e' || text[end] == 'E') && end > 0 && end + 1 < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[end + 1])) || text[end + 1] == '-'))))
        ++end;

    // A text that begins with a letter, such as a unit or an item name, fails here.
    if (end == 0 || !CommandLine::parseDouble(text.substr(0, end), number))
        return false;

    // Rebuilt from scratch, so an empty unit means the text was a bare number.
    unit.clear();

    // Spaces anywhere in the rest are dropped and letters lowered, so "k Hz" and "KHZ" both become
    // "khz".
    for (std::size_t i = end; i < text.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            unit += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));

    return true;
}

// Each item's editor name, comma separated, for usage messages.
std::string itemList(const List& items)
{
    std::string list;

    for (const Item& item : items.items)
        list += (list.empty() ? "" : ", ") + std::string(item.names.front());

    return list;
}
} // namespace

// Exact host names through NameMatcher win over captions; a query made only of spaces, dashes or
// underscores squeezes to empty and matches nothing.
int ParameterUnits::find(const std::vector<std::string>& names, const std::string& query)
{
    if (const int index = NameMatcher::find(names, query); index >= 0)
        return index;

    const std::string wanted = squeezed(query);

    if (wanted.empty())
        return -1;

    for (const Caption& caption : captions())
    {
        bool hit = squeezed(caption.hostName) == wanted;

        for (const char* other : caption.others)
            hit = hit || squeezed(other) == wanted;

        // A caption whose host name is absent from names gives no index, and the search goes on to
        // later captions.
        if (hit)
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == caption.hostName)
                    return static_cast<int>(i);
    }

    return -1;
}

// Every non-empty host name and every caption spelling competes; a tie keeps the earlier
// candidate, since only a strictly smaller distance replaces it.
std::string ParameterUnits::closestName(const std::vector<std::string>& names,
                                        const std::string& query)
{
    const std::string wanted = squeezed(query);
    std::string best;
    std::size_t bestDistance = 0;

    const auto consider = [&](const std::string& candidate)
    {
        const std::size_t distance = editDistance(wanted, squeezed(candidate));

        if (best.empty() || distance < bestDistance)
        {
            best = candidate;
            bestDistance = distance;
        }
    };

    for (const std::string& name : names)
        if (!name.empty())
            consider(name);

    for (const Caption& caption : captions())
        for (const char* other : caption.others)
            consider(other);

    // A near miss is a slip of a few letters, not a different word.
    const std::size_t allowed =
        std::max<std::size_t>(1, std::min<std::size_t>(3, wanted.size() / 3));
    // The allowance is a third of the squeezed query's length, kept within 1..3: "cutof" allows 1,
    // "resonanc" allows 2, nine letters or more allow 3.
    return bestDistance <= allowed ? best : std::string();
}

Outcome ParameterUnits::toValue(const std::string& hostName, const std::string& text,
                                const CutoffMapSource& cutoffMap, float& value)
{
    // Prefix of every usage message, quoting the parameter and the text as typed.
    const std::string where = "--param " + hostName + ": '" + text + "' ";
    double number = 0.0;
    std::string unit;

    if (const List* items = listOf(hostName))
    {
        const std::string wanted = squeezed(text);

        for (const Item& item : items->items)
            for (const char* name : item.names)
                if (squeezed(name) == wanted)
                {
                    value = item.value;
                    return Outcome::done();
                }

        // A list value that is no item name must be a plain number; it then takes the 0..1 path
        // below as it is, so 0.3 for filtertype is sent as 0.3, not snapped to an item.
        if (!CommandLine::parseDouble(text, number))
            return Outcome::badUsage(where + "is not one of " + itemList(*items) +
                                     " or a number in 0..1");
    }

    // The hint about units is added only for parameters that accept one.
    if (!splitNumber(text, number, unit))
        return Outcome::badUsage(
            where + "is not a number in 0..1" +
            (unitOf(hostName) != nullptr || hostName == "cutoff" ? " or a value with a unit" : ""));

    if (unit.empty())
    {
        // A bare number is the raw host value, so "800" for cutoff is refused here rather than
        // read as hertz.
        if (number < 0.0 || number > 1.0)
            return Outcome::badUsage(where + "is not a number in 0..1");

        value = static_cast<float>(number);
        return Outcome::done();
    }

    if (hostName == "cutoff")
    {
        double hz = number;

        // "1.5 kHz" becomes 1500 before the map turns it into a knob value.
        if (unit == "khz")
            hz *= 1000.0;
        else if (unit != "hz")
            return Outcome::badUsage(where + "has the unit '" + unit + "'; cutoff takes Hz or kHz");

        // The map is fetched only here, when a value in hertz needs it, so runs without one never
        // measure it.
        const CutoffMap& map = cutoffMap();

        // An empty map is a plug-in failure with status 1, not a usage failure.
        if (map.empty())
            return Outcome::failure("cannot measure the plug-in's cutoff in Hz");

        // The measured range depends on the render's sample rate, hence the wording of the
        // message.
        if (!map.knobFor(hz, value))
            return Outcome::badUsage(where + "is outside " + hzText(map.lowestHz()) + ".." +
                                     hzText(map.highestHz()) + " at this sample rate");

        return Outcome::done();
    }

    const Unit* known = unitOf(hostName);

    // Continuous parameters without a Unit entry, such as resonance, take no unit at all.
    if (known == nullptr)
        return Outcome::badUsage(where + "has a unit, but " + hostName +
                                 " takes a plain number in 0..1");

    double u = number;

    // A time typed in seconds is scaled to the milliseconds fromUnit expects: "0.25s" becomes 250
    // ms.
    if (unit == "s" && known->suffixes.front() == std::string("ms"))
        u *= 1000.0;
    else if (std::find_if(known->suffixes.begin(), known->suffixes.end(),
                          [&](const char* s) { return unit == s; }) == known->suffixes.end())
    {
        // The expected unit is the word after the last space of a formatted sample reading, such
        // as "Hz" for lforate.
        const std::string sample = unitText(*known, known->toUnit(0.5));
        return Outcome::badUsage(where + "has the unit '" + unit + "'; " + hostName + " takes " +
                                 sample.substr(sample.rfind(' ') + 1));
    }

    const double v = known->fromUnit(u);

    // Written negated so a NaN also fails; an overshoot above 1 of up to 1e-9 from rounding in
    // fromUnit is let through and clamped below.
    if (!(v >= 0.0 && v <= 1.0 + 1e-9))
        return Outcome::badUsage(where + "is outside " + unitText(*known, known->toUnit(0.0)) +
                                 ".." + unitText(*known, known->toUnit(1.0)));

    value = static_cast<float>(std::min(1.0, v));
    return Outcome::done();
}

std::string ParameterUnits::reading(const std::string& hostName, float value,
                                    const CutoffMap& cutoffMap)
{
    // Lists show their item's editor name; cutoff needs the map and reads "below" the lowest
    // mapped frequency when hzFor finds none; parameters with neither give an empty string.
    if (const List* items = listOf(hostName))
        return itemAt(*items, value)->names.front();

    if (hostName == "cutoff")
    {
        double hz = 0.0;

        if (cutoffMap.empty())
            return "";

        return cutoffMap.hzFor(value, hz) ? hzText(hz) : "below " + hzText(cutoffMap.lowestHz());
    }

    if (const Unit* unit = unitOf(hostName))
        return unitText(*unit, unit->toUnit(value));

    return "";
}
