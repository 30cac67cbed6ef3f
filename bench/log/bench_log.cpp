// What one log line costs the thread that logs it, alone and with eight threads logging at
// once while the writer drains the queue, and how many lines per second the writer moves
// from the queue into the file.
//
// With several threads the benchmark's own "Time" column is wall time per call of all threads
// together (the inverse of the total rate); per_call_on_thread is the wall time one call takes
// on its thread, the figure that matters to a caller.
#include "Log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const int kWriteIntervalMs = 1000;  // the plug-in's interval
const int kThroughputLines = 1000000;

QTemporaryDir* s_dir = nullptr;

QString logFile()
{
    return s_dir->filePath(QStringLiteral("logs/Gleanix.log"));
}

// A line of typical length: a remote request's outcome.
const QString& sampleText()
{
    static const QString text = QStringLiteral(
        "Read R variable succeeded. Peer=ipv4:127.0.0.1:50512, Index=10, Count=4");
    return text;
}

void BM_LogInfo(benchmark::State& state)
{
    if (state.thread_index() == 0)
        StartLog(logFile(), kWriteIntervalMs);
    for (auto _ : state)
        LogInfo(sampleText());
    state.counters["per_call_on_thread"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kAvgThreadsRate | benchmark::Counter::kInvert);
    if (state.thread_index() == 0) {
        StopLog();
        QFile::remove(logFile());
    }
}
BENCHMARK(BM_LogInfo)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->MinTime(0.2)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The writer's pass over a full queue: from the queued lines to the closed file.
void BM_WriterLinesPerSecond(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < kThroughputLines; ++i)
            LogInfo(sampleText());
        QElapsedTimer timer;
        timer.start();
        StartLog(logFile(), kWriteIntervalMs);
        StopLog();  // writes everything queued, then ends the writer
        const double elapsed = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        QFile::remove(logFile());
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(double(kThroughputLines) * double(state.iterations()) / seconds);
}
BENCHMARK(BM_WriterLinesPerSecond)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    s_dir = &dir;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
