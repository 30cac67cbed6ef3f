/*
 * Turns the interface's pure operations into calls on the Operate services: variable access
 * through m_client, file and program work through m_fileSvc, and frame activation through a PI
 * service. The constructor fills the address patterns that the inherited operations expand, maps
 * the namespace and starts the file service, which the destructor stops again. Typed accesses meet
 * in read() and write(), which reduce client errors to one status each. A read then sends its
 * QVariant through a strict converter, so a refused access and an unexpected type give different
 * codes. The dialog and sphere exchanges are built on these typed accesses with fixed array
 * elements.
 */
#include "SiemensAPIOperate.h"

#include "Common.h"
#include "api/MachineInfo.h"
#include "api/NcStatus.h"

#include <SlPiSvc.h>

#include <algorithm>
#include <iterator>

namespace {

// The dialog exchange shares two arrays. In TVX_DIALOG_VSTR elements 1 and 2 carry the request
// texts and 3 the answer text; in TVX_DIALOG_VINT element 1 is the flag, 2 and 3 are the request
// values and 4 is the answer.
const QString kDialogTexts = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VSTR[1,2]");
const QString kDialogValues = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT[1,3]");
const QString kDialogAnswerText = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VSTR[3]");
const QString kDialogAnswer = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT[4]");
const QString kDialogFlag = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT[1]");
// One array serves the whole sphere exchange: elements 1 to 3 are the parameters, 4 is the state
// and 5 to 7 are the result. kSphereAll spans all seven, so list index 4 is array element 5.
const QString kSphereParams = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FINDSPHERE[1,3]");
const QString kSphereState = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FINDSPHERE[4]");
const QString kSphereAll = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FINDSPHERE[1,7]");
constexpr int kDialogAnswered = 2;

// Accepts the integer-like variant types and refuses the rest, doubles and numeric strings
// included, leaving v untouched. Checking the type first matters because QVariant's own toInt()
// would quietly turn unsuitable content into 0.
bool toInt(const QVariant& value, int& v)
{
    switch (value.userType()) {
    case QMetaType::Int:
        v = value.toInt();
        return true;
    case QMetaType::UInt:
        // Values above the int range come out negative: 4294967295 becomes -1.
        v = static_cast<int>(value.toUInt());
        return true;
    case QMetaType::Bool:
        v = value.toBool() ? 1 : 0;
        return true;
    default:
        return false;
    }
}

// Takes a Double variant and nothing else; an Int variant holding 5 is refused, not widened to
// 5.0. On refusal v keeps its value.
bool toDouble(const QVariant& value, double& v)
{
    if (value.userType() != QMetaType::Double)
        return false;
    v = value.toDouble();
    return true;
}

bool toString(const QVariant& value, QString& v)
{
    if (value.userType() != QMetaType::QString)
        return false;
    v = value.toString();
    return true;
}

// Turns a converter's yes or no into a status code. It runs after a successful read, so
// UnexpectedType means that the NC answered, but with another type.
template <typename T, typename Convert>
int convertValue(const QVariant& value, T& v, Convert convert)
{
    return convert(value, v) ? NcStatus::Ok : NcStatus::UnexpectedType;
}

// A list value is taken element by element, anything else as a list of one.
template <typename T, typename Convert>
int appendElements(const QVariant& value, QList<T>& v, Convert convert)
{
    // An empty list appends nothing and still gives Ok, so callers that need a certain number of
    // elements must check the size themselves. An invalid variant becomes a list of one, which the
    // converters refuse.
    const QVariantList elements =
        value.userType() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
    v.reserve(v.size() + elements.size());
    for (const QVariant& element : elements) {
        // Each element is converted into a fresh local and appended only on success. With toInt,
        // the list {1, "a", 3} appends 1 and then returns UnexpectedType; the 3 is not reached.
        T converted{};
        if (!convert(element, converted))
            return NcStatus::UnexpectedType;
        v.append(converted);
    }
    return NcStatus::Ok;
}

// Wraps each value in its own QVariant, so the client receives a QVariantList whose elements keep
// their type, the same shape that appendElements() unpacks. An empty input gives an empty list
// variant, not an invalid one.
template <typename List>
QVariant toVariantList(const List& values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const auto& value : values)
        list.append(QVariant(value));
    return QVariant(list);
}

} // namespace

// The base class holds these strings but leaves them empty, so they must be set before an
// inherited operation runs. %1 takes the index and %2 the second number; "#%2" marks that number
// as a count. Reading 5 R parameters from 10 thus addresses "/Channel/Parameter/r[u1,10,#5]".
CSiemensAPIOperate::CSiemensAPIOperate()
{
    m_tvxFile = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE");
    m_tvxControl = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_CONTROL");
    m_tvxState = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_STATE");
    m_tvxError = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_ERROR");
    m_tvxResult = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_RESULT");
    m_tvxOp = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_OP");
    m_tvxProgram = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_PROGRAM");
    m_toolCount = QStringLiteral("/Tool/Catalogue/numTools[u1]");
    m_toolIdent = QStringLiteral("/Tool/Catalogue/toolIdent[u1,%1]");
    m_toolNo = QStringLiteral("/Tool/Catalogue/toolNo[u1,%1]");
    // The T number goes behind the "c", and the edge parameter is fixed in the pattern: tool 7
    // gives "edgeData[u1,c7,12]".
    m_edgeParam12 = QStringLiteral("/Tool/Compensation/edgeData[u1,c%1,12]");
    m_edgeParam15 = QStringLiteral("/Tool/Compensation/edgeData[u1,c%1,15]");
    m_tvxVar = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[%1]");
    m_tvxVarRange = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[%1,%2]");
    m_tvxVint = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VINT[%1]");
    m_tvxData = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DATA[%1]");
    m_tvxDataRange = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DATA[%1,%2]");
    m_tvxCmds = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_CMDS[c1,u1,%1,%2]");
    m_tvxCmdax = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_CMDAX[c1,u1,%1,%2]");
    m_numMachAxes = QStringLiteral("/Channel/Configuration/numMachAxes[u1,1]");
    m_numGeoAxes = QStringLiteral("/Channel/Configuration/numGeoAxes[u1]");
    m_numAuxAxes = QStringLiteral("/Channel/Configuration/numAuxAxes[u1]");
    m_numGlobMachAxes = QStringLiteral("/Nck/Configuration/numGlobMachAxes");
    m_frameFineShift = QStringLiteral("/Channel/UserFrame/linShiftFine[u1,%1]");
    m_frameCoarseShift = QStringLiteral("/Channel/UserFrame/linShift[u1,%1]");
    m_frameRotation = QStringLiteral("/Channel/UserFrame/rotation[u1,%1]");
    m_axisNames = QStringLiteral("/Channel/GeometricAxis/name[u1,1,%1,#%2]");
    m_axisTypes = QStringLiteral("/Channel/GeometricAxis/type[u1,1,%1,#%2]");
    m_actProgPos = QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,%1,#%2]");
    m_acProg = QStringLiteral("/Channel/State/acProg[u1,1]");
    m_stopCond = QStringLiteral("/Channel/State/stopCond[u1,1]");
    m_selectedProgram = QStringLiteral("/Channel/ProgramInfo/selectedWorkPProg[u1,1]");
    m_opMode = QStringLiteral("/Bag/State/opMode[u1,1]");
    m_progEndCounter = QStringLiteral("/Channel/State/ncProgEndCounter[u1,1]");
    m_rParam = QStringLiteral("/Channel/Parameter/r[u1,%1]");
    m_rParamRange = QStringLiteral("/Channel/Parameter/r[u1,%1,#%2]");
    m_numRParams = QStringLiteral("/Channel/Configuration/numRParams[u1,1]");

    // A failed mapping or file-service start shows later as read or service errors.
    m_namespace.map(SlCapData::extendedTimeout(), 0);
    m_fileSvc.init();
}

CSiemensAPIOperate::~CSiemensAPIOperate()
{
    // Pairs with init() in the constructor. It runs in the destructor body, while m_fileSvc and
    // the other members still exist.
    m_fileSvc.fini();
}

// Common path of the typed reads. It blocks for at most the standard timeout, and whatever error
// the client gives becomes ReadRefused, so callers can't tell a timeout from a bad address. Use
// value only after Ok.
int CSiemensAPIOperate::read(const QString& path, QVariant& value)
{
    const SlCapErrorEnum rc = m_client.read(path, value, SlCapData::standardTimeout(), 0, nullptr);
    return rc == 0 ? NcStatus::Ok : NcStatus::ReadRefused;
}

// Counterpart of read() for the typed writes: one call per address, with client errors reduced to
// WriteRefused. A list goes out in a single call.
int CSiemensAPIOperate::write(const QString& path, const QVariant& value)
{
    const SlCapErrorEnum rc = m_client.write(path, value, SlCapData::standardTimeout(), 0, nullptr);
    return rc == 0 ? NcStatus::Ok : NcStatus::WriteRefused;
}

int CSiemensAPIOperate::activateUserFrames()
{
    // The service takes its parameters by position, with the service name last, so the order of
    // these calls matters.
    SlVector<SlString> parameters;
    parameters.push_back(SlString("/NC"));
    parameters.push_back(SlString("201"));
    parameters.push_back(SlString("_N_SETUFR"));
    SlPiSvc service(parameters);
    SlPiSvcStatus status;
    return service.start(status) == 0 ? NcStatus::Ok : NcStatus::SetUserFramesFailed;
}

long CSiemensAPIOperate::copyFile(const QString& src, const QString& dst)
{
    // The last argument lets the copy replace an existing target; moveFile() passes the same flag.
    return m_fileSvc.copyFile(src, dst, true);
}

// Appends to names without clearing it, and leaves it untouched if the service fails. Subfolders
// are dropped before the suffix test, so a folder whose name ends in the wanted suffix doesn't
// appear.
long CSiemensAPIOperate::listFolder(const QString& folder, const QString& suffixFilter,
                                    QStringList& names)
{
    QVector<NodeInfo> nodes;
    const long rc = m_fileSvc.listFolder(folder, nodes);
    if (rc != 0)
        return rc;
    QVector<NodeInfo> files;
    std::copy_if(nodes.cbegin(), nodes.cend(), std::back_inserter(files),
                 [](const NodeInfo& node) { return !node.isFolder; });
    // Oldest first by modification time. The sort is stable, so files with equal times keep the
    // order in which the service listed them.
    std::stable_sort(files.begin(), files.end(), [](const NodeInfo& a, const NodeInfo& b) {
        return a.modificationTime < b.modificationTime;
    });
    for (const NodeInfo& file : files) {
        if (suffixFilter.isEmpty() || HasFileSuffix(file.name, suffixFilter))
            names.append(file.name);
    }
    return 0;
}

long CSiemensAPIOperate::exists(const QString& path, bool& isExists)
{
    return m_fileSvc.exist(path, isExists);
}

long CSiemensAPIOperate::isPathNC(const QString& path, bool& isNC)
{
    return m_fileSvc.isPathNC(path, isNC);
}

long CSiemensAPIOperate::moveFile(const QString& src, const QString& dst)
{
    return m_fileSvc.moveFile(src, dst, true);
}

long CSiemensAPIOperate::changeSuffix(const QString& path, const QString& newSuffix)
{
    // Only a dot of the file name starts its suffix: folders such as "TARVEX.WPD" carry dots too.
    const int nameStart = path.length() - GetFileName(path).length();
    // A path without any dot gives -1, which is below nameStart, so the suffix is appended. With
    // ".BAK", "A.WPD/P1" has its dot at 1 and its name at 6 and becomes "A.WPD/P1.BAK";
    // "A.WPD/P1.MPF" has its last dot at 8 and gives the same result. In "A.B.MPF" only ".MPF" is
    // replaced.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    QString newPath;
    if (dot < nameStart)
        newPath = path + newSuffix;
    else if (dot == 0)
        newPath = newSuffix;
    else
        newPath = path.left(dot) + newSuffix;
    // The rename goes through moveFile(), so a file that already has the new name is overwritten.
    return moveFile(path, newPath);
}

long CSiemensAPIOperate::createFolder(const QString& path)
{
    return m_fileSvc.createFolder(path, true);
}

long CSiemensAPIOperate::createFile(const QString& path)
{
    return m_fileSvc.createFile(path, true);
}

long CSiemensAPIOperate::removeFile(const QString& path)
{
    return m_fileSvc.remove(path);
}

// The result can come from two code ranges, an NcStatus or a file-service code, so callers should
// compare it with 0 before they interpret it.
long CSiemensAPIOperate::getSelectedProgram(QString& path, bool logical)
{
    const int rc = readString(m_selectedProgram, path);
    if (rc != NcStatus::Ok)
        return rc;
    if (!logical)
        return 0;
    QString logicalPath;
    const long svc = m_fileSvc.getLogicalPath(path, logicalPath);
    // Assigned even when the conversion failed, so path no longer holds the name read from the NC
    // then. The two callers below work on a local path and use it only after 0, which keeps their
    // own output unchanged on failure.
    path = logicalPath;
    return svc;
}

long CSiemensAPIOperate::getSelectedProgramName(QString& name, bool logical)
{
    QString path;
    const long rc = getSelectedProgram(path, logical);
    if (rc == 0)
        name = logical ? GetFileBaseName(path, QLatin1Char('.')) : GetFileName(path);
    return rc;
}

long CSiemensAPIOperate::getSelectedProgramFolder(QString& folder, bool logical)
{
    QString path;
    const long rc = getSelectedProgram(path, logical);
    if (rc == 0)
        folder = GetFileDirectory(path);
    return rc;
}

int CSiemensAPIOperate::readOpMode(int& v)
{
    return readInt(m_opMode, v);
}

int CSiemensAPIOperate::readNcProgEndCounter(int& v)
{
    return readInt(m_progEndCounter, v);
}

long CSiemensAPIOperate::getLogicalPath(const QString& path, QString& logicalPath)
{
    return m_fileSvc.getLogicalPath(path, logicalPath);
}

long CSiemensAPIOperate::getRealPath(const QString& path, QString& realPath)
{
    return m_fileSvc.getRealPath(path, realPath);
}

long CSiemensAPIOperate::selectProgram(const QString& path, unsigned long channel)
{
    return m_fileSvc.select(path, channel);
}

int CSiemensAPIOperate::readDialogRequest(int& value2, int& value3, QString& text1,
                                          QString& text2)
{
    QStringList texts;
    int rc = readStringList(kDialogTexts, texts);
    if (rc != NcStatus::Ok)
        return rc;
    // A successful read may still deliver fewer elements than addressed; this check keeps the at()
    // calls in range and reports a short answer as ReadRefused.
    if (texts.size() < 2)
        return NcStatus::ReadRefused;
    text1 = texts.at(0);
    text2 = texts.at(1);
    // The texts are already handed over here, so a failure from now on leaves text1 and text2
    // changed but value2 and value3 untouched.
    QList<int> values;
    rc = readIntList(kDialogValues, values);
    if (rc != NcStatus::Ok)
        return rc;
    if (values.size() < 3)
        return NcStatus::ReadRefused;
    // Index 0 is the dialog flag, which isn't passed on; the request values start at index 1.
    value2 = values.at(1);
    value3 = values.at(2);
    return NcStatus::Ok;
}

// The order is the protocol: text, answer, then the flag. A reader that sees 2 in the flag
// therefore finds both parts of the answer in place. The first failure ends the chain, so the flag
// isn't set for an incomplete answer.
int CSiemensAPIOperate::writeDialogAnswer(int answer, const QString& text)
{
    int rc = writeString(kDialogAnswerText, text);
    if (rc == NcStatus::Ok)
        rc = writeInt(kDialogAnswer, answer);
    if (rc == NcStatus::Ok)
        rc = writeInt(kDialogFlag, kDialogAnswered);
    return rc;
}

int CSiemensAPIOperate::writeFindSphereParams(double p1, double p2, int p3)
{
    // The array holds doubles, so p3 is converted to let all three elements go out in one list: 3
    // is sent as 3.0.
    return writeDoubleList(kSphereParams, {p1, p2, static_cast<double>(p3)});
}

// Reads the whole array and takes its last three elements. x, y and z are assigned together after
// the checks, so a failure changes none of them.
int CSiemensAPIOperate::readFindSphereResult(double& x, double& y, double& z)
{
    QList<double> values;
    const int rc = readDoubleList(kSphereAll, values);
    if (rc != NcStatus::Ok)
        return rc;
    if (values.size() < 7)
        return NcStatus::ReadRefused;
    x = values.at(4);
    y = values.at(5);
    z = values.at(6);
    return NcStatus::Ok;
}

int CSiemensAPIOperate::writeFindSphereState(int v)
{
    return writeDouble(kSphereState, static_cast<double>(v));
}

int CSiemensAPIOperate::getMachineInfo(MachineInfoType& info, const QString& versionsXmlPath)
{
    // Passes this object as the data source, so the collector reads through the same interface as
    // other callers.
    return CMachineInfo::collect(*this, info, versionsXmlPath);
}

int CSiemensAPIOperate::getRotabs(QList<RotabType>& rotabs)
{
    return CMachineInfo::readRotabs(*this, rotabs);
}

// The scalar reads share this pattern: the access status comes first, then the conversion status.
// v changes only when both steps succeed.
int CSiemensAPIOperate::readInt(const QString& path, int& v)
{
    QVariant value;
    const int rc = read(path, value);
    return rc != NcStatus::Ok ? rc : convertValue(value, v, toInt);
}

int CSiemensAPIOperate::writeInt(const QString& path, int v)
{
    return write(path, QVariant(v));
}

int CSiemensAPIOperate::readDouble(const QString& path, double& v)
{
    QVariant value;
    const int rc = read(path, value);
    return rc != NcStatus::Ok ? rc : convertValue(value, v, toDouble);
}

int CSiemensAPIOperate::writeDouble(const QString& path, double v)
{
    return write(path, QVariant(v));
}

int CSiemensAPIOperate::readString(const QString& path, QString& v)
{
    QVariant value;
    const int rc = read(path, value);
    return rc != NcStatus::Ok ? rc : convertValue(value, v, toString);
}

int CSiemensAPIOperate::writeString(const QString& path, const QString& v)
{
    return write(path, QVariant(v));
}

// The list reads add to what v already holds. Callers that use fixed indexes, such as
// readDialogRequest(), must therefore pass an empty list.
int CSiemensAPIOperate::readIntList(const QString& path, QList<int>& v)
{
    QVariant value;
    const int rc = read(path, value);
    return rc != NcStatus::Ok ? rc : appendElements(value, v, toInt);
}

int CSiemensAPIOperate::readStringList(const QString& path, QStringList& v)
{
    QVariant value;
    const int rc = read(path, value);
    return rc != NcStatus::Ok ? rc : appendElements(value, v, toString);
}

int CSiemensAPIOperate::readDoubleList(const QString& path, QList<double>& v)
{
    QVariant value;
    const int rc = read(path, value);
    return rc != NcStatus::Ok ? rc : appendElements(value, v, toDouble);
}

int CSiemensAPIOperate::writeIntList(const QString& path, const QList<int>& v)
{
    return write(path, toVariantList(v));
}

int CSiemensAPIOperate::writeStringList(const QString& path, const QStringList& v)
{
    return write(path, toVariantList(v));
}

int CSiemensAPIOperate::writeDoubleList(const QString& path, const QList<double>& v)
{
    return write(path, toVariantList(v));
}
