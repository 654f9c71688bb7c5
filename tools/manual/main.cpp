// kiv-manual: measures the plug-in for the user manual and keeps the manual's tables and
// figures in step with it.
//
//   kiv-manual --plugin KIV-Filter.so --update docs/MANUAL.md   rewrite the tables in place
//                                                               and draw the figures beside
//   kiv-manual --plugin KIV-Filter.so --check docs/MANUAL.md    exit 1 when a table differs
//              [--only NAME]                                    check that table alone
//
// Each table sits in the manual between "<!-- generated: NAME -->" and "<!-- end: NAME -->".

#include "DemoLoop.h"
#include "Measurements.h"
#include "PlotPainter.h"
#include "PluginInstance.h"
#include "Spectrogram.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{
using Settings = Measurements::Settings;

// Prints with exactly `decimals` places through the "*" precision of snprintf. A small negative
// value that rounds to zero, such as -0.04 at one decimal, would print as "-0.0". The comparison
// catches the zero- and one-decimal forms and returns the text one character past the minus sign.
std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return std::string(text) == "-0" || std::string(text) == "-0.0" ? text + 1 : text;
}

/** Three significant figures: what survives a different compiler's rounding. */
std::string hz(double value)
{
    // Zero or below stands for "not found". For example, glideTime, lfoDepthTable and the LFO
    // results leave 0 when nothing was measured, and the cell then shows a dash.
    if (value <= 0.0)
        return "—";

    // For example, 1234 Hz gives "1.23 kHz" and 12345 Hz gives "12.3 kHz", so every reading keeps
    // three significant figures.
    if (value >= 1000.0)
        return fixed(value / 1000.0, value >= 10000.0 ? 1 : 2) + " kHz";

    // For example, 123.4 gives "123 Hz", 12.34 gives "12.3 Hz" and 1.234 gives "1.23 Hz".
    return fixed(value, value >= 100.0 ? 0 : (value >= 10.0 ? 1 : 2)) + " Hz";
}

std::string db(double value)
{
    // Only readings above 0.05 get a "+", so nothing that prints as "0.0" is signed. For example,
    // 3.0 gives "+3.0 dB" and -2.04 gives "-2.0 dB". A value such as -0.02 loses its minus in
    // fixed and gives "0.0 dB".
    return (value > 0.05 ? "+" : "") + fixed(value, 1) + " dB";
}

std::string knob(double value)
{
    // The same two-decimal text serves as the table label and as the setting string sent to the
    // plug-in, so a row's label and the value it was measured at always agree. For example, step 7
    // of 10 gives "0.70".
    return fixed(value, 2);
}

// One generated block: a header row, body rows and an optional sentence below. markdown() renders
// the exact text that goes between a block's markers and is compared byte for byte in check mode.
struct Table
{
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::string after; ///< a line under the table

    std::string markdown() const
    {
        // Each cell is padded by one space on each side and closed with a bar. For example, {"a",
        // "b"} gives "| a | b |\n". A row is written with as many cells as it holds, whatever the
        // header's length.
        const auto line = [](const std::vector<std::string>& cells)
        {
            std::string text = "|";

            for (const auto& cell : cells)
                text += " " + cell + " |";

            return text + "\n";
        };
        std::string text = line(header);
        // The separator row gets one "---" per header column.
        text += line(std::vector<std::string>(header.size(), "---"));

        for (const auto& row : rows)
            text += line(row);

        // The sentence below is set off by a blank line. The content always ends in a newline, so
        // the end marker that follows it stays on a line of its own.
        return after.empty() ? text : text + "\n" + after + "\n";
    }
};

// The base for most measurements: both modulation intensities set to 0.5.
const Settings noModulation = {{"lfointensity", "0.5"}, {"envelopeintensity", "0.5"}};

// Takes the base by value, so shared bases such as noModulation stay unchanged. The extra entries
// are appended after the base entries, in order.
Settings with(Settings settings, const Settings& more)
{
    settings.insert(settings.end(), more.begin(), more.end());
    return settings;
}

// --- Cutoff -----------------------------------------------------------------------------

const double cutoffRates[] = {22050.0, 44100.0, 48000.0, 96000.0};

// Knob positions run from 0.20 to 1.00 in steps of 0.05 (step 4 to 20 over 20), which gives 17
// rows. Each row holds one peak per rate, in cutoffRates order. Row i belongs to knob (i + 4) /
// 20, the same index arithmetic that cutoffTable and cutoffFigure use.
std::vector<std::vector<double>> measureCutoff(const Measurements& m)
{
    std::vector<std::vector<double>> peaks; // per knob row: the peak at each rate

    for (int step = 4; step <= 20; ++step)
    {
        std::vector<double> row;

        for (const double rate : cutoffRates)
            row.push_back(CutoffMap::peakHzAt(m.pluginPath(), rate, step / 20.0f));

        peaks.push_back(row);
    }

    return peaks;
}

Table cutoffTable(const std::vector<std::vector<double>>& peaks)
{
    // The column order must follow cutoffRates, since each row's peaks are pushed in that order.
    Table table{{"cutoff knob", "at 22.05 kHz", "at 44.1 kHz", "at 48 kHz", "at 96 kHz"}, {}, {}};

    for (std::size_t i = 0; i < peaks.size(); ++i)
    {
        // Row 0 is knob 0.20 and row 16 is knob 1.00.
        std::vector<std::string> row = {knob((i + 4) / 20.0)};

        for (const double peak : peaks[i])
            row.push_back(hz(peak));

        table.rows.push_back(row);
    }

    return table;
}

juce::Image cutoffFigure(const std::vector<std::vector<double>>& peaks)
{
    constexpr int width = 760;
    constexpr int height = 420;
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(PlotPainter::background());
    // The plot leaves 70 px on the left for the frequency labels. It is 530 px wide, ending at x
    // 600, which leaves room for the legend from x 620. It spans y 40 to 370.
    const juce::Rectangle<int> plot(70, 40, width - 230, height - 90);
    // Log frequency runs from 20 Hz at the bottom to 24 kHz at the top. For example, about 693 Hz
    // (the geometric mean of 20 Hz and 24 kHz) lands halfway up.
    const auto y = [&](double f)
    { return plot.getBottom() - std::log(f / 20.0) / std::log(24000.0 / 20.0) * plot.getHeight(); };
    // Knob 0.2 maps to the left edge and 1.0 to the right edge, so knob 0.6 lands in the middle.
    const auto x = [&](double k) { return plot.getX() + (k - 0.2) / 0.8 * plot.getWidth(); };

    g.setColour(PlotPainter::ink());
    g.setFont(PlotPainter::font(15.0f, true));
    g.drawText("Resonance peak against the cutoff knob", 70, 8, width - 100, 24,
               juce::Justification::left);
    g.setFont(PlotPainter::font(12.0f));

    for (const double f :
         {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0})
    {
        g.setColour(PlotPainter::grid());
        g.drawHorizontalLine(static_cast<int>(y(f)), static_cast<float>(plot.getX()),
                             static_cast<float>(plot.getRight()));
        g.setColour(PlotPainter::faintInk());
        g.drawText(hz(f), 0, static_cast<int>(y(f)) - 7, plot.getX() - 6, 14,
                   juce::Justification::right);
    }

    // Vertical grid lines and labels at knob 0.2, 0.3 and so on up to 1.0.
    for (int step = 2; step <= 10; ++step)
    {
        const double k = step / 10.0;
        g.setColour(PlotPainter::grid());
        g.drawVerticalLine(static_cast<int>(x(k)), static_cast<float>(plot.getY()),
                           static_cast<float>(plot.getBottom()));
        g.setColour(PlotPainter::faintInk());
        g.drawText(knob(k), static_cast<int>(x(k)) - 20, plot.getBottom() + 4, 40, 14,
                   juce::Justification::centred);
    }

    g.drawText("cutoff knob", plot.getX(), plot.getBottom() + 22, plot.getWidth(), 14,
               juce::Justification::centred);

    // One colour and legend label per rate, indexed in cutoffRates order.
    const juce::Colour colours[] = {juce::Colour(0xff8ab4f8), juce::Colour(0xfffb8861),
                                    juce::Colour(0xff7ee787), juce::Colour(0xffd2a8ff)};
    const char* labels[] = {"22.05 kHz", "44.1 kHz", "48 kHz", "96 kHz"};

    for (std::size_t r = 0; r < 4; ++r)
    {
        juce::Path path;
        bool started = false;

        for (std::size_t i = 0; i < peaks.size(); ++i)
        {
            // Peaks below 20 Hz, including a 0 for "not found", would fall under the plot and are
            // skipped. The line then joins the neighbouring plotted points directly.
            if (peaks[i][r] < 20.0)
                continue;

            const auto px = static_cast<float>(x((i + 4) / 20.0));
            const auto py = static_cast<float>(y(peaks[i][r]));
            // The first kept point starts the path and every later one extends it.
            started ? path.lineTo(px, py) : path.startNewSubPath(px, py);
            started = true;
        }

        g.setColour(colours[r]);
        g.strokePath(path, juce::PathStrokeType(2.0f));
        // The legend swatches stack 22 px apart, beside their labels.
        g.fillRect(plot.getRight() + 20, plot.getY() + 10 + static_cast<int>(r) * 22, 18, 4);
        g.setColour(PlotPainter::ink());
        g.drawText(labels[r], plot.getRight() + 44, plot.getY() + 4 + static_cast<int>(r) * 22, 120,
                   16, juce::Justification::left);
    }

    g.setColour(PlotPainter::grid());
    g.drawRect(plot);
    return image;
}

// --- Resonance, volume, drive, filter types ------------------------------------------------

constexpr double selfOscillationDb = 60.0;

// All resonance rows share a low-pass at cutoff knob 0.55. The resonance is added per row.
const Settings resonanceBase = with(noModulation, {{"filtertype", "lowpass"}, {"cutoff", "0.55"}});

Table resonanceTable(const Measurements& m)
{
    Table table{{"resonance knob", "peak above the pass band", "peak at"}, {}, {}};

    for (int step = 0; step <= 10; ++step)
    {
        const MagnitudeResponse r =
            m.response(48000.0, with(resonanceBase, {{"resonance", knob(step / 10.0)}}));
        double peakHz = 0.0;
        float peak = -240.0f;

        // Searches from bin 1 upward for the highest level, ignoring bins below 40 Hz. Because the
        // test is a strict "greater than", a tie keeps the lower bin. The start at -240 dB lets
        // any real level win.
        for (std::size_t bin = 1; bin < r.levelsDb.size(); ++bin)
            if (r.levelsDb[bin] > peak && bin * r.binHz >= 40.0)
            {
                peak = r.levelsDb[bin];
                peakHz = bin * r.binHz;
            }

        // Above some 60 dB the filter rings on by itself: its impulse response does not die
        // away, and the peak's height is no longer a property of the setting.
        const double height = peak - r.dbAt(40.0);
        table.rows.push_back({knob(step / 10.0),
                              height > selfOscillationDb ? "rings on by itself" : db(height),
                              hz(peakHz)});
    }

    table.after = "Measured at 48 kHz, low-pass, cutoff knob 0.55, against the level at 40 Hz.";
    return table;
}

// The volume and drive measurements: a 100 Hz tone through the open low-pass (cutoff 1,
// resonance 0), no modulation, on the first program.
const Settings openFilter =
    with(noModulation, {{"filtertype", "lowpass"}, {"cutoff", "1"}, {"resonance", "0"}});

// Bisects the volume knob between 0 and 1 for 0 dB gain. This assumes the gain rises with volume:
// a gain below 0 dB moves the lower bound up. The bracket halves until it is under 0.002, which
// takes 9 renders (1/512 ≈ 0.00195). If 0 dB is never reached, the result drifts towards 1.
double unityVolume(const Measurements& m, const std::string& drive)
{
    double lo = 0.0;
    double hi = 1.0;

    while (hi - lo > 0.002)
    {
        const double mid = 0.5 * (lo + hi);
        // Four decimals carry the midpoint, since the two of knob() could not tell neighbouring
        // steps apart near the end.
        const double gain = m.sineGainDb(
            with(openFilter, {{"inputdrive", drive}, {"volume", fixed(mid, 4)}}), 100.0, -20.0);
        (gain < 0.0 ? lo : hi) = mid;
    }

    // The midpoint of the last bracket. knob() later rounds it to two decimals for the note.
    return 0.5 * (lo + hi);
}

// Rows run from volume 0.10 to 1.00. Volume 0 has no row; the note below covers it.
Table volumeTable(const Measurements& m)
{
    Table table{{"volume knob", "gain, drive 0", "gain, drive 0.5", "gain, drive 1"}, {}, {}};

    for (int step = 1; step <= 10; ++step)
    {
        std::vector<std::string> row = {knob(step / 10.0)};

        for (const char* drive : {"0", "0.5", "1"})
            row.push_back(db(m.sineGainDb(
                with(openFilter, {{"inputdrive", drive}, {"volume", knob(step / 10.0)}}), 100.0,
                -20.0)));

        table.rows.push_back(row);
    }

    // Each unityVolume call runs its own bisection, so this note costs 27 renders.
    table.after = "Unity gain (0 dB) at volume " + knob(unityVolume(m, "0")) + " with drive 0, " +
                  knob(unityVolume(m, "0.5")) + " with drive 0.5 and " + knob(unityVolume(m, "1")) +
                  " with drive 1. Volume 0 is silence. Measured with a 100 Hz tone at -20 dBFS "
                  "through the open low-pass.";
    return table;
}

// Six rows, at drive 0, 0.2 and so on up to 1.0. Volume stays at 0.5 while the input level varies
// per column.
Table driveTable(const Measurements& m)
{
    Table table{
        {"drive knob", "gain at -20 dBFS in", "gain at -6 dBFS in", "gain at 0 dBFS in"}, {}, {}};

    for (int step = 0; step <= 10; step += 2)
    {
        std::vector<std::string> row = {knob(step / 10.0)};

        for (const double level : {-20.0, -6.0, 0.0})
            row.push_back(db(m.sineGainDb(
                with(openFilter, {{"inputdrive", knob(step / 10.0)}, {"volume", "0.5"}}), 100.0,
                level)));

        table.rows.push_back(row);
    }

    table.after = "Volume 0.5, a 100 Hz tone through the open low-pass. Where the gain falls "
                  "with the input level, the filter's stages saturate.";
    return table;
}

// Sends each list position as a number: position p of 6 gives p / 5. For example, position 2 gives
// "0.40", the "Band Pass" row. The other tables name the type "lowpass" instead.
Table filterTypeTable(const Measurements& m)
{
    Table table{{"list item", "value", "gain at 100 Hz", "at 1 kHz", "at 10 kHz"}, {}, {}};
    const char* items[] = {"Low Pass", "High Pass", "Band Pass",
                           "Reserved", "Reserved",  "Reserved"};

    for (int position = 0; position <= 5; ++position)
    {
        const MagnitudeResponse r = m.response(
            48000.0,
            with(noModulation,
                 {{"filtertype", knob(position / 5.0)}, {"cutoff", "0.55"}, {"resonance", "0.5"}}));
        table.rows.push_back({items[position], knob(position / 5.0), db(r.dbAt(100.0)),
                              db(r.dbAt(1000.0)), db(r.dbAt(10000.0))});
    }

    table.after = "Cutoff knob 0.55 (a peak near 2 kHz), resonance 0.5, volume and drive of "
                  "the first program.";
    return table;
}

// --- Envelope ------------------------------------------------------------------------------

// The envelope and LFO depth tables read the cutoff as the pitch of the filter's ringing: at
// full resonance the low-pass rings at its resonance peak, and the pitch of a ringing filter
// can be followed cycle by cycle while the cutoff moves.
const Settings ringing = {
    {"filtertype", "lowpass"}, {"resonance", "1"}, {"inputdrive", "0"}, {"volume", "0.5"}};

std::string ms(double seconds)
{
    const double value = seconds * 1000.0;

    if (value <= 0.0)
        return "—";

    // Two figures below 100 ms: the fastest glides span a few dozen cycles of the ringing,
    // which time them to about 1 %.
    return fixed(value, value >= 10.0 ? 0 : 1) + " ms";
}

// One render per cell, 22 in all. The second argument is the program, 0 here. Each render's right
// channel (index 1) is followed cycle by cycle and averaged from 0.5 to 1.5 s. A render with no
// channels gives a dash.
Table envelopeDepthTable(const Measurements& m)
{
    Table table{{"env depth knob", "cutoff, noise at -30 dBFS in", "at -20 dBFS in"}, {}, {}};

    for (int step = 0; step <= 10; ++step)
    {
        std::vector<std::string> row = {knob(step / 10.0)};

        for (const double level : {-30.0, -20.0})
        {
            const AudioClip out =
                m.render(Measurements::noise(48000.0, level, 1.5), 0,
                         with(ringing, {{"cutoff", "0.6"},
                                        {"lfointensity", "0.5"},
                                        {"envelopespeed", "0.5"},
                                        {"envelopeintensity", knob(step / 10.0)}}));
            row.push_back(
                out.channels.empty()
                    ? "—"
                    : hz(Measurements::meanPitch(
                          Measurements::ringingPitch(out.channels[1], 48000.0), 0.5, 1.5)));
        }

        table.rows.push_back(row);
    }

    table.after = "Cutoff knob 0.6, white noise in, read as the pitch of the low-pass ringing "
                  "at full resonance, over a second once the follower has settled.";
    return table;
}

// Both times stay 0 when the glide is not found, and ms() then prints a dash.
struct Glide
{
    double opens = 0.0;  ///< seconds from 10 % to 90 % of the way up
    double closes = 0.0; ///< seconds from 10 % to 90 % of the way back down
};

/** The 10-90 % time of the pitch's move (in octaves) that starts at `start`, from `from` Hz to
    `to` Hz; 0 when it is not found. */
double glideTime(const std::vector<Measurements::Cycle>& cycles, double start, double from,
                 double to)
{
    // The move in octaves, negative for a falling glide. For example, 500 Hz to 2000 Hz gives +2.
    const double span = std::log2(to / from);
    // Returns the time the pitch first reaches the target, searching from `start` onward in the
    // direction of the move. It interpolates linearly in log pitch between the previous cycle and
    // the one that reaches the target. The "previous" point starts at (start, from), so a first
    // cycle already past the target is interpolated from the starting point. It returns -1 when
    // the target is never reached.
    const auto crossing = [&](double fraction)
    {
        // For 500 to 2000 Hz, the 10 % target is log2(500) + 0.2 octaves and the 90 % target is
        // log2(500) + 1.8.
        const double target = std::log2(from) + fraction * span;
        double previousSeconds = start;
        double previousLevel = std::log2(from);

        for (const auto& cycle : cycles)
        {
            if (cycle.seconds < start)
                continue;

            const double level = std::log2(cycle.hz);

            // Multiplying by the direction's sign lets one test serve both rising and falling
            // glides.
            if ((level - target) * (span > 0.0 ? 1.0 : -1.0) >= 0.0)
                return previousSeconds + (cycle.seconds - previousSeconds) *
                                             (target - previousLevel) / (level - previousLevel);

            previousSeconds = cycle.seconds;
            previousLevel = level;
        }

        return -1.0;
    };
    const double a = crossing(0.1);
    const double b = crossing(0.9);

    // No 10 % crossing, no 90 % crossing (-1), or crossings out of order all give 0.
    if (a < 0.0 || b <= a)
        return 0.0;

    // Single cycles jitter in pitch, so the two crossings alone would decide the time to a
    // few tenths of a percent. An exponential fitted to every cycle between them (the way
    // left, in octaves, falls by the same fraction in equal times) settles the figure.
    double n = 0.0;
    // These are the running sums for a least-squares line of ln(left) against time.
    double st = 0.0;
    double sy = 0.0;
    double stt = 0.0;
    double sty = 0.0;

    for (const auto& cycle : cycles)
        if (cycle.seconds >= a && cycle.seconds <= b)
        {
            // `left` is the fraction of the way still to go: 1 at `from` and 0 at `to`. For
            // example, from 500 to 2000 Hz a cycle at 1000 Hz has 0.5 left. Overshoot gives 0 or
            // less, where the log is undefined, so those cycles are skipped.
            const double left = 1.0 - (std::log2(cycle.hz) - std::log2(from)) / span;

            if (left <= 0.0)
                continue;

            const double y = std::log(left);
            n += 1.0;
            st += cycle.seconds;
            sy += y;
            stt += cycle.seconds * cycle.seconds;
            sty += cycle.seconds * y;
        }

    // The slope of ln(left) against time. When the denominator is 0, as with one cycle or
    // identical times, the slope is not a finite negative number, and the test below catches it,
    // NaN included.
    const double slope = (n * sty - st * sy) / (n * stt - st * st);

    // With fewer than four points, or a fit that does not fall, the plain time between the two
    // crossings stands.
    if (n < 4.0 || !(slope < 0.0))
        return b - a;

    // From 10 % to 90 % of the way the fitted exponential falls from 0.9 to 0.1.
    return std::log(9.0) / -slope;
}

Glide envelopeGlide(const Measurements& m, double speed)
{
    // A click sets the filter ringing; then a steady offset on the input (which the follower
    // reads as a level, without the ripple of a tone) moves the cutoff up, and its end lets it
    // fall back.
    constexpr double rate = 48000.0;
    // The input holds 0.25 s of click ringing, 1.5 s of offset and 1.5 s of silence: 3.25 s, or
    // 156000 samples, per channel.
    constexpr double start = 0.25;
    constexpr double hold = 1.5;
    AudioClip in;
    in.sampleRate = rate;
    in.channels.assign(2,
                       std::vector<float>(static_cast<std::size_t>((start + 2.0 * hold) * rate)));

    for (auto& channel : in.channels)
    {
        // The click goes into the first sample of both channels. The offset then fills samples
        // 12000 to 83999.
        channel[0] = 0.1f;

        for (auto i = static_cast<std::size_t>(start * rate);
             i < static_cast<std::size_t>((start + hold) * rate); ++i)
            channel[i] = 0.025f;
    }

    const AudioClip out = m.render(in, 0,
                                   with(ringing, {{"cutoff", "0.6"},
                                                  {"lfointensity", "0.5"},
                                                  {"envelopeintensity", "1"},
                                                  {"envelopespeed", knob(speed)}}));
    Glide glide;

    if (out.channels.empty())
        return glide;

    // The pitch is read from the right channel, as in the other ringing measurements.
    const auto cycles = Measurements::ringingPitch(out.channels[1], rate);
    // Each reference pitch is the mean over the last 0.1 s before a change: low over 0.15 to 0.25
    // s, high over 1.65 to 1.75 s, and back over 3.15 to 3.25 s.
    const double low = Measurements::meanPitch(cycles, start - 0.1, start);
    const double high = Measurements::meanPitch(cycles, start + hold - 0.1, start + hold);
    const double back =
        Measurements::meanPitch(cycles, start + 2.0 * hold - 0.1, start + 2.0 * hold);
    // The opening is timed from the offset's start, from low to high. The closing is timed from
    // its end, from high back down.
    glide.opens = glideTime(cycles, start, low, high);
    glide.closes = glideTime(cycles, start + hold, high, back);
    return glide;
}

Table envelopeSpeedTable(const Measurements& m)
{
    Table table{{"env speed knob", "cutoff opens in", "closes in"}, {}, {}};

    // Speeds 0, 0.25, 0.5, 0.75 and 1, with one render each.
    for (int step = 0; step <= 4; ++step)
    {
        const Glide glide = envelopeGlide(m, step / 4.0);
        table.rows.push_back({knob(step / 4.0), ms(glide.opens), ms(glide.closes)});
    }

    table.after = "The time the cutoff takes for the middle 80 % of its way (10 to 90 %, "
                  "counted in octaves, from an exponential fitted to its glide) after the input "
                  "level jumps up or falls to silence. Cutoff knob 0.6, env depth 1; the cutoff "
                  "read as the pitch of the low-pass ringing at full resonance.";
    return table;
}

// --- LFO -----------------------------------------------------------------------------------

// The LFO moves the cutoff of a low-pass near a 2 kHz tone, so the tone's level follows it.
const Settings lfoBase = {{"envelopeintensity", "0.5"}, {"filtertype", "lowpass"},
                          {"cutoff", "0.55"},           {"resonance", "0.3"},
                          {"lfointensity", "1"},        {"lfowaveform", "sin"}};

Table lfoDepthTable(const Measurements& m)
{
    Table table{{"LFO depth knob", "lowest cutoff", "highest cutoff"}, {}, {}};
    constexpr double rate = 48000.0;

    // Renders 2.5 s whose only audible sample is the click at the start of both channels. The sine
    // is at -240 dB, an amplitude of 1e-12, so the ringing comes from the click alone. Returns the
    // right channel's cycles, or none when the render has no channels.
    const auto ringingFor = [&](const std::string& depth)
    {
        // A click sets the filter ringing; its pitch is then followed over two LFO cycles.
        AudioClip in = Measurements::sine(rate, 1000.0, -240.0, 2.5);
        in.channels[0][0] = in.channels[1][0] = 0.1f;
        const AudioClip out = m.render(in, 0,
                                       with(ringing, {{"cutoff", "0.5"},
                                                      {"envelopeintensity", "0.5"},
                                                      {"lfowaveform", "sin"},
                                                      {"lfosync", "1/2"},
                                                      {"lfointensity", depth}}));
        return out.channels.empty() ? std::vector<Measurements::Cycle>{}
                                    : Measurements::ringingPitch(out.channels[1], rate);
    };

    for (int step = 0; step <= 10; ++step)
    {
        // Depth 0.5 gets no row. The note below uses it as the reference "without the LFO".
        if (step == 5)
            continue;

        const auto cycles = ringingFor(knob(step / 10.0));
        double lowest = 0.0;
        double highest = 0.0;
        bool closes = false;

        // Five cycles at a time, so that a single cycle's timing does not decide; a single
        // cycle below 40 Hz means the filter closes (there the ringing dies away and starts
        // again, and its pitch says no more).
        for (std::size_t i = 0; i + 5 <= cycles.size(); ++i)
        {
            if (cycles[i].seconds < 0.5)
                continue;

            double duration = 0.0;

            for (std::size_t j = i; j < i + 5; ++j)
                duration += 1.0 / cycles[j].hz;

            const double pitch = 5.0 / duration;
            // 0 marks "unset" for the lowest. It stays 0 when no window qualifies, and hz(0) then
            // shows a dash.
            lowest = lowest == 0.0 ? pitch : std::min(lowest, pitch);
            highest = std::max(highest, pitch);
            // Only each window's first cycle is tested, so the last four cycles are never checked
            // against 40 Hz.
            closes = closes || cycles[i].hz < 40.0;
        }

        // Near half the sample rate the filter is fully open.
        table.rows.push_back({knob(step / 10.0), closes ? "closes (under 40 Hz)" : hz(lowest),
                              highest > 20000.0 ? "fully open" : hz(highest)});
    }

    // This is one more render, at depth 0.5, with the pitch averaged from 0.5 to 2.5 s.
    table.after = "Cutoff knob 0.5 (" + hz(Measurements::meanPitch(ringingFor("0.5"), 0.5, 2.5)) +
                  " without the LFO), sine LFO; the cutoff read as the pitch of the low-pass "
                  "ringing at full resonance over two LFO cycles.";
    return table;
}

Table lfoRateTable(const Measurements& m)
{
    Table table{{"LFO rate knob", "measured rate", "one cycle"}, {}, {}};

    for (int step = 2; step <= 10; ++step)
    {
        // Long enough for a few cycles of the slowest setting.
        const double guess = 0.02 + 49.98 * std::pow(step / 10.0, 4.0);
        const double seconds = std::max(4.0, 4.0 / guess + 1.0);
        const auto result = m.lfoModulation(
            with(lfoBase, {{"lfosync", "rate"}, {"lforate", knob(step / 10.0)}}), seconds, 120.0);
        table.rows.push_back({knob(step / 10.0), hz(result.rateHz),
                              result.rateHz > 0.0 ? fixed(1.0 / result.rateHz, 3) + " s" : "—"});
    }

    table.after = "With the sync list at \"rate\".";
    return table;
}

Table syncTable(const Measurements& m)
{
    Table table{{"sync item", "rate at 120 bpm", "one cycle in beats"}, {}, {}};
    // The straight, dotted and triplet values, 18 in all. Each string serves as both the setting
    // sent and the row label.
    const char* items[] = {"1/16",  "1/8",  "1/4",  "1/2",  "1/1",  "2/1",
                           "1/16.", "1/8.", "1/4.", "1/2.", "1/1.", "2/1.",
                           "1/16T", "1/8T", "1/4T", "1/2T", "1/1T", "2/1T"};

    for (const char* item : items)
    {
        // Each item is 25 s at 120 bpm.
        const auto result = m.lfoModulation(with(lfoBase, {{"lfosync", item}}), 25.0, 120.0);
        table.rows.push_back(
            {item, hz(result.rateHz), result.rateHz > 0.0 ? fixed(2.0 / result.rateHz, 2) : "—"});
    }

    return table;
}

Table widthTable(const Measurements& m)
{
    Table table{{"LFO width knob", "left channel ahead of right"}, {}, {}};

    for (int step = 0; step <= 4; ++step)
    {
        // Widths 0, 0.25, 0.5, 0.75 and 1, each 5 s at sync 1/4.
        const auto result = m.lfoModulation(
            with(lfoBase, {{"lfosync", "1/4"}, {"lfowidth", knob(step / 4.0)}}), 5.0, 120.0);
        table.rows.push_back({knob(step / 4.0), fixed(result.leftAheadDegrees, 0) + "°"});
    }

    table.after = "Measured with the sync list at 1/4 (2 Hz at 120 bpm).";
    return table;
}

// --- Programs ------------------------------------------------------------------------------

Table programTable(const Measurements& m)
{
    Table table{{"#", "program", "filter", "cutoff", "res.", "LFO", "envelope", "output"}, {}, {}};

    // Ten programs, numbered 0 to 9.
    for (int program = 0; program < 10; ++program)
    {
        std::map<std::string, std::string> reading;
        std::map<std::string, std::string> text;

        for (const auto& row : m.parameterListing(program))
        {
            // From each listing row, column 0 is used as the key, column 1 as text and column 2 as
            // the reading. Only resonance is shown as text. std::map's operator[] turns a missing
            // parameter into an empty cell instead of an error.
            text[row[0]] = row[1];
            reading[row[0]] = row[2];
        }

        std::string name;
        {
            // Loads a separate instance only for the program's name. It is released at the end of
            // this block, and the name stays empty if loading fails.
            Outcome outcome = Outcome::done();
            auto instance = PluginInstance::load(m.pluginPath(), outcome);
            name = instance != nullptr ? instance->programNames()[static_cast<std::size_t>(program)]
                                       : "";
        }

        // When the sync reads "rate", the free rate's reading replaces it. The note trigger is
        // appended only when miditrigger reads "on".
        const std::string lfo =
            reading["lfowaveform"] + ", " +
            (reading["lfosync"] == "rate" ? reading["lforate"] : reading["lfosync"]) + ", depth " +
            reading["lfointensity"] + ", width " + reading["lfowidth"] +
            (reading["miditrigger"] == "on" ? ", note trigger" : "");
        // The last cell links to manual/program-N.png, the same folder and name main writes each
        // figure to.
        table.rows.push_back({std::to_string(program), name, reading["filtertype"],
                              reading["cutoff"], text["resonance"], lfo,
                              reading["envelopeintensity"] + ", " + reading["envelopespeed"],
                              "![program " + std::to_string(program) + "](manual/program-" +
                                  std::to_string(program) + ".png)"});
    }

    table.after = "Readings as `kiv-render --list-params` shows them; cutoff is the resonance "
                  "peak at 44.1 kHz. The pictures are the spectrograms of the demo loop "
                  "(`kiv-render --program N`), 20 Hz to 20 kHz over its eight seconds.";
    return table;
}

juce::Image programFigure(const Measurements& m, int program)
{
    // The demo loop is rendered on the chosen program with no extra settings.
    const AudioClip loop = DemoLoop::render(44100.0, 120.0, 4);
    const AudioClip out = m.render(loop, program, {});
    constexpr int width = 360;
    constexpr int height = 120;
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(PlotPainter::background());
    const Spectrogram spectrogram = Spectrogram::compute(out);

    // Time across, log frequency up, level as colour; no axes at this size.
    for (int x = 0; x < width; ++x)
    {
        // Spreads the frames evenly across the width: x 0 takes the first frame and x 359 the
        // last.
        const int frame = x * (spectrogram.numFrames - 1) / (width - 1);

        for (int y = 0; y < height; ++y)
        {
            // Each pixel row covers a 1/120 slice of the three decades from 20 Hz to 20 kHz. For
            // example, the bottom row spans 20 to about 21.2 Hz, and the top row ends at 20 kHz.
            const double f0 = 20.0 * std::pow(1000.0, static_cast<double>(height - 1 - y) / height);
            const double f1 = 20.0 * std::pow(1000.0, static_cast<double>(height - y) / height);
            image.setPixelAt(
                x, y,
                PlotPainter::colourFor(spectrogram.levelIn(frame, frame, f0, f1), -100.0f, 0.0f));
        }
    }

    return image;
}

// --- The manual's blocks -------------------------------------------------------------------

bool replaceBlock(std::string& text, const std::string& name, const std::string& content,
                  std::string& old)
{
    // The begin marker includes its newline, so the block starts on the line after it.
    const std::string begin = "<!-- generated: " + name + " -->\n";
    const std::string end = "<!-- end: " + name + " -->";
    // Takes the first occurrence of each marker, searched over the whole text. An end marker
    // before its begin counts as missing.
    const auto a = text.find(begin);
    const auto b = text.find(end);

    if (a == std::string::npos || b == std::string::npos || b < a)
        return false;

    // The old block goes back to the caller for the comparison. The replacement changes `text` in
    // place, so each later table works on the already updated text.
    old = text.substr(a + begin.size(), b - a - begin.size());
    text.replace(a + begin.size(), b - a - begin.size(), content);
    return true;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    // Deleting first matters because juce::FileOutputStream writes after any existing content. An
    // old PNG would otherwise remain in front of the new one.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    // Returns false when the file cannot be opened or the PNG cannot be encoded.
    return stream.openedOk() && png.writeImageToStream(image, stream);
}
} // namespace

int main(int argc, char** argv)
{
    std::string plugin;
    std::string manualPath;
    std::string only;
    bool update = false;

    // Reads options in pairs. An unknown option is skipped along with its value, a trailing option
    // without a value is ignored, and the last of --update and --check wins.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];

        if (option == "--plugin")
            plugin = argv[i + 1];
        else if (option == "--only")
            only = argv[i + 1];
        else if (option == "--update" || option == "--check")
        {
            manualPath = argv[i + 1];
            update = option == "--update";
        }
    }

    // --only is refused with --update. Updating also draws the cutoff figure from `peaks`, which
    // only the "cutoff" entry fills.
    if (plugin.empty() || manualPath.empty() || (update && !only.empty()))
    {
        std::cerr << "usage: kiv-manual --plugin KIV-Filter.so (--update|--check) MANUAL.md "
                     "[--only TABLE (with --check)]\n";
        return 2;
    }

    // A relative path is resolved from the working directory. A file that cannot be read gives
    // empty text, so the first block lookup fails.
    const juce::File manualFile = juce::File::getCurrentWorkingDirectory().getChildFile(manualPath);
    std::string text = manualFile.loadFileAsString().toStdString();
    const Measurements m(plugin);
    // Filled as a side effect of the "cutoff" entry, so the figure shows the very peaks in the
    // table without measuring again.
    std::vector<std::vector<double>> peaks;

    // The list order fixes the order of the measurements and the messages. Each name must match
    // the markers in the manual.
    const std::vector<std::pair<std::string, std::function<Table()>>> tables = {
        {"envdepth", [&] { return envelopeDepthTable(m); }},
        {"envspeed", [&] { return envelopeSpeedTable(m); }},
        {"cutoff",
         [&]
         {
             peaks = measureCutoff(m);
             return cutoffTable(peaks);
         }},
        {"resonance", [&] { return resonanceTable(m); }},
        {"volume", [&] { return volumeTable(m); }},
        {"drive", [&] { return driveTable(m); }},
        {"filtertype", [&] { return filterTypeTable(m); }},
        {"lfodepth", [&] { return lfoDepthTable(m); }},
        {"lforate", [&] { return lfoRateTable(m); }},
        {"lfosync", [&] { return syncTable(m); }},
        {"lfowidth", [&] { return widthTable(m); }},
        {"programs", [&] { return programTable(m); }},
    };
    int differences = 0;
    int checked = 0;

    for (const auto& [name, make] : tables)
    {
        if (!only.empty() && name != only)
            continue;

        // Every selected table is measured and spliced into `text` in both modes. Check mode
        // simply never writes the text back.
        ++checked;
        const std::string content = make().markdown();
        std::string old;

        // A missing block ends the run with 1 before anything is written.
        if (!replaceBlock(text, name, content, old))
        {
            std::cerr << "kiv-manual: " << manualPath << " has no block '" << name << "'\n";
            return 1;
        }

        // Compared byte for byte, so a change of formatting alone counts as a difference.
        if (old != content)
        {
            ++differences;
            std::cerr << "kiv-manual: table '" << name
                      << "' differs from the plug-in:\n--- in the manual\n"
                      << old << "--- measured\n"
                      << content;
        }
    }

    // Only check mode fails on differences. In update mode they are reported and then written
    // over.
    if (!update)
    {
        std::cout << "kiv-manual: " << (checked - differences) << " of " << checked
                  << " tables match the plug-in\n";
        return differences == 0 ? 0 : 1;
    }

    // The figures go to "manual" beside the manual file, where the program table's links point.
    const juce::File folder = manualFile.getParentDirectory().getChildFile("manual");
    folder.createDirectory();
    // The "&&" chain stops at the first failure. Once one write fails, no later figure is rendered
    // or written.
    bool written = manualFile.replaceWithText(text, false, false, nullptr) &&
                   writePng(cutoffFigure(peaks), folder.getChildFile("cutoff.png"));

    // Each program figure renders the demo loop again through the plug-in.
    for (int program = 0; program < 10; ++program)
        written =
            written && writePng(programFigure(m, program),
                                folder.getChildFile("program-" + juce::String(program) + ".png"));

    std::cout << "kiv-manual: " << (written ? "updated " : "could not update ") << manualPath
              << " and its figures\n";
    return written ? 0 : 1;
}
