/*
 * Draws a one-line progress bar on stderr and redraws it in place by returning to the start of the
 * line. The constructor decides once whether stderr is a terminal and records the start time.
 * update draws only after the quiet period and no sooner than the redraw period after its last
 * draw. finish blanks the line only if something was drawn, so a second call, such as the
 * destructor's after an explicit finish, prints nothing.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace
{
constexpr auto quietPeriod = std::chrono::milliseconds(500);
constexpr auto redrawPeriod = std::chrono::milliseconds(100);
constexpr int barWidth = 30;
} // namespace

ProgressBar::ProgressBar(std::string text)
    : label(std::move(text)), enabled(::isatty(STDERR_FILENO) == 1), started(Clock::now())
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update(double done, double total)
{
    // A total that is zero, negative or NaN draws nothing; the negated comparison also catches
    // NaN.
    if (!enabled || !(total > 0.0))
        return;

    const auto now = Clock::now();

    if (now - started < quietPeriod || (drawn && now - lastDrawn < redrawPeriod))
        return;

    const double fraction = std::clamp(done / total, 0.0, 1.0);
    // If done is 45 of 100, the fraction is 0.45, which gives 13.5 rounded to 14 filled cells of
    // 30 and shows 45%.
    const int filled = static_cast<int>(std::lround(fraction * barWidth));
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(barWidth - filled), '-');
    std::fprintf(stderr, "\r%s [%s] %3d%%", label.c_str(), bar.c_str(),
                 static_cast<int>(std::lround(fraction * 100.0)));
    std::fflush(stderr);
    drawn = true;
    lastDrawn = now;
}

void ProgressBar::finish()
{
    if (drawn)
    {
        // Blank the line, leave the cursor at its start.
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(label.size()) + barWidth + 8, "");
        std::fflush(stderr);
        drawn = false;
    }
}
