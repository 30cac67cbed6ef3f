// Watches the state element of TVX_FINDSPHERE that the find-sphere-center part program sets:
// when it reaches 2 the measured centre is read, the state is reset to 0 and state and result go
// to the find-sphere-center screen through the facade; every other state is passed on with an
// empty result, except the 0 that follows Gleanix's own reset. The state 2 is served by its
// level (CHandshakeTrigger): a part program that finishes its next run the moment it sees the 0
// is served although the hotlink never reports the change. GUI thread only.
#pragma once

#include "api/HandshakeTrigger.h"
#include "api/HotlinkResultType.h"

#include <QObject>
#include <QVector>

#include <memory>

class CSiemensAPI;
class CSiemensHotlink;
class CSiemensNC;

class CSiemensFindSphereCenterMonitor final : public QObject {
    Q_OBJECT

public:
    // Neither is owned; nc is the facade that owns this monitor and shows the screen.
    CSiemensFindSphereCenterMonitor(CSiemensAPI* api, CSiemensNC* nc);
    ~CSiemensFindSphereCenterMonitor() override;

    // Always 0; failures are logged.
    int start();

private slots:
    void slotHotlinkResult(unsigned int handleID, const QVector<HotlinkResultType>& results);

private:
    int initSphereHandle();
    bool isResultWaiting();
    CHandshakeTrigger::EOutcome processResult();
    void showState(int state, double x, double y, double z);

    CSiemensAPI* m_pApi = nullptr;
    CSiemensNC* m_pNc = nullptr;
    std::unique_ptr<CSiemensHotlink> m_pSphereHotlink;
    int m_lastState = 0;
    CHandshakeTrigger m_trigger;
};
