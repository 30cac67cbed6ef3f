#include "OrloLoad.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

double CallRate(const COrloClient::COptions& options, int clients, int seconds, bool ping)
{
    std::atomic<bool> stop {false};
    std::atomic<long> calls {0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            COrloClient client(options);
            QString errInfo;
            QList<double> values;
            client.ping(errInfo);
            while (!stop) {
                if (ping ? client.ping(errInfo) : client.readR(0, 10, values, errInfo))
                    ++calls;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long start = calls.load();
    QElapsedTimer timer;
    timer.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long done = calls.load() - start;
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    stop = true;
    for (auto& thread : threads)
        thread.join();
    return static_cast<double>(done) / elapsed;
}
