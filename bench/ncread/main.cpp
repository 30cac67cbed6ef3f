// Reads per second through CSiemensAPIOperate on the virtual NC: single R parameters and lists
// of 100 R parameters, each beside the same reads made on the data service directly, so that
// the cost of the access layer itself shows as a ratio.
//
// bench_ncread [model file] [seconds per case]

#include "ToolHelp.h"
#include "BenchNc.h"
#include "api/SiemensAPIOperate.h"

#include <SlQCap.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>

namespace {

// Serves both as the length of the list read and as the range the single reads cycle through, so
// both kinds of case touch the same parameters, indexes 0 to 99.
constexpr int kListSize = 100;

struct Result {
    qint64 reads = 0;
    double seconds = 0;
    bool failed = false;
    // Gives 0 instead of dividing by zero when no time was measured.
    double perSecond() const { return seconds > 0 ? reads / seconds : 0; }
};

// Repeats read() in rounds of 1000 until the time is up or a read fails.
Result measure(double seconds, const std::function<bool()>& read)
{
    Result result;
    QElapsedTimer timer;
    timer.start();
    // The clock is read once per round, not per read, so it adds little to short reads. A run can
    // overshoot the requested time by up to one round, and zero seconds gives no reads at all.
    while (timer.nsecsElapsed() < qint64(seconds * 1e9)) {
        for (int i = 0; i < 1000; ++i) {
            if (!read()) {
                // The failing read is not counted, and the flag also ends the outer loop.
                result.failed = true;
                break;
            }
            ++result.reads;
        }
        if (result.failed)
            break;
    }
    // Takes the time that really passed, overshoot included, so the rate stays right.
    result.seconds = timer.nsecsElapsed() / 1e9;
    return result;
}

void print(QTextStream& out, const char* name, const Result& result, int valuesPerRead)
{
    out << QStringLiteral("%1  %2 reads/s  %3 values/s  (%4 reads in %5 s)%6\n")
               .arg(QLatin1String(name), -44)
               .arg(result.perSecond(), 12, 'f', 0)
               .arg(result.perSecond() * valuesPerRead, 12, 'f', 0)
               .arg(result.reads)
               .arg(result.seconds, 0, 'f', 2)
               .arg(result.failed ? QStringLiteral("  READ FAILED") : QString());
}

const char* const kUsage =
    "usage: bench_ncread [MODEL FILE] [SECONDS PER CASE]\n"
    "\n"
    "Reads per second through the NC access layer on the virtual NC, beside the same\n"
    "reads on the data service directly, as a ratio.\n";

} // namespace

int main(int argc, char* argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(kUsage);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    CBenchNc bench(app.arguments(), 2.0);
    if (!bench.start())
        return 1;
    const double seconds = bench.seconds();

    int index = 0;
    CSiemensAPIOperate api;
    const Result single = measure(seconds, [&] {
        double value = 0;
        return api.readRParam(index++ % kListSize, value) == 0;
    });
    const Result list = measure(seconds, [&] {
        QList<double> values;
        return api.readRParams(0, kListSize, values) == 0 && values.size() == kListSize;
    });

    SlQCap client("bench");
    const Result serviceSingle = measure(seconds, [&] {
        QVariant value;
        return client.read(QStringLiteral("/Channel/Parameter/r[u1,%1]").arg(index++ % kListSize), value) == 0;
    });
    const Result serviceList = measure(seconds, [&] {
        QVariant value;
        return client.read(QStringLiteral("/Channel/Parameter/r[u1,0,#%1]").arg(kListSize), value) == 0;
    });

    out << "NC reads on the virtual NC, " << seconds << " s per case\n";
    print(out, "readRParam (CSiemensAPIOperate)", single, 1);
    print(out, "SlQCap::read of one R parameter", serviceSingle, 1);
    print(out, "readRParams, 100 elements (CSiemensAPIOperate)", list, kListSize);
    print(out, "SlQCap::read of 100 R parameters", serviceList, kListSize);
    if (serviceSingle.perSecond() > 0 && serviceList.perSecond() > 0)
        out << QStringLiteral("access layer / data service: single %1, list %2\n")
                   .arg(single.perSecond() / serviceSingle.perSecond(), 0, 'f', 2)
                   .arg(list.perSecond() / serviceList.perSecond(), 0, 'f', 2);
    out.flush();
    return single.failed || list.failed || serviceSingle.failed || serviceList.failed ? 1 : 0;
}
