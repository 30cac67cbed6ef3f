/*
 * Reads the channel's axes once and then turns hotlink deliveries of programmed positions into
 * notifications for the server's clients. start runs initAxes before initAxesPosHandle, because
 * the watched range is sized by the axis count found in the first step. A delivery enters at
 * slotHotlinkResult, which drops foreign, failed or wrongly sized results, and goes on to
 * takePositions, which updates m_axes in place. m_axes is the state both steps share.
 */
#include "SiemensAxisPosMonitor.h"

#include "Common.h"
#include "Log.h"
#include "NetServerBinding.h"
#include "api/FormatErrorCode.h"
#include "api/NcStatus.h"
#include "api/SiemensAPI.h"
#include "api/SiemensHotlink.h"
#include "cfg/AppCfg.h"

namespace {

// The axis list and its positions are read from element 2 on; the watched range starts at the
// same element, so element i of a delivered list is the axis with index i. (Element 1 of the
// axis arrays is a reserved entry, not an axis.)
constexpr int FirstAxisElement = 2;

} // namespace

CSiemensAxisPosMonitor::CSiemensAxisPosMonitor(CSiemensAPI* api, bool includeAllAxes)
    : m_pApi(api)
    , m_includeAllAxes(includeAllAxes)
{
}

CSiemensAxisPosMonitor::~CSiemensAxisPosMonitor()
{
    m_pAxesPosHotlink.reset();
    m_axes.clear();
}

int CSiemensAxisPosMonitor::start()
{
    initAxes();
    initAxesPosHandle();
    return 0;
}

int CSiemensAxisPosMonitor::initAxes()
{
    QList<AxisInfoType> all;
    if (m_pApi)
        m_pApi->getAxisPositions(all, true);
    // Counts the unfiltered list, because the hotlink covers the whole range. With five axes of
    // which one is filtered out, m_axes holds four entries while deliveries still carry five.
    m_axisCount = all.size();
    for (const AxisInfoType& axis : qAsConst(all)) {
        if (m_includeAllAxes || IsLinearOrRotaryAxis(axis.type))
            m_axes.append(axis);
    }
    CAppCfg::instance().SetAxisList(all);
    if (!m_axes.isEmpty() && IsServerRunning())
        NotifyAxisPos(m_axes);
    return 0;
}

int CSiemensAxisPosMonitor::initAxesPosHandle()
{
    // An empty axis list ends here, so no hotlink is created on a range of length zero.
    if (m_axisCount <= 0 || !m_pApi) {
        LogError(QStringLiteral("Axis not found"));
        return NcStatus::NoNcAccess;
    }
    return CSiemensHotlink::setUp(
        m_pAxesPosHotlink,
        {CSiemensHotlink::standardSpec(m_pApi->actProgPosPath(FirstAxisElement, m_axisCount))},
        QStringLiteral("Cannot create axespos handle"),
        QStringLiteral("Cannot connect signal slot for axespos handle"), this,
        &CSiemensAxisPosMonitor::slotHotlinkResult);
}

void CSiemensAxisPosMonitor::slotHotlinkResult(unsigned int handleID,
                                               const QVector<HotlinkResultType>& results)
{
    if (!m_pAxesPosHotlink || handleID != m_pAxesPosHotlink->handleID() || results.isEmpty())
        return;
    const HotlinkResultType& result = results.first();
    if (result.errorCode != 0) {
        LogError(QStringLiteral("Get axespos failed. HandleID=%1, VarName=%2, ErrCode=0x%3")
                     .arg(handleID)
                     .arg(GetFileName(result.name), formatErrorCode(result.errorCode, QString())));
        return;
    }
    if (!result.hasValue || result.value.type() != QVariant::List)
        return;
    const QVariantList positions = result.value.toList();
    // A list of another length cannot be matched to the axis indexes, so it is dropped whole.
    if (positions.size() != m_axisCount)
        return;
    // takePositions stands first in the condition, so the stored positions stay current even while
    // the server is not running.
    if (takePositions(positions) && IsServerRunning())
        NotifyAxisPos(m_axes);
}

bool CSiemensAxisPosMonitor::takePositions(const QVariantList& positions)
{
    bool changed = false;
    for (AxisInfoType& axis : m_axes) {
        if (axis.index < 0 || axis.index >= positions.size())
            continue;
        // The index selects the element, not the place in m_axes, since the filter may have left
        // gaps between the monitored axes.
        const QVariant& element = positions.at(axis.index);
        if (element.type() != QVariant::Double)
            continue;
        const double position = element.toDouble();
        if (!IsEqual(position, axis.position)) {
            axis.position = position;
            changed = true;
        }
    }
    return changed;
}
