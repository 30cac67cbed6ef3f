/*
 * Helpers that time calls, summarise samples, make test data and read Linux process figures from
 * /proc. They share no state, so the order of calls is free. Latencies yields microseconds in call
 * order, which Percentile can take unsorted. A /proc file that cannot be opened is no error: its
 * figures stay zero, or nothing is printed.
 */
#include "BenchFigures.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstring>

double Percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // The index is cut down, not rounded or interpolated: 10 samples at p 0.99 give 8.91, so index
    // 8, the second largest. A p above 1 could index past the end.
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

std::vector<double> Latencies(int calls, const std::function<void()>& call)
{
    std::vector<double> samples;
    // Reserved up front so that no reallocation falls between two timed calls.
    samples.reserve(static_cast<std::size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        call();
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    }
    return samples;
}

double MiBPerSecond(qint64 bytes, qint64 nsecs)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0) / (static_cast<double>(nsecs) / 1e9);
}

QByteArray PatternContent(qint64 bytes)
{
    QByteArray content(static_cast<int>(bytes), Qt::Uninitialized);
    for (qint64 offset = 0; offset < bytes; offset += 8) {
        // splitmix64 of the word's index: no two words alike, none all zero in practice.
        quint64 word = static_cast<quint64>(offset / 8) + 0x9e3779b97f4a7c15ULL;
        word = (word ^ (word >> 30)) * 0xbf58476d1ce4e5b9ULL;
        word = (word ^ (word >> 27)) * 0x94d049bb133111ebULL;
        word ^= word >> 31;
        // The last word may be cut: for 10 bytes the second copy takes only 2.
        std::memcpy(content.data() + offset, &word, static_cast<std::size_t>(std::min<qint64>(8, bytes - offset)));
    }
    return content;
}

bool WritePatternFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    const QByteArray content = PatternContent(bytes);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

CProcessFigures ProcessFigures(qint64 pid)
{
    CProcessFigures figures;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QFile status(proc + QStringLiteral("status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // simplified() turns the tab and padding after the label into single spaces, so the
            // value is field 1; VmRSS is in kB.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 2 && fields[0] == "VmRSS:")
                figures.rssMiB = fields[1].toDouble() / 1024.0;
            else if (fields.size() >= 2 && fields[0] == "Threads:")
                figures.threads = fields[1].toInt();
        }
    }
    // Descriptors are links, and those of sockets and pipes point to no real path; QDir lists such
    // links only with System.
    figures.openFiles = static_cast<int>(QDir(proc + QStringLiteral("fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
    return figures;
}

void PrintMachineLoad(const char* when)
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("machine load %s: %s", when, loadavg.readAll().constData());
}
