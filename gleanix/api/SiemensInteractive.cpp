/*
 * Carries out requests that arrive as text files: corrections of work and tool offsets, and
 * reading or writing of TVX variables. A timer drives the work: in server mode it drains the queue
 * filled by addReqFile, otherwise it starts an asynchronous listing of the target's request
 * folder, whose result slot handles the files. Both ways meet in processReqFile, which parses the
 * first line, runs the operation and then renames or removes the file. Result codes decide the
 * file's fate, while failWith keeps the reason in m_failure for the client.
 */
#include "api/SiemensInteractive.h"

#include "Common.h"
#include "Log.h"
#include "NetServerBinding.h"
#include "api/FormatErrorCode.h"
#include "api/ReqFileParser.h"
#include "api/SiemensAPI.h"
#include "cfg/AppCfg.h"

#include <QFile>

#include <algorithm>

namespace {

// The server queue is looked at more often than the folder, since a look at the queue costs no
// file service call.
constexpr int ServerIntervalMs = 300;
constexpr int FolderIntervalMs = 1000;
// A pass goes on while no more than this has passed since it began.
constexpr qint64 PassBudgetMs = 499;
constexpr int SyncVarIndex = 1;
constexpr unsigned int MaxVariableIndex = 999;

// The names ending in Tokens are minimum token counts, those ending in Token are zero-based
// indices into the parameter list. A request with 10 work offset tokens therefore has its last one
// at index 9.
constexpr int WriteVariableTokens = 2;
constexpr int ReadVariableTokens = 2;
constexpr int ToolOffsetTokens = 5;
constexpr int WorkOffsetTokens = 10;
constexpr int ToolByNameToken = 5;      // token 6 of the layout
constexpr int WorkOffsetValueToken = 3;  // RZ is token 4
constexpr int WorkOffsetIsRotToken = 9;  // token 10

// The component selects which part of a frame readWorkOffset and writeWorkOffset address.
constexpr int ComponentCoarse = 0;
constexpr int ComponentFine = 1;
constexpr int ComponentRotation = 2;
constexpr int LogicalAxes = 6;  // X, Y, Z, RX, RY, RZ
constexpr int LinearAxes = 3;

// Token order of the six work-offset values.
const char* const WorkOffsetNames[LogicalAxes] = {"RZ", "RY", "RX", "Z", "Y", "X"};

const QString Hash = QStringLiteral("#");
const QString One = QStringLiteral("1");
const QString ReplySuffix = QStringLiteral(".REP");
const QString KeepSuffix = QStringLiteral(".REC");
const QString ReqSuffix = QStringLiteral(".req");

// For log lines and error texts only; the values sent to the NC stay doubles and are not rounded
// by this.
QString numberText(double value)
{
    return QStringLiteral("%1").arg(value, 0, 'g', -1);
}


// "#" leaves the value unset; anything else must be a number.
bool parseCorrection(const QString& token, CorrectionValue& correction)
{
    // "#" and "0" differ: "#" leaves the value unset, so the caller skips it, while "0" is a set
    // correction of zero and goes through the read and write. Empty text is not "#" and has to
    // pass as a number.
    const QString text = token.trimmed();
    correction = CorrectionValue();
    if (text == Hash)
        return true;
    correction.set = ToDouble(text, correction.value);
    return correction.set;
}

bool parseVariableIndex(const QString& token, int& index)
{
    // The cast turns a negative index into a very large unsigned number, so one comparison checks
    // both ends: 0 and 999 pass, -1 and 1000 do not.
    return ToInt(token.trimmed(), index) && static_cast<unsigned int>(index) <= MaxVariableIndex;
}

// The result file is written under the name the request gives, into a folder of ours; a name
// that reaches into another folder would write wherever the request wants.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

// The mode is asked once here and stays fixed for the object's life; it decides the timer interval
// and where each pass gets its files. A failed connect is only logged.
CSiemensInteractive::CSiemensInteractive(const QString& appDir, CSiemensAPI* api)
    : m_appDir(appDir), m_pApi(api), m_serverMode(IsServerRunning())
{
    m_fileSvc.init();
    if (!connect(&m_fileSvc, &SlQFileSvc::listCompleted, this,
                 &CSiemensInteractive::slotListReqFilesFinished))
        LogError(QStringLiteral("Cannot connect signal slot for ListReqFilesFinished"));
    if (!connect(&m_fileSvc, &SlQFileSvc::canceled, this,
                 &CSiemensInteractive::slotListReqFilesCanceled))
        LogError(QStringLiteral("Cannot connect signal slot for ListReqFilesCanceled"));
    m_timer.setSingleShot(false);
    m_timer.setInterval(m_serverMode ? ServerIntervalMs : FolderIntervalMs);
    if (!connect(&m_timer, &QTimer::timeout, this, &CSiemensInteractive::slotTimer))
        LogError(QStringLiteral("Cannot connect signal slot for timer"));
}

CSiemensInteractive::~CSiemensInteractive()
{
    // The timer stops first, so that no tick can start a new listing on a file service that is
    // being shut down.
    m_timer.stop();
    m_fileSvc.fini();
    m_reqQueue.clear();
}

// The first pass comes one interval later, not at once: after 300 ms in server mode, after 1000 ms
// in folder mode.
void CSiemensInteractive::start()
{
    m_timer.start();
}

// Only queues the path; the file is handled on a later tick. The queue is read in server mode
// alone, and a path added twice stays in it twice.
void CSiemensInteractive::addReqFile(const QString& path)
{
    if (!IsNullOrEmpty(path))
        m_reqQueue.append(path);
}

void CSiemensInteractive::slotTimer()
{
    // The methods below use m_pApi without a check of their own and rely on this one.
    if (!m_pApi)
        return;
    if (m_serverMode)
        processQueue();
    else
        listReqFiles();
}

void CSiemensInteractive::listReqFiles()
{
    // Claims the listing. A tick that comes while a listing is under way, or while its files are
    // still being handled, does nothing. Each way out has to set the flag back to 0, or no folder
    // would be listed again.
    if (!m_listBusy.testAndSetOrdered(0, 1))
        return;
    const QString folder = QStringLiteral("%1/req").arg(CAppCfg::instance().GetTarget());
    m_elapsed.start();
    const long code = m_fileSvc.listFolderEx(folder, m_listAsyncId);
    // When the listing could not be started, the claim is released here so that the next tick can
    // try again.
    if (code != 0) {
        LogError(QStringLiteral("Cannot list req files. ErrCode=%1").arg(formatErrorCode(code)));
        m_listBusy.testAndSetOrdered(1, 0);
    }
}

void CSiemensInteractive::slotListReqFilesFinished(long asyncId, NodeInfoArray& nodes, long nError)
{
    // A result with another id, an error or an empty folder is passed over, but the claim is still
    // released below.
    if (asyncId == m_listAsyncId && nError == 0 && !nodes.isEmpty()) {
        // Restarted so that the budget covers the handling of the files and not the time the
        // listing took.
        m_elapsed.start();
        filterReqFiles(nodes);
        for (const NodeInfo& node : qAsConst(nodes)) {
            processReqFile(m_serverMode, node.path);
            // Checked after each file, so a pass handles at least one however slow it is. Files
            // left over stay in the folder and turn up in a later listing.
            if (budgetSpent())
                break;
        }
    }
    m_listBusy.testAndSetOrdered(1, 0);
}

void CSiemensInteractive::slotListReqFilesCanceled(long)
{
    m_listBusy.testAndSetOrdered(1, 0);
}

void CSiemensInteractive::filterReqFiles(NodeInfoArray& nodes)
{
    // Folders and files with other suffixes drop out, among them the .REP and .REC files that
    // handled requests leave behind, so these are not run a second time.
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [](const NodeInfo& node) {
                                   return node.isFolder || !HasFileSuffix(node.name, ReqSuffix);
                               }),
                nodes.end());
    // Oldest first, so that requests run in the order they were written; files with equal times
    // keep the order of the listing.
    std::stable_sort(nodes.begin(), nodes.end(), [](const NodeInfo& a, const NodeInfo& b) {
        return a.modificationTime < b.modificationTime;
    });
}

void CSiemensInteractive::processQueue()
{
    if (m_reqQueue.isEmpty())
        return;
    m_elapsed.start();
    // Each path leaves the queue before it is handled, so a failing request is not retried from
    // here. When the budget is spent, the rest waits for the next tick.
    while (!m_reqQueue.isEmpty()) {
        processReqFile(m_serverMode, m_reqQueue.takeFirst());
        if (budgetSpent())
            break;
    }
}

bool CSiemensInteractive::budgetSpent() const
{
    // The limit itself still counts as within budget: at 499 ms the pass goes on, at 500 ms it
    // ends.
    return m_elapsed.elapsed() > PassBudgetMs;
}

// Logs the line and keeps the part behind its first "ErrInfo=", a marker of 8 characters. "Write
// variable failed. ReqFile=a.req, ErrInfo=Invalid parameter Index" leaves "Invalid parameter
// Index" in m_failure. Without the marker m_failure is empty and tellFailure adds nothing. The
// code is handed back so that callers can log and return in one statement.
int CSiemensInteractive::failWith(int code, const QString& line)
{
    LogError(line);
    const int mark = line.indexOf(QLatin1String("ErrInfo="));
    m_failure = mark < 0 ? QString() : line.mid(mark + 8);
    return code;
}

void CSiemensInteractive::tellFailure(const QString& reqPath) const
{
    // Only the first line is the request: the reason after it reaches the server library,
    // which tells the client why its request failed.
    QFile file(reqPath);
    if (!m_failure.isEmpty() && file.open(QIODevice::Append))
        file.write("\nErrInfo=" + m_failure.left(MaxFailureLength).toUtf8() + '\n');
}

// Handles one request from parsing to the fate of its file: failure renames it to .REP, success to
// .REC when the request asks to be kept, and otherwise removes it. In each case the .req name is
// meant to disappear, which is what keeps a later listing from running the request again.
int CSiemensInteractive::processReqFile(bool serverMode, const QString& reqPath)
{
    LogInfo(QStringLiteral("Processing req file. ReqFile=%1").arg(GetFileName(reqPath)));
    // m_failure is shared by all requests, so a reason left by the previous one must not reach
    // this one's answer.
    m_failure.clear();
    ReqFileInfo info;
    int result = parseReqFile(serverMode, reqPath, info);
    if (result == 0)
        result = runOperation(serverMode, reqPath, info);
    // The reason is appended before the rename, while the file still has the name in reqPath.
    if (result != 0 && serverMode)
        tellFailure(reqPath);
    if (result != 0)
        m_pApi->changeSuffix(reqPath, ReplySuffix);
    else if (info.needSave)
        m_pApi->changeSuffix(reqPath, KeepSuffix);
    else
        m_pApi->removeFile(reqPath);
    return result;
}

int CSiemensInteractive::runOperation(bool serverMode, const QString& reqPath,
                                      const ReqFileInfo& info)
{
    switch (EReqCode(info.reqCode)) {
    case EReqCode::UpdateWorkOffset:
        return updateWorkOffset(reqPath, info.params);
    case EReqCode::UpdateToolOffset:
        return updateToolOffset(reqPath, info.params);
    case EReqCode::WriteVariable:
        return writeVariable(reqPath, info.params);
    case EReqCode::ReadVariable:
        return readVariable(serverMode, reqPath, info.params);
    }
    // A request code without a case ends here and is treated like any other failed request.
    return ReqFileStatus::InvalidContent;
}

// Reading and parsing both report through errInfo, so one failWith here covers both and callers
// need not log again.
int CSiemensInteractive::parseReqFile(bool serverMode, const QString& reqPath, ReqFileInfo& info)
{
    QString firstLine;
    QString errInfo;
    int result = readReqFile(serverMode, reqPath, firstLine, errInfo);
    if (result == 0)
        result = CReqFileParser::parseFirstLine(firstLine, info, errInfo);
    if (result != 0)
        failWith(result, QStringLiteral("Parse req file failed. ReqFile=%1, ErrInfo=%2").arg(GetFileName(reqPath), errInfo));
    return result;
}

int CSiemensInteractive::readReqFile(bool serverMode, const QString& reqPath, QString& firstLine,
                                     QString& errInfo)
{
    // In server mode the request is a local file and is read in place; in folder mode it is first
    // copied from the target into the application folder.
    if (serverMode)
        return CReqFileParser::readFirstLine(reqPath, firstLine, errInfo);
    const QString localPath = QStringLiteral("%1/%2").arg(m_appDir, GetFileName(reqPath));
    const long copied = m_pApi->copyFile(reqPath, localPath);
    if (copied != 0) {
        errInfo = QStringLiteral("Cannot copy req file to %1 (%2)")
                      .arg(m_appDir, formatErrorCode(copied));
        return ReqFileStatus::FileUnavailable;
    }
    const int result = CReqFileParser::readFirstLine(localPath, firstLine, errInfo);
    // The local copy is removed whether or not it could be read; the request itself stays until
    // processReqFile decides.
    m_pApi->removeFile(localPath);
    return result;
}

// Counts TVX_VINT[1] down by one after a request that changed something: 3 becomes 2. A value of 0
// or below is written back unchanged, so the count never goes negative through this. The callers
// do not use the result, because the requested change is already in the NC and the request counts
// as done.
int CSiemensInteractive::decrementSyncVar(const QString& reqPath)
{
    const QString reqFile = GetFileName(reqPath);
    int value = 0;
    int result = m_pApi->readTvxVint(SyncVarIndex, value);
    if (result != 0)
        return failWith(result, QStringLiteral("Decrement sync var failed. ReqFile=%1, "
                                               "ErrInfo=Cannot get TVX_VINT[1]")
                                    .arg(reqFile));
    if (value >= 1)
        --value;
    result = m_pApi->writeTvxVint(SyncVarIndex, value);
    if (result != 0)
        return failWith(result, QStringLiteral("Decrement sync var failed. ReqFile=%1, "
                                               "ErrInfo=Cannot set TVX_VINT[1]=%2")
                                    .arg(reqFile, QString::number(value)));
    return 0;
}

int CSiemensInteractive::writeVariable(const QString& reqPath, const QStringList& params)
{
    const QString reqFile = GetFileName(reqPath);
    // Filled by the two-argument form of arg, which replaces both places in one pass, so a percent
    // sign in the file name is not taken for a place marker.
    const QString failed = QStringLiteral("Write variable failed. ReqFile=%1, ErrInfo=%2");
    if (params.size() < WriteVariableTokens)
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid number of parameters")));
    int index = 0;
    if (!parseVariableIndex(params.at(0), index))
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid parameter Index")));
    double value = 0;
    if (!ToDouble(params.at(1).trimmed(), value))
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid parameter Value")));
    const int result = m_pApi->writeTvxVar(index, value);
    if (result != 0)
        return failWith(result, failed.arg(reqFile, QStringLiteral("Cannot set TVX_VAR[%1]=%2")
                                                        .arg(QString::number(index),
                                                             numberText(value))));
    // Comes after the write has succeeded, so that the counter does not go down before the new
    // value is in the NC.
    decrementSyncVar(reqPath);
    LogInfo(QStringLiteral("Write variable succeeded. ReqFile=%1, Index=%2, Value=%3")
                .arg(reqFile, QString::number(index), numberText(value)));
    return 0;
}

// Reads a variable and leaves its value in a result file named by the request. In server mode the
// file goes straight to the server's answer folder; in folder mode it is written locally and
// copyResultToTarget passes it on. Unlike the operations that change something, it does not touch
// the sync variable.
int CSiemensInteractive::readVariable(bool serverMode, const QString& reqPath,
                                      const QStringList& params)
{
    const QString reqFile = GetFileName(reqPath);
    const QString failed = QStringLiteral("Read variable failed. ReqFile=%1, ErrInfo=%2");
    if (params.size() < ReadVariableTokens)
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid number of parameters")));
    int index = 0;
    if (!parseVariableIndex(params.at(0), index))
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid parameter Index")));
    const QString resFileName = params.at(1).trimmed();
    if (!isPlainFileName(resFileName))
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid parameter ResFileName")));
    double value = 0;
    const int result = m_pApi->readTvxVar(index, value);
    if (result != 0)
        return failWith(result,
                        failed.arg(reqFile, QStringLiteral("Cannot read TVX_VAR[%1]").arg(index)));

    // In folder mode the file only passes through the application folder on its way to the
    // request folder, so it gets a name of its own there: the requested name could be one of
    // the plug-in's own files, which would be overwritten and then deleted.
    const QString localPath =
        serverMode ? QStringLiteral("%1/%2").arg(GetServerAnswerDir(), resFileName)
                   : QStringLiteral("%1/%2.res").arg(m_appDir, CreateUuidString());
    QString errInfo;
    // The file holds the value with six significant digits: 12.3456789 is written as 12.3457.
    if (!WriteTextFile(localPath, {QString::number(value, 'g', 6)}, errInfo)) {
        // Takes away what a failed write may have left under the temporary name; in server mode
        // the file stays as it is.
        if (!serverMode)
            m_pApi->removeFile(localPath);
        return failWith(ReqFileStatus::FileUnavailable,
                        QStringLiteral("Read variable failed. ReqFile=%1, Index=%2, Value=%3, "
                                       "ErrInfo=Cannot write res file %4 : %5")
                            .arg(reqFile, QString::number(index), numberText(value),
                                 Printable(resFileName), errInfo));
    }
    if (!serverMode)
        return copyResultToTarget(reqPath, index, value, resFileName, localPath);
    LogInfo(QStringLiteral("Read variable succeeded. ReqFile=%1, Index=%2, Value=%3, ResFile=%4")
                .arg(reqFile, QString::number(index), numberText(value), Printable(resFileName)));
    return 0;
}

int CSiemensInteractive::copyResultToTarget(const QString& reqPath, int index, double value,
                                            const QString& resFileName, const QString& localPath)
{
    const QString reqFile = GetFileName(reqPath);
    const QString destination =
        QStringLiteral("%1/req/%2").arg(CAppCfg::instance().GetTarget(), resFileName);
    const long code = m_pApi->copyFile(localPath, destination);
    // Logged directly instead of through failWith: this runs in folder mode only, where no reason
    // is appended to the request. The code returned below still marks the request as failed.
    if (code != 0)
        LogError(QStringLiteral("Read variable failed. ReqFile=%1, Index=%2, Value=%3, "
                                "ErrInfo=Cannot copy res file %4 to %5, ErrCode=%6")
                     .arg(reqFile, QString::number(index), numberText(value), Printable(resFileName),
                          Printable(destination), formatErrorCode(code)));
    else
        LogInfo(QStringLiteral("Read variable succeeded. ReqFile=%1, Index=%2, Value=%3, "
                               "ResFile=%4")
                    .arg(reqFile, QString::number(index), numberText(value), Printable(resFileName)));
    // The temporary file has done its work whether or not the copy succeeded.
    m_pApi->removeFile(localPath);
    return static_cast<int>(code);
}

// Checks the whole request before it touches the NC, then finds the tool, applies the corrections
// and counts down the sync variable. The tool is at index 0, the diameter at 3 and the length at
// 4; a sixth token of "1" makes the first one a name instead of a number.
int CSiemensInteractive::updateToolOffset(const QString& reqPath, const QStringList& params)
{
    const QString reqFile = GetFileName(reqPath);
    const QString failed = QStringLiteral("Update tool offset failed. ReqFile=%1, ErrInfo=%2");
    if (params.size() < ToolOffsetTokens)
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid number of parameters")));
    // The sixth token is optional: with five tokens, or with anything but "1" there, the tool is
    // taken as a number.
    const bool byName =
        params.size() > ToolByNameToken && params.at(ToolByNameToken).trimmed() == One;
    const QString tool = params.at(0).trimmed();
    int toolNumber = 0;
    if (byName && tool.isEmpty())
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid parameter ToolName")));
    if (!byName && !ToInt(tool, toolNumber))
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid parameter ToolNumber")));

    // values[0] Diameter (token 4), values[1] Length (token 5)
    CorrectionValue values[2];
    const char* const names[2] = {"Diameter", "Length"};
    for (int i = 0; i < 2; ++i) {
        if (!parseCorrection(params.at(3 + i), values[i]))
            return failWith(ReqFileStatus::InvalidContent,
                            failed.arg(reqFile, QStringLiteral("Invalid parameter %1")
                                                    .arg(QLatin1String(names[i]))));
    }
    // Collects the tool and the corrections that are set, for the log lines. It is built before
    // the name lookup, so that a failed lookup can already say what was asked for.
    QString description = byName ? QStringLiteral("ToolName=%1").arg(Printable(tool))
                                 : QStringLiteral("ToolNumber=%1").arg(toolNumber);
    for (int i = 0; i < 2; ++i) {
        if (values[i].set)
            description += QStringLiteral(", %1=%2").arg(QLatin1String(names[i]),
                                                         numberText(values[i].value));
    }

    const QString failedWith =
        QStringLiteral("Update tool offset failed. ReqFile=%1, %2, ErrInfo=%3");
    if (byName) {
        // Replaces toolNumber, which is still 0 for a request by name, with the number the NC has
        // for it.
        const int found = m_pApi->findToolNumber(tool, toolNumber);
        if (found != 0)
            return failWith(ReqFileStatus::InvalidContent,
                            failedWith.arg(reqFile, description,
                                           QStringLiteral("Cannot get tool number by tool name"))
                                + QStringLiteral(", ErrCode=%1").arg(found));
    }
    QString errInfo;
    const int result = setToolOffset(toolNumber, values, errInfo);
    if (result != 0)
        return failWith(result, failedWith.arg(reqFile, description, errInfo));
    decrementSyncVar(reqPath);
    LogInfo(QStringLiteral("Update tool offset succeeded. ReqFile=%1, %2")
                .arg(reqFile, description));
    return 0;
}

// Adds the corrections to the stored tool values, so each one is read before it is written. A
// correction that is not set causes no access at all. The length comes before the diameter; the
// first failure ends the method with its reason in errInfo.
int CSiemensInteractive::setToolOffset(int toolNumber, const CorrectionValue values[2],
                                       QString& errInfo)
{
    const CorrectionValue& diameter = values[0];
    const CorrectionValue& length = values[1];
    double current = 0;
    if (length.set) {
        if (m_pApi->readToolEdgeParam12(toolNumber, current) != 0) {
            errInfo = QStringLiteral("Cannot get Tool[%1].Length").arg(toolNumber);
            return ReqFileStatus::ToolDataFailed;
        }
        const double next = current + length.value;
        if (m_pApi->writeToolEdgeParam12(toolNumber, next) != 0) {
            errInfo = QStringLiteral("Cannot set Tool[%1].Length=%2")
                          .arg(QString::number(toolNumber), numberText(next));
            return ReqFileStatus::ToolDataFailed;
        }
    }
    if (diameter.set) {
        if (m_pApi->readToolEdgeParam15(toolNumber, current) != 0) {
            errInfo = QStringLiteral("Cannot get Tool[%1].Radius").arg(toolNumber);
            return ReqFileStatus::ToolDataFailed;
        }
        // The NC keeps the radius; the request corrects the diameter.
        const double next = current + diameter.value * 0.5;
        // A diameter correction of 0.02 on a stored radius of 5 gives 5 + 0.02 * 0.5 = 5.01.
        if (m_pApi->writeToolEdgeParam15(toolNumber, next) != 0) {
            errInfo = QStringLiteral("Cannot set Tool[%1].Radius=%2")
                          .arg(QString::number(toolNumber), numberText(next));
            return ReqFileStatus::ToolDataFailed;
        }
    }
    return 0;
}

// Checks the G code and all six values, has setWorkOffset add them to the frame and then counts
// down the sync variable. The values are at index 3 to 8 in the order RZ, RY, RX, Z, Y, X, and the
// rotation choice is at index 9.
int CSiemensInteractive::updateWorkOffset(const QString& reqPath, const QStringList& params)
{
    const QString reqFile = GetFileName(reqPath);
    const QString failed = QStringLiteral("Update work offset failed. ReqFile=%1, ErrInfo=%2");
    if (params.size() < WorkOffsetTokens)
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid number of parameters")));
    // A code without a frame of its own would land in a frame the request never named.
    const QString gCode = params.at(0).trimmed();
    bool validCode = false;
    // Called here for its verdict only; setWorkOffset asks for the index again and relies on the
    // code having been accepted.
    GetWorkOffsetIndex(gCode, &validCode);
    if (!validCode)
        return failWith(ReqFileStatus::InvalidContent,
                        failed.arg(reqFile, QStringLiteral("Invalid parameter GCode")));

    CorrectionValue values[LogicalAxes];
    for (int i = 0; i < LogicalAxes; ++i) {
        if (!parseCorrection(params.at(WorkOffsetValueToken + i), values[i]))
            return failWith(ReqFileStatus::InvalidContent,
                            failed.arg(reqFile, QStringLiteral("Invalid parameter %1")
                                                    .arg(QLatin1String(WorkOffsetNames[i]))));
    }
    const QString isRotText = params.at(WorkOffsetIsRotToken).trimmed();
    // Only "1" chooses rotation; other text is not an error and means no rotation.
    const bool isRot = isRotText == One;
    QString description = QStringLiteral("GCode=%1, IsRot=%2").arg(gCode, Printable(isRotText));
    for (int i = 0; i < LogicalAxes; ++i) {
        if (values[i].set)
            description += QStringLiteral(", %1=%2").arg(QLatin1String(WorkOffsetNames[i]),
                                                         numberText(values[i].value));
    }

    QString errInfo;
    // With add set, the values are corrections on top of what the frame holds, not new offsets.
    const int result = setWorkOffset(gCode, values, isRot, true, errInfo);
    if (result != 0)
        return failWith(result,
                        QStringLiteral("Update work offset failed. ReqFile=%1, %2, ErrInfo=%3")
                            .arg(reqFile, description, errInfo));
    decrementSyncVar(reqPath);
    LogInfo(QStringLiteral("Update work offset succeeded. ReqFile=%1, %2")
                .arg(reqFile, description));
    return 0;
}

// Works in two passes: the first turns the set values into frame rows and checks them, the second
// writes them. The gCode must already be known to be valid. With add false the values replace the
// stored ones instead of being added.
int CSiemensInteractive::setWorkOffset(const QString& gCode, const CorrectionValue values[6],
                                       bool isRot, bool add, QString& errInfo)
{
    int machAxes = 0;
    // The number of machine axes is also the length of one frame in the row calculation below, so
    // a failed query must end the method here.
    if (m_pApi->getNumMachAxes(machAxes) != 0 || machAxes < 3) {
        errInfo = QStringLiteral("Cannot GetNumMachAxes or Num<=2");
        return ReqFileStatus::FrameFailed;
    }
    int geoAxes = 0;
    if (m_pApi->getNumGeoAxes(geoAxes) != 0 || geoAxes < 2) {
        errInfo = QStringLiteral("Cannot GetNumGeoAxes or Num<=1");
        return ReqFileStatus::FrameFailed;
    }
    int auxAxes = 0;
    if (m_pApi->getNumAuxAxes(auxAxes) != 0) {
        errInfo = QStringLiteral("Cannot GetNumAuxAxes");
        return ReqFileStatus::FrameFailed;
    }
    const CAppCfg& cfg = CAppCfg::instance();
    const int frame = GetWorkOffsetIndex(gCode);
    const int shiftComponent = cfg.IsWorkOffsetFine() ? ComponentFine : ComponentCoarse;
    struct SFrameValue {
        int row;
        double value;
        int component;
    };
    QVector<SFrameValue> frameValues;
    // Logical axes X, Y, Z, RX, RY, RZ: the reverse of the token order.
    for (int k = 0; k < LogicalAxes; ++k) {
        // k counts X to RZ while values start with RZ: k = 0 takes values[5], which is X, and k =
        // 5 takes values[0], which is RZ.
        const CorrectionValue& correction = values[LogicalAxes - 1 - k];
        if (!correction.set)
            continue;
        // With isRot a rotary value becomes a rotation about the matching linear axis: RX has k =
        // 3 and looks up the axis of X, k = 0. Without it, RX looks up its own entry and is
        // written as a shift like the linear ones.
        const bool rotation = k >= LinearAxes && isRot;
        const int axis = cfg.GetWofsAxis(rotation ? k - LinearAxes : k);
        // A mapping of 0 means the logical axis has no machine axis; its value is skipped and the
        // request can still succeed.
        if (axis == 0)
            continue;
        // Checked before anything is written: the row of an axis the machine does not have
        // belongs to the next frame.
        if (axis < 0 || axis > machAxes) {
            errInfo = QStringLiteral("Invalid parameter Work Offset Axes Map");
            return ReqFileStatus::InvalidContent;
        }
        // Frames follow each other with machAxes rows each, and axes count from 1. With 5 machine
        // axes, axis 3 of frame 1 is row 3 + 1 * 5 = 8. Axis 6 would give row 11, which is axis 1
        // of frame 2, hence the check above.
        frameValues.append({axis + frame * machAxes, correction.value,
                            rotation ? ComponentRotation : shiftComponent});
    }
    // Reached only when all axes of the request have passed, so a wrong axis map leaves every row
    // untouched.
    for (const SFrameValue& frameValue : qAsConst(frameValues)) {
        if (setWorkOffsetValue(frameValue.row, frameValue.value, frameValue.component, add,
                               errInfo) != 0)
            return ReqFileStatus::FrameFailed;
    }
    return 0;
}

// Writes one row of one component. When adding, the row is read right before it is written, so two
// values mapped to the same row and component add up instead of the second replacing the first.
int CSiemensInteractive::setWorkOffsetValue(int row, double value, int component, bool add,
                                            QString& errInfo)
{
    double next = value;
    if (add) {
        double current = 0;
        if (m_pApi->readWorkOffset(component, row, current) != 0) {
            errInfo = QStringLiteral("Cannot get Wofs[%1].Row[%2]")
                          .arg(QString::number(component), QString::number(row));
            return ReqFileStatus::FrameFailed;
        }
        next = current + value;
    }
    if (m_pApi->writeWorkOffset(component, row, next) != 0) {
        errInfo = QStringLiteral("Cannot set Wofs[%1].Row[%2]=%3")
                      .arg(QString::number(component), QString::number(row), numberText(next));
        return ReqFileStatus::FrameFailed;
    }
    return 0;
}
