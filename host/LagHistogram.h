#pragma once

#include <QJsonObject>

#include <array>
#include <cstdint>

// Lags of the GUI thread's event loop, counted in buckets of 1 us below 1 ms
// (a wake-up of an idle thread is tens of microseconds) and of 0.1 ms up to
// 2 s (later ones in the last), the largest kept exactly. A probe that runs
// for hours at 200 samples a second must not grow the host it measures.
class CLagHistogram final
{
public:
    void add(double lagMs);
    void clear();
    // {count, medianMs, p99Ms, maxMs}; a percentile is its bucket's upper edge.
    QJsonObject figures() const;

private:
    static constexpr int FineBuckets = 1000;    // 1 us each, below 1 ms
    static constexpr int CoarseBuckets = 19990; // 0.1 ms each, 1 ms to 2 s
    static constexpr int Buckets = FineBuckets + CoarseBuckets;

    static int bucketOf(double lagMs);
    static double upperEdgeMs(int bucket);
    double percentile(double p) const;

    std::array<std::uint32_t, Buckets> m_counts {};
    std::uint64_t m_count = 0;
    double m_maxMs = 0;
};
