#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

class CHostFixture;

// What an attack may use of the host under attack, and when it must end.
struct CAttackTarget {
    CHostFixture* host = nullptr;
    quint16 port = 0;
    QString token;
    std::chrono::steady_clock::time_point until;
    const std::atomic<bool>* stop = nullptr;

    bool over() const { return stop->load() || std::chrono::steady_clock::now() >= until; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
};

// What an attack did: its size, and what it made the host store or log wrongly.
struct CAttackOutcome {
    QString size;
    QStringList wrong;
};

// One attack of the benchmark, bounded in count and in time by its target.
struct CAttack {
    const char* item;
    const char* name;
    std::function<CAttackOutcome(const CAttackTarget&)> run;
};

// Every attack, in the order they run.
std::vector<CAttack> AllAttacks();
