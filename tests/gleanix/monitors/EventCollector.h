// Everything a subscribed metrology client receives, collected on a thread of its own and
// offered as short texts that tests compare.
#pragma once

#include "OrloClient.h"

#include <QMutex>
#include <QStringList>

#include <memory>
#include <thread>
#include <vector>

class CEventCollector final {
public:
    // Subscribes to the live events of the client's server.
    explicit CEventCollector(COrloClient& client);
    ~CEventCollector();
    CEventCollector(const CEventCollector&) = delete;
    CEventCollector& operator=(const CEventCollector&) = delete;

    // The first event of a subscription has arrived: later pushes reach this collector.
    bool isSubscribed() const;
    // "status|alarmText|text2|text3|code", in arrival order.
    QStringList machineStatuses() const;
    // "state|isAutoMode|programName|message".
    QStringList programStatuses() const;
    // One entry per push: "X=1.5 Y=0 ...".
    QStringList axisPositions() const;
    // "name|content" of the journal files.
    QStringList journals() const;

private:
    void run();
    template <class Fn>
    QStringList texts(Fn toText) const;

    std::unique_ptr<COrloClient::CSubscription> m_subscription;
    mutable QMutex m_mutex;
    std::vector<orlo::v1::Event> m_events;  // guarded by m_mutex
    std::thread m_reader;
};
