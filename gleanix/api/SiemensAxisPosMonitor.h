// Keeps the metrology clients informed of the programmed positions of the channel's axes: the
// axis list is read and sent once at start, then one hotlink watches the positions of all axes
// and every delivery that changes a monitored position sends the whole monitored list again.
// The set of axes is fixed at start. GUI thread only.
#pragma once

#include "api/AxisInfoType.h"
#include "api/HotlinkResultType.h"

#include <QList>
#include <QObject>
#include <QVector>

#include <memory>

class CSiemensAPI;
class CSiemensHotlink;

class CSiemensAxisPosMonitor final : public QObject {
    Q_OBJECT

public:
    // api is not owned. includeAllAxes also monitors spindles and axes of other types.
    CSiemensAxisPosMonitor(CSiemensAPI* api, bool includeAllAxes);
    ~CSiemensAxisPosMonitor() override;

    // Always 0; failures are logged and leave the monitor idle.
    int start();

private slots:
    void slotHotlinkResult(unsigned int handleID, const QVector<HotlinkResultType>& results);

private:
    int initAxes();
    int initAxesPosHandle();
    // Takes the positions of a delivered list; true when a monitored position changed.
    bool takePositions(const QVariantList& positions);

    CSiemensAPI* m_pApi = nullptr;
    std::unique_ptr<CSiemensHotlink> m_pAxesPosHotlink;
    bool m_includeAllAxes = false;
    int m_axisCount = 0;  // axes of the channel found at start, all types
    QList<AxisInfoType> m_axes;  // the monitored axes with their last known positions
};
