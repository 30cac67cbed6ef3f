// The real server library, started through the plug-in's binding in a temporary application
// folder, with one client subscribed to its pushes: what the monitors notify is what this
// client receives.
#pragma once

#include "EventCollector.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class CMonitorServer final {
public:
    CMonitorServer() = default;
    ~CMonitorServer();
    CMonitorServer(const CMonitorServer&) = delete;
    CMonitorServer& operator=(const CMonitorServer&) = delete;

    // Starts the server and waits until the client's subscription is live.
    bool start(QString& errInfo);
    // Ends the subscription and stops the server library.
    void stop();

    // The lines of a log capture without the server library's own start, stop and client lines.
    static QStringList withoutServerLines(const QStringList& texts);

    // Valid between start and stop.
    CEventCollector& events() { return *m_events; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<COrloClient> m_client;
    std::unique_ptr<CEventCollector> m_events;
};
