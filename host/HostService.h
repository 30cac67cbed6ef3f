#pragma once

#include <QString>

// What a service started by the host (the virtual NC, drives) learns about the
// installation it serves.
struct CHostContext
{
    QString installDir;
    QString ncDir;
    bool headless = false;
};

// A service the host starts before it loads the plug-in and stops after it has
// unloaded it, in reverse order. A service may add control commands
// (CControlCommandRegistry) in start and removes them in stop.
class CHostService
{
public:
    virtual ~CHostService() = default;

    virtual QString name() const = 0;
    // False with errInfo stops the host's start.
    virtual bool start(const CHostContext& context, QString& errInfo) = 0;
    virtual void stop() = 0;
};
