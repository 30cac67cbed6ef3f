/*
 * Builds the named NC operations from address patterns and the pure read and write functions of
 * the data source. An operation picks its pattern, the helpers put the index or range into it, and
 * the finished address goes to a typed access function whose code comes back. TVX arrays shift the
 * index by one, while frames, R parameters, tools and axes use it as given. Tool search and axis
 * lists combine several reads and replace the codes of failed reads by their own. Two members
 * carry state between calls: the last range address and the axis list for position reads.
 */
#include "SiemensAPI.h"

#include "Common.h"
#include "api/NcStatus.h"

namespace {

// With asIs false, index 0 addresses element 1; with asIs true, index 5 stays 5.
QString indexedPath(const QString& pattern, bool asIs, int index)
{
    return pattern.arg(asIs ? index : index + 1);
}

// Only the start is shifted, never the count: first 0 and count 5 without asIs put 1 and 5 into
// the pattern.
QString formatRangePath(const QString& pattern, bool asIs, int first, int count)
{
    return pattern.arg(asIs ? first : first + 1).arg(count);
}

} // namespace

// Holds a single entry, so two ranges read in turn are formatted anew each time. Every input of
// the address has to take part in the comparison, otherwise a call would get the address of
// another range. An empty path marks the entry as not yet filled.
QString CSiemensAPI::rangePath(const QString& pattern, bool asIs, int first, int count)
{
    SRangePath& last = m_lastRangePath;
    if (last.path.isEmpty() || last.asIs != asIs || last.first != first || last.count != count
        || last.pattern != pattern)
        last = SRangePath{pattern, asIs, first, count, formatRangePath(pattern, asIs, first, count)};
    return last.path;
}

CSiemensAPI::~CSiemensAPI() = default;

QString CSiemensAPI::tvxFileVarPath() const
{
    return m_tvxFile;
}

// Formats directly, because rangePath changes the remembered entry and so cannot be called from a
// const method.
QString CSiemensAPI::actProgPosPath(int first, int count) const
{
    return formatRangePath(m_actProgPos, true, first, count);
}

// This and the other scalar accessors use their member as the complete address, so the data source
// must have assigned it before the first call.
int CSiemensAPI::readTvxFile(int& v)
{
    return readInt(m_tvxFile, v);
}

int CSiemensAPI::writeTvxFile(int v)
{
    return writeInt(m_tvxFile, v);
}

int CSiemensAPI::readTvxControl(int& v)
{
    return readInt(m_tvxControl, v);
}

int CSiemensAPI::writeTvxControl(int v)
{
    return writeInt(m_tvxControl, v);
}

int CSiemensAPI::readTvxState(int& v)
{
    return readInt(m_tvxState, v);
}

int CSiemensAPI::writeTvxState(int v)
{
    return writeInt(m_tvxState, v);
}

int CSiemensAPI::readTvxResult(int& v)
{
    return readInt(m_tvxResult, v);
}

int CSiemensAPI::writeTvxResult(int v)
{
    return writeInt(m_tvxResult, v);
}

int CSiemensAPI::readTvxError(int& v)
{
    return readInt(m_tvxError, v);
}

int CSiemensAPI::writeTvxError(int v)
{
    return writeInt(m_tvxError, v);
}

int CSiemensAPI::readTvxOp(int& v)
{
    return readInt(m_tvxOp, v);
}

int CSiemensAPI::writeTvxOp(int v)
{
    return writeInt(m_tvxOp, v);
}

int CSiemensAPI::readTvxProgram(QString& v)
{
    return readString(m_tvxProgram, v);
}

int CSiemensAPI::writeTvxProgram(const QString& v)
{
    return writeString(m_tvxProgram, v);
}

int CSiemensAPI::getNumMachAxes(int& n)
{
    return readInt(m_numMachAxes, n);
}

int CSiemensAPI::getNumGeoAxes(int& n)
{
    return readInt(m_numGeoAxes, n);
}

int CSiemensAPI::getNumAuxAxes(int& n)
{
    return readInt(m_numAuxAxes, n);
}

int CSiemensAPI::getNumGlobMachAxes(int& n)
{
    return readInt(m_numGlobMachAxes, n);
}

// Fixes asIs to true; the overload with four arguments does the work.
int CSiemensAPI::readIndexedDouble(const QString& pattern, int index, double& v)
{
    return readIndexedDouble(pattern, true, index, v);
}

// A null result stands for an unknown component, which the callers turn into success without any
// NC access.
const QString* CSiemensAPI::workOffsetPattern(int component) const
{
    switch (component) {
    case 0:
        return &m_frameCoarseShift;
    case 1:
        return &m_frameFineShift;
    case 2:
        return &m_frameRotation;
    default:
        return nullptr;
    }
}

// For an unknown component v keeps its old value although the result is Ok.
int CSiemensAPI::readWorkOffset(int component, int axisIndex, double& v)
{
    const QString* pattern = workOffsetPattern(component);
    return pattern ? readIndexedDouble(*pattern, axisIndex, v) : NcStatus::Ok;
}

// Activation runs only after a successful write. An error code can therefore also mean that the
// value was written but the activation failed.
int CSiemensAPI::writeIndexedDoubleAndActivate(const QString& pattern, int index, double v)
{
    const int rc = writeIndexedDouble(pattern, true, index, v);
    return rc == NcStatus::Ok ? activateUserFrames() : rc;
}

// Each call activates on its own, so setting three axes runs three activations.
int CSiemensAPI::writeWorkOffset(int component, int axisIndex, double v)
{
    const QString* pattern = workOffsetPattern(component);
    return pattern ? writeIndexedDoubleAndActivate(*pattern, axisIndex, v) : NcStatus::Ok;
}

int CSiemensAPI::readTvxVint(int index, int& v)
{
    return readIndexedInt(m_tvxVint, false, index, v);
}

int CSiemensAPI::writeTvxVint(int index, int v)
{
    return writeIndexedInt(m_tvxVint, false, index, v);
}

// The index 4 with second 10 addresses [5, 10].
int CSiemensAPI::readTvxVarRange(int index, int second, QList<double>& v)
{
    return readDoubleRange(m_tvxVarRange, false, index, second, v);
}

int CSiemensAPI::readTvxVar(int index, double& v)
{
    return readIndexedDouble(m_tvxVar, false, index, v);
}

int CSiemensAPI::writeTvxVarRange(int index, int second, const QList<double>& v)
{
    return writeDoubleList(rangePath(m_tvxVarRange, false, index, second), v);
}

int CSiemensAPI::writeTvxVar(int index, double v)
{
    return writeIndexedDouble(m_tvxVar, false, index, v);
}

int CSiemensAPI::readTvxDataRange(int index, int second, QList<double>& v)
{
    return readDoubleRange(m_tvxDataRange, false, index, second, v);
}

int CSiemensAPI::readTvxData(int index, double& v)
{
    return readIndexedDouble(m_tvxData, false, index, v);
}

int CSiemensAPI::writeTvxDataRange(int index, int second, const QList<double>& v)
{
    return writeDoubleList(rangePath(m_tvxDataRange, false, index, second), v);
}

int CSiemensAPI::writeTvxData(int index, double v)
{
    return writeIndexedDouble(m_tvxData, false, index, v);
}

int CSiemensAPI::writeTvxCmds(int index, int second, const QList<double>& v)
{
    return writeDoubleList(rangePath(m_tvxCmds, false, index, second), v);
}

int CSiemensAPI::writeTvxCmdax(int index, int second, const QList<double>& v)
{
    return writeDoubleList(rangePath(m_tvxCmdax, false, index, second), v);
}

int CSiemensAPI::getNumRParams(int& n)
{
    return readInt(m_numRParams, n);
}

int CSiemensAPI::readRParams(int first, int count, QList<double>& values)
{
    return readDoubleRange(m_rParamRange, true, first, count, values);
}

int CSiemensAPI::readRParam(int index, double& v)
{
    return readIndexedDouble(m_rParam, true, index, v);
}

int CSiemensAPI::writeRParams(int first, int count, const QList<double>& values)
{
    return writeDoubleList(rangePath(m_rParamRange, true, first, count), values);
}

int CSiemensAPI::writeRParam(int index, double v)
{
    return writeIndexedDouble(m_rParam, true, index, v);
}

// toolNo is the T number, as findToolNumber delivers it, and not the position in the tool
// catalogue.
int CSiemensAPI::readToolEdgeParam12(int toolNo, double& v)
{
    return readIndexedDouble(m_edgeParam12, true, toolNo, v);
}

int CSiemensAPI::writeToolEdgeParam12(int toolNo, double v)
{
    return writeIndexedDouble(m_edgeParam12, true, toolNo, v);
}

int CSiemensAPI::readToolEdgeParam15(int toolNo, double& v)
{
    return readIndexedDouble(m_edgeParam15, true, toolNo, v);
}

int CSiemensAPI::writeToolEdgeParam15(int toolNo, double v)
{
    return writeIndexedDouble(m_edgeParam15, true, toolNo, v);
}

// Walks the catalogue positions from 1 to count and compares names; the first match decides, even
// if the name occurs again. The T number is then read at the same position: a match at position 3
// whose number is 12 gives toolNo 12. A count of zero ends in ToolNotFound, and so does a wanted
// entry whose name could not be read.
int CSiemensAPI::findToolNumber(const QString& toolName, int& toolNo)
{
    int count = 0;
    if (readInt(m_toolCount, count) != NcStatus::Ok)
        return NcStatus::ToolCountUnreadable;
    for (int i = 1; i <= count; ++i) {
        QString ident;
        // An entry that cannot be read is no reason to give up on the others.
        if (readString(indexedPath(m_toolIdent, true, i), ident) != NcStatus::Ok || ident != toolName)
            continue;
        return readIndexedInt(m_toolNo, true, i, toolNo) == NcStatus::Ok
                   ? NcStatus::Ok
                   : NcStatus::ToolNumberUnreadable;
    }
    return NcStatus::ToolNotFound;
}

// Appends only after all three reads have succeeded, so a failure leaves axes as it was.
int CSiemensAPI::getAxisList(QList<AxisInfoType>& axes, bool includeAll)
{
    int count = 0;
    if (getNumMachAxes(count) != NcStatus::Ok || count < 1)
        return NcStatus::AxisCountUnreadable;
    QStringList names;
    // Names and types are read with the same start and count, so equal list positions belong to
    // the same axis. The size checks also keep the at() calls below within bounds.
    if (readStringRange(m_axisNames, true, 2, count, names) != NcStatus::Ok
        || names.size() != count)
        return NcStatus::AxisNamesUnreadable;
    QList<int> types;
    if (readIntRange(m_axisTypes, true, 2, count, types) != NcStatus::Ok
        || types.size() != count)
        return NcStatus::AxisTypesUnreadable;
    for (int i = 0; i < count; ++i) {
        // Types outside 0 to 2 are stored as -1, so a reported 7 becomes -1.
        const int type = types.at(i) >= 0 && types.at(i) <= 2 ? types.at(i) : -1;
        // The stored index is the position in the full list. If the second of three axes is
        // filtered out, the remaining ones keep 0 and 2.
        if (includeAll || IsLinearOrRotaryAxis(type))
            axes.append(AxisInfoType{i, type, names.at(i), 0.0});
    }
    return NcStatus::Ok;
}

int CSiemensAPI::getAxisPositions(QList<AxisInfoType>& axes, bool includeAll)
{
    if (m_positionAxes.isEmpty()) {
        // Kept only when read whole: a failed read is tried again at the next call.
        QList<AxisInfoType> read;
        // Reads all axes whatever the caller asked for, since the kept list serves filtered and
        // unfiltered calls alike.
        const int rc = getAxisList(read, true);
        if (rc != NcStatus::Ok)
            return rc;
        m_positionAxes = read;
    }
    const int size = m_positionAxes.size();
    // getAxisList above never succeeds without an axis, but it is virtual and an override might.
    if (size < 1)
        return NcStatus::AxisCacheEmpty;
    QList<double> positions;
    // The range spans all kept axes, filtered or not, so that positions line up with
    // m_positionAxes by index.
    if (readDoubleRange(m_actProgPos, true, 2, size, positions) != NcStatus::Ok
        || positions.size() != size)
        return NcStatus::AxisPositionsUnreadable;
    for (int i = 0; i < size; ++i) {
        // Works on a copy, so the kept list never carries a position.
        AxisInfoType axis = m_positionAxes.at(i);
        if (!includeAll && !IsLinearOrRotaryAxis(axis.type))
            continue;
        // Uses the index of the full list; counting only the appended axes would give those after
        // a skipped one a wrong position.
        axis.position = positions.at(i);
        axes.append(axis);
    }
    return NcStatus::Ok;
}

int CSiemensAPI::readAcProg(int& v)
{
    return readInt(m_acProg, v);
}

int CSiemensAPI::readStopCond(int& v)
{
    return readInt(m_stopCond, v);
}

int CSiemensAPI::readIndexedInt(const QString& pattern, bool asIs, int index, int& v)
{
    return readInt(indexedPath(pattern, asIs, index), v);
}

int CSiemensAPI::writeIndexedInt(const QString& pattern, bool asIs, int index, int v)
{
    return writeInt(indexedPath(pattern, asIs, index), v);
}

int CSiemensAPI::readIndexedDouble(const QString& pattern, bool asIs, int index, double& v)
{
    return readDouble(indexedPath(pattern, asIs, index), v);
}

int CSiemensAPI::writeIndexedDouble(const QString& pattern, bool asIs, int index, double v)
{
    return writeDouble(indexedPath(pattern, asIs, index), v);
}

// The number of elements received is not compared with count here; callers that index into the
// list check its size themselves, as getAxisList does.
int CSiemensAPI::readIntRange(const QString& pattern, bool asIs, int first, int count,
                              QList<int>& v)
{
    return readIntList(rangePath(pattern, asIs, first, count), v);
}

int CSiemensAPI::readDoubleRange(const QString& pattern, bool asIs, int first, int count,
                                 QList<double>& v)
{
    return readDoubleList(rangePath(pattern, asIs, first, count), v);
}

int CSiemensAPI::readStringRange(const QString& pattern, bool asIs, int first, int count,
                                 QStringList& v)
{
    return readStringList(rangePath(pattern, asIs, first, count), v);
}
