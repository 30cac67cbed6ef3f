// Reads per second through the data service on the virtual NC.
//
//   bench_vnc [model file] [seconds per case]
//
// Each case reads for the given time (default 1 s) after a short warm-up and
// prints reads per second and the time of one read.

#include "ToolHelp.h"
#include <SlQCap.h>
#include <VirtualNc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

struct SCase {
    const char* name;
    QString address;
    int expectedElements; // 0: a single value
};

// Runs `read` until `seconds` have passed; returns reads per second, or -1
// when a read fails or returns the wrong shape.
double measure(const std::function<bool()>& read, double seconds)
{
    for (int i = 0; i < 1000; ++i) {
        if (!read())
            return -1;
    }
    QElapsedTimer timer;
    timer.start();
    qint64 reads = 0;
    const qint64 limit = static_cast<qint64>(seconds * 1e9);
    while (timer.nsecsElapsed() < limit) {
        for (int i = 0; i < 100; ++i) {
            if (!read())
                return -1;
        }
        reads += 100;
    }
    return reads * 1e9 / timer.nsecsElapsed();
}

const char* const kUsage =
    "usage: bench_vnc [MODEL FILE] [SECONDS PER CASE]\n"
    "\n"
    "Reads per second through the data service on the virtual NC (default 1 s per case).\n";

} // namespace

int main(int argc, char* argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(kUsage);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString model = arguments.size() > 1 ? arguments.at(1) : QStringLiteral(GLEANIX_DEFAULT_MACHINE_MODEL);
    const double seconds = arguments.size() > 2 ? arguments.at(2).toDouble() : 1.0;

    QTemporaryDir installation;
    QString errInfo;
    if (!installation.isValid() || !CVirtualNc::initInstance(installation.path(), model, errInfo)) {
        std::fprintf(stderr, "Cannot start the virtual NC: %s\n", qPrintable(errInfo));
        return 1;
    }
    SlQCap client("Gleanix");
    const SCase cases[] = {
        {"single R parameter", QStringLiteral("/Channel/Parameter/r[u1,5]"), 0},
        {"100 R parameters as one list", QStringLiteral("/Channel/Parameter/r[u1,0,#100]"), 100},
        {"program state", QStringLiteral("/Channel/State/acProg[u1,1]"), 0},
    };
    std::printf("%-32s %14s %12s\n", "case", "reads/s", "us/read");
    for (const SCase& c : cases) {
        QVariant value;
        const double rate = measure(
            [&] {
                if (client.read(c.address, value) != SL_CAP_OK)
                    return false;
                return c.expectedElements == 0 || value.toList().size() == c.expectedElements;
            },
            seconds);
        if (rate < 0) {
            std::fprintf(stderr, "Reading %s failed\n", qPrintable(c.address));
            return 1;
        }
        std::printf("%-32s %14.0f %12.3f\n", c.name, rate, 1e6 / rate);
    }
    CVirtualNc::resetInstance();
    return 0;
}
