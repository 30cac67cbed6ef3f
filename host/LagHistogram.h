#pragma once

#include <QJsonObject>

#include <array>
#include <cstdint>

// Lags of the GUI thread's event loop, counted in 0.1 ms buckets up to 2 s
// (later ones in the last), the largest kept exactly. A probe that runs for
// hours at 200 samples a second must not grow the host it measures.
class CLagHistogram final
{
public:
    void add(double lagMs);
    void clear();
    // {count, medianMs, p99Ms, maxMs}; a percentile is its bucket's upper edge.
    QJsonObject figures() const;

private:
    static constexpr double BucketMs = 0.1;
    static constexpr int Buckets = 20000;

    double percentile(double p) const;

    std::array<std::uint32_t, Buckets> m_counts {};
    std::uint64_t m_count = 0;
    double m_maxMs = 0;
};
