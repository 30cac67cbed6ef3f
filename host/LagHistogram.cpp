/*
 * Counts lags in buckets of fixed width, so memory does not grow with the number of samples and
 * percentiles are estimates. add sorts a lag in through bucketOf, and percentile walks the counts
 * and returns a bucket's upper edge. The two edge calculations must be changed together.
 */
#include "LagHistogram.h"

#include <algorithm>
#include <cmath>

int CLagHistogram::bucketOf(double lagMs)
{
    // Below 1 ms a bucket is 0.001 ms wide: 0.25 ms goes to bucket 250, whose upper edge is 0.251.
    // Negative lags count as 0.
    if (lagMs < 1.0)
        return static_cast<int>(std::floor(std::max(0.0, lagMs) * 1000.0));
    // From 1 ms on a bucket is 0.1 ms wide. The limit is applied before the cast, so a huge lag
    // lands in the last bucket instead of overflowing the int.
    const double coarse = std::floor((lagMs - 1.0) * 10.0);
    return FineBuckets + static_cast<int>(std::min(coarse, static_cast<double>(CoarseBuckets - 1)));
}

double CLagHistogram::upperEdgeMs(int bucket)
{
    return bucket < FineBuckets ? (bucket + 1) / 1000.0 : 1.0 + (bucket - FineBuckets + 1) / 10.0;
}

void CLagHistogram::add(double lagMs)
{
    ++m_counts[static_cast<std::size_t>(bucketOf(lagMs))];
    ++m_count;
    m_maxMs = std::max(m_maxMs, lagMs);
}

void CLagHistogram::clear()
{
    m_counts.fill(0);
    m_count = 0;
    m_maxMs = 0;
}

double CLagHistogram::percentile(double p) const
{
    // For p from 0 to 1. With four samples the median has rank 1 + 1 = 2, as 0.5 * 3 is cut to 1.
    // Limiting the edge to m_maxMs keeps a single sample of 0.25 from being reported as 0.251.
    if (m_count == 0)
        return 0;
    // The sample at this rank, counted from 1, as a sorted list would hold it.
    const std::uint64_t rank = static_cast<std::uint64_t>(p * static_cast<double>(m_count - 1)) + 1;
    std::uint64_t seen = 0;
    for (int i = 0; i < Buckets; ++i) {
        seen += m_counts[static_cast<std::size_t>(i)];
        if (seen >= rank)
            return std::min(m_maxMs, upperEdgeMs(i));
    }
    return m_maxMs;
}

QJsonObject CLagHistogram::figures() const
{
    return QJsonObject{{QStringLiteral("count"), static_cast<qint64>(m_count)},
                       {QStringLiteral("medianMs"), percentile(0.5)},
                       {QStringLiteral("p99Ms"), percentile(0.99)},
                       {QStringLiteral("maxMs"), m_maxMs}};
}
