#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

// Sample statistics and rates the benchmarks print.

// The sample at fraction p (0..1) of the sorted samples; 0 for no samples.
double Percentile(std::vector<double> samples, double p);

// Runs call() calls times; the duration of each call in microseconds.
std::vector<double> Latencies(int calls, const std::function<void()>& call);

double MiBPerSecond(qint64 bytes, qint64 nsecs);

// bytes bytes in which no 8-byte word repeats, so that a piece out of place or lost shows.
QByteArray PatternContent(qint64 bytes);

// Writes a file of bytes bytes of PatternContent.
bool WritePatternFile(const QString& path, qint64 bytes);

// What a process holds right now, from /proc: resident memory, threads, open files.
struct CProcessFigures {
    double rssMiB = 0;
    int threads = 0;
    int openFiles = 0;
};
CProcessFigures ProcessFigures(qint64 pid);

// Prints "machine load <when>: " and the load averages of /proc/loadavg.
void PrintMachineLoad(const char* when);
