// What one log line costs the thread that logs it, alone and with eight threads logging at
// once while the writer drains the queue, and how many lines per second the writer moves
// from the queue into the file.
//
// With several threads the benchmark's own "Time" column is wall time per call of all threads
// together (the inverse of the total rate); per_call_on_thread is the wall time one call takes
// on its thread, the figure that matters to a caller.
//
// The floor is spdlog's asynchronous logger (its default queue of 8192 lines, one writer
// thread, a plain file sink) logging the same text with a header of the same fields. It is
// the non-blocking kind: like ours, a caller never waits for the writer (spdlog drops the
// oldest lines when its queue is full, ours the newest beyond what one write interval may
// queue); its repetitions run interleaved with ours, so that both see the same load of the
// machine, and the ratios to it close the output. Each repetition logs the same number of lines, fewer than our
// queue holds, so that every call measured is one whose line is written: a repetition in which
// a line was dropped fails.
#include "Log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#ifdef GLEANIX_BENCH_SPDLOG
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

#include <cstdio>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace {

const int kWriteIntervalMs = 1000;  // the plug-in's interval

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

void SetPerCallOnThread(benchmark::State& state)
{
    state.counters["per_call_on_thread"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kAvgThreadsRate | benchmark::Counter::kInvert);
}

// Lines one repetition logs, by all its threads together: well below what the queue holds
// within one write interval (8 Mi characters, some 70,000 lines of the sample's length).
const int kLinesPerRepetition = 48000;

// One thread alone and eight at once, each repeated.
void PerCallRuns(benchmark::internal::Benchmark* benchmark)
{
    benchmark->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
}

void OneThread(benchmark::internal::Benchmark* benchmark)
{
    PerCallRuns(benchmark->Threads(1)->Iterations(kLinesPerRepetition));
}

void EightThreads(benchmark::internal::Benchmark* benchmark)
{
    PerCallRuns(benchmark->Threads(8)->Iterations(kLinesPerRepetition / 8));
}

// True when the log file tells of lines the full queue turned away.
bool LogDroppedLines()
{
    QFile file(logFile());
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("Log lines dropped");
}

void BM_LogInfo(benchmark::State& state)
{
    if (state.thread_index() == 0)
        StartLog(logFile(), kWriteIntervalMs);
    for (auto _ : state)
        LogInfo(sampleText());
    SetPerCallOnThread(state);
    if (state.thread_index() == 0) {
        StopLog();
        if (LogDroppedLines())
            state.SkipWithError("the log dropped lines: the repetition measured the queue's refusal");
        QFile::remove(logFile());
    }
}
BENCHMARK(BM_LogInfo)->Apply(OneThread);
BENCHMARK(BM_LogInfo)->Apply(EightThreads);

#ifdef GLEANIX_BENCH_SPDLOG
std::shared_ptr<spdlog::logger> s_spdlog;

void BM_SpdlogAsync(benchmark::State& state)
{
    const std::string file = s_dir->filePath(QStringLiteral("logs/spdlog.log")).toStdString();
    if (state.thread_index() == 0) {
        s_spdlog = spdlog::create_async_nb<spdlog::sinks::basic_file_sink_mt>("bench", file, true);
        s_spdlog->set_pattern("%Y-%m-%d %H:%M:%S.%e | %l | %t | %v");
    }
    const std::string text = sampleText().toStdString();
    for (auto _ : state)
        s_spdlog->info(text);
    SetPerCallOnThread(state);
    if (state.thread_index() == 0) {
        s_spdlog.reset();
        spdlog::drop("bench"); // the writer thread empties the queue into the file
        QFile::remove(QString::fromStdString(file));
    }
}
BENCHMARK(BM_SpdlogAsync)->Apply(OneThread);
BENCHMARK(BM_SpdlogAsync)->Apply(EightThreads);
#endif

// Prints as the console does and keeps the median time per call on the calling thread of
// each benchmark, so that ours can be set against the floor's at the end.
class CRatioReporter final : public benchmark::ConsoleReporter {
public:
    // Colours only for a terminal, as the library's own console output does.
    CRatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto counter = run.counters.find("per_call_on_thread");
            if (run.aggregate_name == "median" && counter != run.counters.end())
                m_medians[run.run_name.function_name][run.threads] = counter->second.value;
        }
    }

    void printRatios(const std::string& ours, const std::string& floor) const
    {
        const auto mine = m_medians.find(ours);
        const auto theirs = m_medians.find(floor);
        if (mine == m_medians.end() || theirs == m_medians.end())
            return;
        std::printf("\nPer call on the calling thread, median of the repetitions, %s against %s:\n", ours.c_str(),
                    floor.c_str());
        for (const auto& [threads, seconds] : mine->second) {
            const auto other = theirs->second.find(threads);
            if (other != theirs->second.end())
                std::printf("  %2lld thread(s): %.3f us against %.3f us, ratio %.2f\n",
                            static_cast<long long>(threads), seconds * 1e6, other->second * 1e6,
                            seconds / other->second);
        }
    }

private:
    std::map<std::string, std::map<int64_t, double>> m_medians;
};

// The writer's pass over a queue of lines: from the queued lines to the closed file.
void BM_WriterLinesPerSecond(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLinesPerRepetition; ++i)
            LogInfo(sampleText());
        QElapsedTimer timer;
        timer.start();
        StartLog(logFile(), kWriteIntervalMs);
        StopLog();  // writes everything queued, then ends the writer
        const double elapsed = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        if (LogDroppedLines())
            state.SkipWithError("the log dropped lines: the pass moved fewer than were logged");
        QFile::remove(logFile());
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(double(kLinesPerRepetition) * double(state.iterations()) / seconds);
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
    // Repetitions of ours and of the floor in turns unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("BM_LogInfo", "BM_SpdlogAsync");
    benchmark::Shutdown();
    return 0;
}
