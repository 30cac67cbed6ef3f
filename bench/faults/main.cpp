// Reads per second of one R parameter: on the virtual NC directly (the floor), through
// the data service with no fault set, and through it with a fault set on another
// variable (every read then looks the faults up). Each is printed as a ratio to the
// floor measured in the same run; the best of several rounds counts, so that a busy
// machine disturbs the figures less.
//
// bench_faults [model file] [seconds per round]

#include "ToolHelp.h"
#include "BenchNc.h"

#include <NcFaultRegistry.h>
#include <SlQCap.h>
#include <VirtualNc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

constexpr int Rounds = 5;
const QString Address = QStringLiteral("/Channel/Parameter/r[u1,3]");

// Reads per second of read() for about the given time; 0 when a read failed.
double rate(double seconds, const std::function<bool()>& read)
{
    qint64 reads = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.nsecsElapsed() < qint64(seconds * 1e9)) {
        for (int i = 0; i < 1000; ++i, ++reads) {
            if (!read())
                return 0;
        }
    }
    return reads / (timer.nsecsElapsed() / 1e9);
}

const char* const kUsage =
    "usage: bench_faults [MODEL FILE] [SECONDS PER ROUND]\n"
    "\n"
    "Reads per second of one R parameter on the virtual NC directly, through the data\n"
    "service, and through it with a fault set on another variable, as ratios.\n";

} // namespace

int main(int argc, char* argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(kUsage);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    CBenchNc bench(app.arguments(), 0.5);
    if (!bench.start())
        return 1;
    const double seconds = bench.seconds();
    const CVirtualNc* nc = CVirtualNc::instance();
    SlQCap client("bench");
    const auto direct = [&] {
        QVariant value;
        return nc->read(Address, value) == 0;
    };
    const auto service = [&] {
        QVariant value;
        return client.read(Address, value) == SL_CAP_OK;
    };

    // The cases take turns in every round, so that a change of the machine's load
    // reaches all of them alike.
    double floor = 0;
    double unarmed = 0;
    double armed = 0;
    for (int round = 0; round < Rounds; ++round) {
        floor = std::max(floor, rate(seconds, direct));
        unarmed = std::max(unarmed, rate(seconds, service));
        QString errInfo;
    CNcFaultRegistry::instance().add({QStringLiteral("data"), QStringLiteral("read"), QStringLiteral("0x30000f"),
                                          QStringLiteral("--match"), QStringLiteral("numRParams")},
                                         errInfo);
        armed = std::max(armed, rate(seconds, service));
        CNcFaultRegistry::instance().clear();
    }

    out << "One R parameter read, best of " << Rounds << " rounds of " << seconds << " s\n";
    out << QStringLiteral("%1 %2 reads/s\n").arg(QStringLiteral("virtual NC read (floor)"), -44).arg(floor, 12, 'f', 0);
    out << QStringLiteral("%1 %2 reads/s  %3 x floor\n")
               .arg(QStringLiteral("SlQCap::read, no fault set"), -44)
               .arg(unarmed, 12, 'f', 0)
               .arg(floor > 0 ? unarmed / floor : 0, 0, 'f', 3);
    out << QStringLiteral("%1 %2 reads/s  %3 x floor\n")
               .arg(QStringLiteral("SlQCap::read, a fault set on another address"), -44)
               .arg(armed, 12, 'f', 0)
               .arg(floor > 0 ? armed / floor : 0, 0, 'f', 3);
    out.flush();
    return floor > 0 && unarmed > 0 && armed > 0 ? 0 : 1;
}
