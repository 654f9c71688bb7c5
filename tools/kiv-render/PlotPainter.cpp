/*
 * Paints the tool's plots with the framework's Graphics: spectrograms as pixel images on a
 * logarithmic frequency axis, magnitude responses as stroked paths, a colour legend and a heading.
 * Levels become colours through colourFor, which blends between fixed stops; spectrogram and
 * legend both call it with the same floor and top, so they agree. Frequency positions go through
 * the log mapping from lowestHz to the panel's highest frequency, and every panel trims the same
 * margins, into which the labels are drawn at fixed pixel offsets. drawHeading consumes the top of
 * the area it is given, so it runs before the panels laid out beneath.
 */
#include "PlotPainter.h"

#include <algorithm>
#include <cmath>

namespace
{
// Colour stops of the level scale, from the floor (0) to the top (1).
struct ColourStop
{
    float position;
    juce::uint32 argb;
};

// Positions must rise from 0 to 1; colourFor blends from the stop before the first one at or above
// the level.
constexpr ColourStop levelStops[] = {{0.00f, 0xff000004}, {0.15f, 0xff1d1147}, {0.32f, 0xff51127c},
                                     {0.48f, 0xff822681}, {0.62f, 0xffb63679}, {0.75f, 0xffe65164},
                                     {0.87f, 0xfffb8861}, {0.95f, 0xfffec287}, {1.00f, 0xfffcfdbf}};

// Must stay ascending: drawFrequencyTicks stops at the first tick above the panel's top frequency.
constexpr double frequencyTicks[] = {20,   50,   100,   200,   500,   1000,
                                     2000, 5000, 10000, 20000, 50000, 100000};

// Thousands take a k with no decimals: 2000 gives "2k", 500 gives "500".
std::string frequencyText(double hz)
{
    if (hz >= 1000.0)
        return juce::String(hz / 1000.0, 0).toStdString() + "k";

    return juce::String(static_cast<int>(hz)).toStdString();
}

/** A tick step for an axis of `span` units with about `wanted` ticks: 1, 2 or 5 × 10^n. */
double tickStep(double span, int wanted)
{
    // For a span of 7.3 with 4 ticks wanted, raw is 1.825, decade 1, and 2 is the first multiple
    // at or above raw, so ticks fall every 2.
    const double raw = span / std::max(1, wanted);
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));

    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= raw)
            return m * decade;

    return 10.0 * decade;
}

std::string numberText(double value, double step)
{
    // Enough decimals for the step's first significant digit: 0.5 takes 1, 0.05 takes 2, steps of
    // 1 or more take none; the 1e-9 keeps an exact 0.1 from gaining a decimal through rounding in
    // log10.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return juce::String(value, decimals).toStdString();
}
} // namespace

juce::Colour PlotPainter::colourFor(float db, float floorDb, float topDb)
{
    // Clamped, so levels beyond either end take the end colours; with floor -120 and top 0, a
    // level of -30 gives 0.75, exactly the stop at 0.75.
    const float x = std::clamp((db - floorDb) / (topDb - floorDb), 0.0f, 1.0f);

    for (std::size_t i = 1; i < std::size(levelStops); ++i)
    {
        if (x <= levelStops[i].position)
        {
            const ColourStop& a = levelStops[i - 1];
            const ColourStop& b = levelStops[i];
            const float t = (x - a.position) / (b.position - a.position);
            return juce::Colour(a.argb).interpolatedWith(juce::Colour(b.argb), t);
        }
    }

    return juce::Colour(levelStops[std::size(levelStops) - 1].argb);
}

juce::Font PlotPainter::font(float height, bool bold)
{
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height,
                      bold ? juce::Font::bold : juce::Font::plain);
}

juce::Rectangle<int> PlotPainter::plotArea(juce::Rectangle<int> area)
{
    return area.withTrimmedLeft(leftMargin)
        .withTrimmedBottom(bottomMargin)
        .withTrimmedTop(topMargin);
}

// 0 at lowestHz and 1 at maxHz on a log scale; the geometric mean of the two lands at 0.5.
float PlotPainter::logPosition(double hz, double maxHz)
{
    return static_cast<float>((std::log(hz) - std::log(lowestHz)) /
                              (std::log(maxHz) - std::log(lowestHz)));
}

void PlotPainter::drawFrequencyTicks(juce::Graphics& g, juce::Rectangle<int> plot, double maxHz,
                                     bool vertical)
{
    g.setFont(font(12.0f));

    for (const double hz : frequencyTicks)
    {
        if (hz > maxHz)
            break;

        const float p = logPosition(hz, maxHz);
        // Set again on every pass, because the label of the previous tick switched to faintInk.
        g.setColour(grid());

        // Spectrograms use the vertical axis and response panels the horizontal one.
        if (vertical)
        {
            // Frequency up the left edge.
            const float y = static_cast<float>(plot.getBottom()) - p * plot.getHeight();
            g.drawHorizontalLine(static_cast<int>(y), static_cast<float>(plot.getX()),
                                 static_cast<float>(plot.getRight()));
            g.setColour(faintInk());
            g.drawText(frequencyText(hz), plot.getX() - 46, static_cast<int>(y) - 7, 40, 14,
                       juce::Justification::centredRight);
        }
        else
        {
            // Frequency along the bottom edge.
            const float x = static_cast<float>(plot.getX()) + p * plot.getWidth();
            g.drawVerticalLine(static_cast<int>(x), static_cast<float>(plot.getY()),
                               static_cast<float>(plot.getBottom()));
            g.setColour(faintInk());
            g.drawText(frequencyText(hz), static_cast<int>(x) - 20, plot.getBottom() + 3, 40, 14,
                       juce::Justification::centred);
        }
    }
}

void PlotPainter::drawSpectrogram(juce::Graphics& g, juce::Rectangle<int> area,
                                  const Spectrogram& spectrogram, const std::string& title,
                                  float floorDb, float topDb, bool timeLabels)
{
    const juce::Rectangle<int> plot = plotArea(area);
    // Nyquist tops the axis, but never less than twice lowestHz, so the log span stays positive
    // even for a tiny sample rate.
    const double maxHz = std::max(lowestHz * 2.0, spectrogram.sampleRate / 2.0);

    g.setColour(ink());
    g.setFont(font(15.0f, true));
    // The title is drawn before the size check, so even a panel too small to plot keeps its title.
    g.drawText(title, plot.getX(), area.getY(), plot.getWidth(), topMargin - 4,
               juce::Justification::bottomLeft);

    if (plot.getWidth() <= 0 || plot.getHeight() <= 0)
        return;

    // Created cleared, so a spectrogram without frames shows as a blank panel.
    juce::Image pixels(juce::Image::RGB, plot.getWidth(), plot.getHeight(), true);

    if (spectrogram.numFrames > 0 && spectrogram.durationSeconds > 0.0)
    {
        juce::Image::BitmapData data(pixels, juce::Image::BitmapData::writeOnly);
        const double logLo = std::log(lowestHz);
        const double logSpan = std::log(maxHz) - logLo;

        for (int x = 0; x < plot.getWidth(); ++x)
        {
            // Each column covers the time slice t0..t1 and the frames whose start rounds into it;
            // frame1 is kept at least frame0, so columns narrower than a hop repeat a frame. For 1
            // s over 100 px at a 0.01 s hop, column 5 covers frame 5 alone.
            const double t0 = spectrogram.durationSeconds * x / plot.getWidth();
            const double t1 = spectrogram.durationSeconds * (x + 1) / plot.getWidth();
            const int frame0 = static_cast<int>(std::lround(t0 / spectrogram.hopSeconds));
            const int frame1 =
                std::max(frame0, static_cast<int>(std::lround(t1 / spectrogram.hopSeconds)) - 1);

            for (int y = 0; y < plot.getHeight(); ++y)
            {
                // Rows run from maxHz at the top down to lowestHz, each asking levelIn for the
                // band between its lower and upper edge.
                const double hzTop =
                    std::exp(logLo + logSpan * (1.0 - static_cast<double>(y) / plot.getHeight()));
                const double hzBottom = std::exp(
                    logLo + logSpan * (1.0 - static_cast<double>(y + 1) / plot.getHeight()));
                const float db = spectrogram.levelIn(frame0, frame1, hzBottom, hzTop);
                data.setPixelColour(x, y, colourFor(db, floorDb, topDb));
            }
        }
    }

    g.drawImageAt(pixels, plot.getX(), plot.getY());
    // Drawn after the image, so the grid lies on top of it.
    drawFrequencyTicks(g, plot, maxHz, true);

    g.setColour(faintInk());
    g.setFont(font(12.0f));
    g.drawText("Hz", area.getX(), plot.getY() - 16, leftMargin - 18, 14,
               juce::Justification::centredRight);

    const double duration = spectrogram.durationSeconds;

    if (duration > 0.0)
    {
        // About one time tick per 90 pixels, at least two.
        const double step = tickStep(duration, std::max(2, plot.getWidth() / 90));

        // The 1e-9 slack keeps the closing tick when the duration is an exact multiple of the step
        // but the sum rounds slightly above it.
        for (double t = 0.0; t <= duration + 1e-9; t += step)
        {
            const float x = static_cast<float>(plot.getX() + t / duration * plot.getWidth());
            g.setColour(grid());
            g.drawVerticalLine(static_cast<int>(x), static_cast<float>(plot.getBottom()),
                               static_cast<float>(plot.getBottom() + 4));

            if (timeLabels)
            {
                g.setColour(faintInk());
                g.drawText(numberText(t, step), static_cast<int>(x) - 25, plot.getBottom() + 4, 50,
                           14, juce::Justification::centred);
            }
        }
    }

    if (timeLabels)
    {
        g.setColour(faintInk());
        g.drawText("seconds", plot.getRight() - 80, plot.getBottom() + 18, 80, 14,
                   juce::Justification::centredRight);
    }

    g.setColour(grid());
    g.drawRect(plot);
}

void PlotPainter::drawColourLegend(juce::Graphics& g, juce::Rectangle<int> area, float floorDb,
                                   float topDb)
{
    const juce::Rectangle<int> bar = area.withWidth(16);

    for (int y = 0; y < bar.getHeight(); ++y)
    {
        // Row 0 shows the top level; lower rows step down towards the floor.
        const float db = topDb - (topDb - floorDb) * static_cast<float>(y) / bar.getHeight();
        g.setColour(colourFor(db, floorDb, topDb));
        g.fillRect(bar.getX(), bar.getY() + y, bar.getWidth(), 1);
    }

    g.setColour(grid());
    g.drawRect(bar);
    g.setFont(font(12.0f));

    // About one tick per 40 pixels, starting at the first multiple of the step at or above the
    // floor: floor -100, top 0 and 200 pixels give steps of 20 from -100 to 0.
    const double step = tickStep(topDb - floorDb, std::max(2, bar.getHeight() / 40));

    for (double db = std::ceil(floorDb / step) * step; db <= topDb + 1e-6; db += step)
    {
        const int y =
            bar.getY() + static_cast<int>((topDb - db) / (topDb - floorDb) * bar.getHeight());
        g.setColour(faintInk());
        g.drawHorizontalLine(y, static_cast<float>(bar.getRight()),
                             static_cast<float>(bar.getRight() + 4));
        g.drawText(numberText(db, step), bar.getRight() + 6, y - 7, 40, 14,
                   juce::Justification::centredLeft);
    }

    g.setColour(faintInk());
    g.drawText("dB FS", bar.getX() - 10, bar.getY() - 20, 60, 14, juce::Justification::centredLeft);
}

// The top is the highest peak plus 3 dB, rounded up to a multiple of 6 and never below +6, and the
// window reaches 84 dB below it: a peak of -1.5 dB gives top +6 and bottom -78, a peak of +10
// gives top +18 and bottom -66; without curves the peak stays at -240 and the top at +6.
void PlotPainter::responseRange(const std::vector<Curve>& curves, double nyquistHz, float& bottom,
                                float& top)
{
    float peak = -240.0f;

    for (const Curve& curve : curves)
        peak = std::max(peak, curve.response->peakDb(lowestHz, nyquistHz));

    top = std::max(6.0f, 6.0f * std::ceil((peak + 3.0f) / 6.0f));
    bottom = top - 84.0f;
}

void PlotPainter::drawResponses(juce::Graphics& g, juce::Rectangle<int> area,
                                const std::vector<Curve>& curves, const std::string& title,
                                double nyquistHz, bool showLegend)
{
    juce::Rectangle<int> plot = plotArea(area);
    juce::Rectangle<int> legend;

    if (showLegend)
        legend = plot.removeFromRight(200).withTrimmedLeft(14);

    const double maxHz = std::max(lowestHz * 2.0, nyquistHz);
    float bottom = -60.0f;
    float top = 12.0f;
    responseRange(curves, maxHz, bottom, top);

    g.setColour(ink());
    g.setFont(font(15.0f, true));
    g.drawText(title, plot.getX(), area.getY(), plot.getWidth(), topMargin - 4,
               juce::Justification::bottomLeft);

    g.setColour(juce::Colour(0xff0d0e11));
    g.fillRect(plot);
    drawFrequencyTicks(g, plot, maxHz, false);

    g.setFont(font(12.0f));

    // Top is a multiple of 6 and bottom lies 84 below it, so the 6 dB gridlines hit 0 dB exactly,
    // drawn lighter, and labels fall every 12 dB.
    for (float db = bottom; db <= top + 1e-3f; db += 6.0f)
    {
        const int y =
            plot.getY() + static_cast<int>((top - db) / (top - bottom) * plot.getHeight());
        g.setColour(std::abs(db) < 1e-3f ? juce::Colour(0x80ffffff) : grid());
        g.drawHorizontalLine(y, static_cast<float>(plot.getX()),
                             static_cast<float>(plot.getRight()));

        if (static_cast<int>(std::lround(db)) % 12 == 0)
        {
            g.setColour(faintInk());
            g.drawText(numberText(db, 1.0), plot.getX() - 46, y - 7, 40, 14,
                       juce::Justification::centredRight);
        }
    }

    g.setColour(faintInk());
    g.drawText("dB", area.getX(), plot.getY() - 16, leftMargin - 18, 14,
               juce::Justification::centredRight);
    g.drawText("Hz", plot.getRight() - 80, plot.getBottom() + 18, 80, 14,
               juce::Justification::centredRight);

    // Clipped to the plot while stroking, so points clamped up to 10 dB beyond the window run just
    // past its edges without painting the margins; the state is restored before the frame is
    // drawn.
    g.saveState();
    g.reduceClipRegion(plot);

    for (const Curve& curve : curves)
    {
        juce::Path path;

        // One point per pixel column, including the right edge, on the same log axis as the ticks;
        // clamping keeps very low levels from producing far-off coordinates.
        for (int x = 0; x <= plot.getWidth(); ++x)
        {
            const double hz = std::exp(std::log(lowestHz) + (std::log(maxHz) - std::log(lowestHz)) *
                                                                x / plot.getWidth());
            const float db = std::clamp(curve.response->dbAt(hz), bottom - 10.0f, top + 10.0f);
            const float px = static_cast<float>(plot.getX() + x);
            const float py = static_cast<float>(plot.getY()) +
                             (top - db) / (top - bottom) * static_cast<float>(plot.getHeight());

            if (x == 0)
                path.startNewSubPath(px, py);
            else
                path.lineTo(px, py);
        }

        g.setColour(curve.colour);
        // Thinner strokes when several curves share the panel.
        g.strokePath(path, juce::PathStrokeType(curves.size() > 1 ? 1.6f : 2.2f,
                                                juce::PathStrokeType::curved));
    }

    g.restoreState();
    g.setColour(grid());
    g.drawRect(plot);

    // A panel without a curve in view would look like a drawing fault; it says why instead.
    const bool anyAudible = std::any_of(
        curves.begin(), curves.end(),
        [&](const Curve& curve) { return curve.response->peakDb(lowestHz, maxHz) > bottom; });

    // A curve counts as visible only when its peak over the drawn range lies above bottom, the
    // same window just stroked.
    if (!anyAudible)
    {
        g.setColour(faintInk());
        g.setFont(font(14.0f));
        g.drawText(curves.empty() ? "no response measured"
                                  : "no response to draw: the plug-in's output stays below " +
                                        numberText(bottom, 1.0) +
                                        " dB at every frequency (volume at zero, or a silent "
                                        "setting)",
                   plot.reduced(12), juce::Justification::centred);
    }

    // One 18-pixel row per curve, a colour swatch and its label, in the strip taken from the
    // plot's right side.
    if (showLegend)
    {
        g.setFont(font(12.5f));
        int y = legend.getY();

        for (const Curve& curve : curves)
        {
            g.setColour(curve.colour);
            g.fillRect(legend.getX(), y + 5, 14, 4);
            g.setColour(ink());
            g.drawText(curve.label, legend.getX() + 20, y, legend.getWidth() - 20, 14,
                       juce::Justification::centredLeft);
            y += 18;
        }
    }
}

// Takes 32 pixels for the title and 22 for the subtitle off the top of area, which is passed by
// reference so the caller lays out the rest beneath.
void PlotPainter::drawHeading(juce::Graphics& g, juce::Rectangle<int>& area,
                              const juce::String& title, const juce::String& subtitle)
{
    g.setColour(ink());
    g.setFont(font(24.0f, true));
    g.drawText(title, area.removeFromTop(32), juce::Justification::centredLeft);
    g.setColour(faintInk());
    g.setFont(font(14.0f));
    g.drawText(subtitle, area.removeFromTop(22), juce::Justification::centredLeft);
}
