/*
 * Redraws one stderr line in place, at most about ten times a second until the last update, and
 * closes it with a newline so that later output starts on a line of its own.
 */
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

CProgressBar::CProgressBar(bool wanted)
    : m_enabled(wanted && isatty(STDERR_FILENO))
{
}

CProgressBar::~CProgressBar()
{
    finish();
}

void CProgressBar::update(quint64 done, quint64 total)
{
    if (!m_enabled)
        return;
    // The last update skips the time limit, so the bar can end at 100%. A total of 0 never counts
    // as last.
    const bool last = total != 0 && done >= total;
    if (m_drawn && !last && m_sinceDraw.elapsed() < 100)
        return;
    draw(done, total);
}

void CProgressBar::draw(quint64 done, quint64 total)
{
    constexpr int width = 30;
    const double fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    // Truncates: 1 of 4 bytes gives 0.25 * 30 = 7 marks.
    const int filled = static_cast<int>(fraction * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i)
        bar[i] = i < filled ? '#' : ' ';
    bar[width] = '\0';
    const double mib = 1024.0 * 1024.0;
    std::fprintf(stderr, "\r[%s] %3d%% %.1f/%.1f MiB", bar, static_cast<int>(fraction * 100),
                 static_cast<double>(done) / mib, static_cast<double>(total) / mib);
    std::fflush(stderr);
    m_drawn = true;
    m_sinceDraw.start();
}

void CProgressBar::finish()
{
    // Clearing m_drawn lets the destructor call this again without a second newline.
    if (m_drawn) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        m_drawn = false;
    }
}
