/*
 * Carries out requests on the NC and the local disk, such as fetching, storing and selecting
 * files, reading and writing R variables, and showing message boxes on the operator screen. One NC
 * access object serves them and is lent to the monitors and the request interpreter, which start()
 * sets going. Paths to download or select go through checkClientPath first, which lets a local
 * file pass only inside the download scope. Failures of the checked requests come back as false
 * plus a text in errInfo. The message box on screen is kept in m_shownMessage, which
 * showMessageBox and closeMessageBox share while the modal screen is open.
 */
#include "api/SiemensNC.h"

#include "Common.h"
#include "Gleanix.h"
#include "GleanixLayout.h"
#include "MessagePanel.h"
#include "ScreenHelpers.h"
#include "api/DownloadScope.h"
#include "api/FormatErrorCode.h"
#include "api/MachineInfo.h"
#include "api/NcStatus.h"
#include "api/SiemensAPIOperate.h"
#include "api/SiemensAxisPosMonitor.h"
#include "api/SiemensDialogMonitor.h"
#include "api/SiemensFindSphereCenterMonitor.h"
#include "api/SiemensInteractive.h"
#include "api/SiemensStatusMonitor.h"
#include "api/SiemensTvxResultMonitor.h"
#include "cfg/AppCfg.h"
#include "form/GleanixFormFindSphereCenter.h"
#include "form/GleanixFormIMSG.h"

#include <SlGfwDialogForm.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr long FileServicePathTooLong = long(0x81501031);
constexpr unsigned long SelectChannel = 1;

// Compares the formatted texts and not the numbers: long(0x81501031) is negative where long has 32
// bits and positive where it has 64, so one and the same code can have two numeric values.
bool isPathTooLong(long code)
{
    return formatErrorCode(code) == formatErrorCode(FileServicePathTooLong);
}

// Returns false in every case, so that a check can set its reason and leave in one statement.
bool fail(QString &errInfo, const QString &text)
{
    errInfo = text;
    return false;
}

// Why the NC cannot store a file of this name, or "" when it can. The NC's file names are
// letters, digits and "_", a dot and a type of at most three letters or digits; its own
// refusal only says "too long" for a type such as ".token" or "MPF " with a blank.
QString ncNameRefusal(const QString &name)
{
    // Comes before the pattern so that a stray blank gets its own message. It also catches a
    // trailing line feed, which "$" in the pattern would let through.
    if (name != name.trimmed())
        return QStringLiteral("File name begins or ends with a blank");
    // Exactly one dot is possible, as neither character class contains it: "PART_1.MPF" matches,
    // "PART.1.MPF" and "PART-1.MPF" do not. The length of the type is left open here, so that
    // "A.token" reaches the next check and is refused there for its five letters.
    static const QRegularExpression ncName(QStringLiteral("^[A-Za-z0-9_]+\\.([A-Za-z0-9]+)$"));
    const QRegularExpressionMatch match = ncName.match(name);
    if (!match.hasMatch())
        return QStringLiteral("File name %1 is not an NC file name (letters, digits and _, a dot and a type)").arg(name);
    if (match.capturedLength(1) > 3)
        return QStringLiteral("File type %1 is not an NC file type (at most three letters or digits)").arg(match.captured(1));
    return QString();
}

// Drops the address family from the peer text shown to the operator; both prefixes are five
// characters long. A peer in another form is shown unchanged.
QString senderText(const QString &peer)
{
    if (peer.startsWith(QLatin1String("ipv4:")) || peer.startsWith(QLatin1String("ipv6:")))
        return peer.mid(5);
    return peer;
}

} // namespace

CSiemensNC::CSiemensNC(const QString &dataDir, Gleanix *owner)
    : m_pOwner(owner)
    , m_pApi(std::make_unique<CSiemensAPIOperate>())
    , m_appDir(dataDir)
{
    // Looks for the OemDir folder as a whole path component, with a slash on both sides. What
    // stands before it is the installation root, below which HmiDir holds versions.xml. At
    // position 0 the root would be empty, and with no match indexOf gives -1; in both cases
    // m_versionsXmlPath stays empty.
    const int oem = dataDir.indexOf(QLatin1Char('/') + QLatin1String(GleanixLayout::OemDir) + QLatin1Char('/'));
    if (oem >= 1)
        m_versionsXmlPath = QStringLiteral("%1/%2/versions.xml").arg(dataDir.left(oem), QLatin1String(GleanixLayout::HmiDir));
    // The helpers borrow this pointer and do not own it, so m_pApi has to exist before the first
    // of them and go after the last.
    CSiemensAPI *api = m_pApi.get();
    m_pInteractive = std::make_unique<CSiemensInteractive>(dataDir, api);
    m_pTvxResultMonitor = std::make_unique<CSiemensTvxResultMonitor>(api, this);
    m_pStatusMonitor = std::make_unique<CSiemensStatusMonitor>(api);
    m_pDialogMonitor = std::make_unique<CSiemensDialogMonitor>(api, this);
    m_pFindSphereCenterMonitor = std::make_unique<CSiemensFindSphereCenterMonitor>(api, this);
    m_pAxisPosMonitor = std::make_unique<CSiemensAxisPosMonitor>(api, false);
}

CSiemensNC::~CSiemensNC()
{
    // The monitors go first, the NC access object they use last.
    m_pStatusMonitor.reset();
    m_pDialogMonitor.reset();
    m_pFindSphereCenterMonitor.reset();
    m_pAxisPosMonitor.reset();
    m_pTvxResultMonitor.reset();
    m_pInteractive.reset();
    m_pApi.reset();
}

// Reads the machine data once, before the helpers start; getMachineConfigXml later answers from
// this stored copy, so start() has to run before it. The return value is always 0.
int CSiemensNC::start()
{
    m_pApi->getMachineInfo(m_machineInfo, m_versionsXmlPath);
    m_pInteractive->start();
    m_pStatusMonitor->start();
    m_pDialogMonitor->start();
    m_pFindSphereCenterMonitor->start();
    m_pAxisPosMonitor->start();
    m_pTvxResultMonitor->start();
    return 0;
}

// Returns true if the client may use the path, and tells in isNC on which side it lies. An NC path
// passes without a scope check; a local one has to be allowed by CDownloadScope relative to
// m_appDir, which also supplies the reason. If the side cannot be determined, the path is refused.
bool CSiemensNC::checkClientPath(const QString &path, bool &isNC, QString &errInfo)
{
    const long code = m_pApi->isPathNC(path, isNC);
    if (code != 0)
        return fail(errInfo, QStringLiteral("Cannot check if path is NC (%1)").arg(formatErrorCode(code)));
    return isNC || CDownloadScope::allows(m_appDir, path, errInfo);
}

// True means that the question was answered, not that the file exists: a missing file gives true
// with isExists false. The path check comes first, so a refused path is never looked up.
bool CSiemensNC::checkFile(const QString &fileName, bool &isExists, bool &isNC, QString &errInfo)
{
    if (!checkClientPath(fileName, isNC, errInfo))
        return false;
    const long code = m_pApi->exists(fileName, isExists);
    if (isNC) {
        if (code != 0)
            return fail(errInfo, QStringLiteral("Cannot check if file exists (%1)").arg(formatErrorCode(code)));
    } else if (code != 0 || !isExists) {
        // For a local path the file service does not have the last word: if it fails or finds
        // nothing, the file system is asked directly. An NC path has no such second source, so
        // there an error ends the check.
        isExists = FileExists(fileName);
    }
    return true;
}

// Gives the caller a local path to send from: the file itself if it can be opened here, otherwise
// a temporary copy. With dstFileNeedRemove true, the caller has to delete the file after use; with
// false it is the original and must stay.
bool CSiemensNC::downloadFile(const QString &srcFileName, QString &dstFileName,
                              bool &dstFileNeedRemove, QString &errInfo)
{
    bool isExists = false;
    bool isNC = false;
    if (!checkFile(srcFileName, isExists, isNC, errInfo))
        return false;
    if (!isExists)
        return fail(errInfo, QStringLiteral("File not found"));
    if (!isNC && QFileInfo(srcFileName).isFile()) {
        // The library opens the file itself: one that cannot be opened is refused here, so
        // that no download is logged as done that the client never gets.
        QFile file(srcFileName);
        if (!file.open(QIODevice::ReadOnly))
            return fail(errInfo, QStringLiteral("Cannot open file (%1)").arg(file.errorString()));
        // The real path that was checked: the server library sends only the file it finds
        // there when it opens it, so a link put in its place meanwhile leads nowhere.
        dstFileName = QFileInfo(srcFileName).canonicalFilePath();
        dstFileNeedRemove = false;
        return true;
    }
    // An NC file, or one the file service reaches under a name the library cannot open (a
    // network share): the library gets a copy.
    dstFileNeedRemove = true;
    // A fresh UUID for each call keeps simultaneous downloads of the same file from sharing one
    // temporary name.
    dstFileName = QStringLiteral("%1/%2.tmp").arg(CAppCfg::instance().GetTempDir(), CreateUuidString());
    MakeDirectory(dstFileName, true);
    const long code = m_pApi->copyFile(srcFileName, dstFileName);
    if (code != 0)
        return fail(errInfo, QStringLiteral("Cannot copy file (%1)").arg(formatErrorCode(code)));
    // Only possible after the copy, because canonicalFilePath() returns an empty string for a file
    // that does not exist.
    dstFileName = QFileInfo(dstFileName).canonicalFilePath();
    return true;
}

// Moves a received file into the folder for its type: 0 macros, 1 programs, 2 reports. Type and
// name are checked before anything is created or moved, so a refusal there leaves filePath where
// it was. dstFilePath is filled in before the later checks and is valid as a result only when true
// is returned.
bool CSiemensNC::uploadFile(int fileType, const QString &filePath, QString &dstFilePath,
                            QString &errInfo)
{
    const CAppCfg &cfg = CAppCfg::instance();
    const QString name = GetFileName(filePath);
    QString folder;
    switch (fileType) {
    case 0:
        folder = cfg.GetMacroDir();
        break;
    case 1:
        folder = cfg.GetProgramDir();
        break;
    case 2:
        if (!HasFileSuffix(filePath, QStringLiteral(".pdf")))
            return fail(errInfo, QStringLiteral("Only support PDF report file"));
        folder = cfg.GetReportDir();
        break;
    default:
        return fail(errInfo, QStringLiteral("Unknown file type %1").arg(fileType));
    }
    dstFilePath = QStringLiteral("%1/%2").arg(folder, name);

    bool isNC = false;
    long code = m_pApi->isPathNC(dstFilePath, isNC);
    if (code != 0)
        return fail(errInfo, QStringLiteral("Cannot check if path is NC (%1)").arg(formatErrorCode(code)));
    // The name rule holds only for targets on the NC; a local folder takes names such as
    // "part-1.spf".
    const QString refusal = isNC ? ncNameRefusal(name) : QString();
    if (!refusal.isEmpty())
        return fail(errInfo, refusal);
    bool folderExists = false;
    // A failed query counts as a missing folder; createFolder then decides whether the upload can
    // go on.
    if (m_pApi->exists(folder, folderExists) != 0 || !folderExists) {
        code = m_pApi->createFolder(folder);
        if (code != 0) {
            const QString reason = isPathTooLong(code) ? QStringLiteral("Folder path is too long")
                                                       : formatErrorCode(code);
            return fail(errInfo, QStringLiteral("Cannot create folder %1 (%2)").arg(folder, reason));
        }
    }

    const QString reportFormName = QStringLiteral("formReport");
    // Stays null for macros and programs, or without an owner, which switches off the form steps
    // below. A form obtained here has to be given back with releaseFormRef on both ways out, after
    // a failed move as well as after a successful one.
    SlGfwDialogForm *pReport = (fileType == 2 && m_pOwner) ? m_pOwner->formRef(reportFormName) : nullptr;
    if (pReport)
        QMetaObject::invokeMethod(pReport, "closeReport", Q_ARG(QString, QString()));

    // Runs between closeReport and loadReport, so that the form is not showing a report while a
    // file of the same name replaces it.
    code = m_pApi->moveFile(filePath, dstFilePath);
    // The plain file system move is a second try for local targets only. code keeps the error of
    // the file service, so if both tries fail, the message below gives the reason of the first.
    const bool moved = code == 0 || (!isNC && MoveFile(filePath, dstFilePath, true));
    if (!moved) {
        errInfo = isPathTooLong(code)
            ? QStringLiteral("File name is too long")
            : QStringLiteral("Cannot move file %1 to folder %2 (%3)").arg(name, folder, formatErrorCode(code));
        if (pReport)
            m_pOwner->releaseFormRef(reportFormName);
        return false;
    }
    if (pReport) {
        pReport->setStatusBarElementText(QStringLiteral("Received report file"), 0);
        QMetaObject::invokeMethod(pReport, "loadReport", Q_ARG(QString, dstFilePath));
        m_pOwner->releaseFormRef(reportFormName);
    }
    // Old reports are cleared only after the new one has been moved in; a failed upload has
    // returned before this and removes none.
    if (fileType == 2)
        RemoveOldFiles(folder, {QStringLiteral("*.pdf")}, 1, false);
    return true;
}

bool CSiemensNC::selectProgram(const QString &prgFileName, QString &errInfo)
{
    // A local file outside the installation is refused as a download is, before its existence
    // is looked at: the answer must not tell which files the computer holds.
    bool isNC = false;
    if (!checkClientPath(prgFileName, isNC, errInfo))
        return false;
    bool isExists = false;
    m_pApi->exists(prgFileName, isExists);
    if (!isExists)
        return fail(errInfo, QStringLiteral("Program does not exist"));
    const long code = m_pApi->selectProgram(prgFileName, SelectChannel);
    if (code != 0)
        return fail(errInfo, QStringLiteral("Cannot select program (%1)").arg(formatErrorCode(code)));
    return true;
}

// Checks that need no access to the NC, so a senseless request is refused without asking it. They
// also guarantee index >= 0 and count >= 1 for checkRParameterAddress.
bool CSiemensNC::checkRParameterRange(int index, int count, QString &errInfo)
{
    if (index < 0)
        return fail(errInfo, QStringLiteral("Invalid index"));
    if (count < 1)
        return fail(errInfo, QStringLiteral("Invalid count"));
    return true;
}

bool CSiemensNC::checkRParameterAddress(int index, int count, QString &errInfo)
{
    int n = 0;
    if (m_pApi->getNumRParams(n) != NcStatus::Ok)
        return fail(errInfo, QStringLiteral("Cannot get the count of R variable"));
    // The sum is taken in 64 bits, since index 2147483647 plus 1 would overflow an int and could
    // slip through. With n = 100, index 90 and count 10 give 100 and pass, as 99 is the last one
    // touched; index 91 gives 101 and is refused with the range [0, 99].
    if (qint64(index) + count > n)
        return fail(errInfo, QStringLiteral("Address out of range [0, %1]").arg(n - 1));
    return true;
}

bool CSiemensNC::readRVariables(int index, int count, QList<double> &values, QString &errInfo)
{
    if (!checkRParameterRange(index, count, errInfo))
        return false;
    if (!checkRParameterAddress(index, count, errInfo))
        return false;
    if (m_pApi->readRParams(index, count, values) != NcStatus::Ok)
        return fail(errInfo, QStringLiteral("Cannot read R variable"));
    return true;
}

// All checks come before the single write call, so a request with one bad value, or with a count
// that differs from the size of the list, writes nothing.
bool CSiemensNC::writeRVariables(int index, int count, const QList<double> &values, QString &errInfo)
{
    if (!checkRParameterRange(index, count, errInfo))
        return false;
    // A NaN or an infinity is no value an NC may compute with.
    if (count != values.size() || !std::all_of(values.cbegin(), values.cend(), [](double v) { return std::isfinite(v); }))
        return fail(errInfo, QStringLiteral("Invalid values"));
    if (!checkRParameterAddress(index, count, errInfo))
        return false;
    if (m_pApi->writeRParams(index, count, values) != NcStatus::Ok)
        return fail(errInfo, QStringLiteral("Cannot write R variable"));
    return true;
}

// Switches to the application and returns the screen that was active before, or the fallback if
// there was none, which is then opened. The active screen has to be asked for before the area is
// switched. m_pOwner must not be null; both callers check it first.
QString CSiemensNC::bringOwnerToFront(const QString &emptyScreenFallback)
{
    QString screen = m_pOwner->activeScreen();
    m_pOwner->switchToArea(QStringLiteral("Vorlane"), QStringLiteral("Gleanix"), QString(), false);
    if (screen.isEmpty()) {
        screen = emptyScreenFallback;
        m_pOwner->switchToScreen(screen, QString());
    }
    return screen;
}

// Shows the message and does not return until the modal screen has ended. closeMessageBox can be
// called in the meantime and leaves its reason in m_shownMessage. clickedButton and inputValue
// count only if true is returned, as one of them may be set even when the result is refused.
bool CSiemensNC::showMessageBox(const QString &peer, unsigned long long id, int type, int style,
                                const QString &messageText, const QString &inputName,
                                int &clickedButton, QString &inputValue, QString &errInfo)
{
    const QString invalid = QStringLiteral("Invalid result of the message dialog");
    if (!m_pOwner)
        return fail(errInfo, invalid);
    // A type or style outside the known range is not an error but is shown as 0: style 6 becomes
    // style 0.
    if (type < 0 || type > 1)
        type = 0;
    if (style < 0 || style > 5)
        style = 0;
    const QString backScreen = bringOwnerToFront(QStringLiteral("screenLog"));
    // One substitution pass: a client's message text may itself contain "%1". The texts of
    // the asking side travel encoded, so that none of them can set another property.
    const QString args =
        QStringLiteral("-slgfwprop1 formIMSG.propCaption=%1 -slgfwprop2 formIMSG.propBackScreen=%2 "
                       "-slgfwprop3 formIMSG.propMsgID=%3 -slgfwprop4 formIMSG.propMsgType=%4 "
                       "-slgfwprop5 formIMSG.propMsgStyle=%5 -slgfwprop6 formIMSG.propMessageText=%6 "
                       "-slgfwprop7 formIMSG.propInputName=%7 -slgfwprop8 formIMSG.propSender=%8")
            .arg(QStringLiteral("Interactive Message"), backScreen, QString::number(id),
                 QString::number(type), QString::number(style), EncodePropertyValue(messageText),
                 EncodePropertyValue(inputName), EncodePropertyValue(senderText(peer)));
    // An NC question that finds the panel taken fails at once and must not forget the box
    // that is shown.
    const SShownMessage outer = m_shownMessage;
    // Has to be set before execModalScreen, because closeMessageBox compares peer and id with it
    // while the box is open. The empty endReason marks a box that nobody has closed from outside.
    m_shownMessage = SShownMessage{true, peer, id, QString()};
    const QVariant result = m_pOwner->execModalScreen(QStringLiteral("screenIMSG"), args);
    // Taken out before the outer entry is put back, which would overwrite it. It is looked at
    // before the result, so a box closed by its sender is reported with that reason and not as an
    // invalid answer.
    const QString endReason = m_shownMessage.endReason;
    m_shownMessage = outer;
    if (!endReason.isEmpty())
        return fail(errInfo, QStringLiteral("Message closed unanswered: %1").arg(endReason));
    if (!result.isValid())
        return fail(errInfo, CMessagePanel::endedByPanelText());
    const QVariantList list = result.toList();
    if (result.type() != QVariant::List || list.size() < 2)
        return fail(errInfo, invalid);
    // The types are compared exactly, because toInt() would turn a missing or foreign value into
    // 0, which could not be told from a real button number.
    const bool buttonOk = list.at(0).type() == QVariant::Int;
    const bool inputOk = list.at(1).type() == QVariant::String;
    if (buttonOk)
        clickedButton = list.at(0).toInt();
    if (inputOk)
        inputValue = list.at(1).toString();
    if (!buttonOk || !inputOk)
        return fail(errInfo, invalid);
    errInfo.clear();
    return true;
}

// Closes the box only if both the peer and the id are those of the one on display. A late request
// for a box already answered, or one with the id of another peer, therefore does nothing.
void CSiemensNC::closeMessageBox(const QString &peer, unsigned long long id, const QString &reason)
{
    if (!m_pOwner || !m_shownMessage.shown || m_shownMessage.peer != peer || m_shownMessage.id != id)
        return;
    const QString formName = QStringLiteral("formIMSG");
    if (auto *pForm = qobject_cast<GleanixFormIMSG *>(m_pOwner->formRef(formName))) {
        // Stored before the form is closed, since showMessageBox reads it as soon as the modal
        // screen returns; set later, it would be missed.
        m_shownMessage.endReason = reason;
        pForm->closeUnanswered();
        m_pOwner->releaseFormRef(formName);
    }
}

bool CSiemensNC::getMachineConfigXml(QString &fileContent, QString &errInfo)
{
    return CMachineInfo::appendMachineConfigXml(m_machineInfo, fileContent, errInfo);
}

bool CSiemensNC::getCalibrationXml(QString &fileContent, QString &errInfo)
{
    return CMachineInfo::getCalibrationXml(*m_pApi, fileContent, errInfo);
}

bool CSiemensNC::getSkipPosition(double &x, double &y, double &z, double &a, double &b, double &c,
                                 QString &)
{
    x = y = z = a = b = c = 0;
    return true;
}

// Only queues the file and returns; the interpreter works on it at a later timer tick, so the
// caller must leave the file in place.
void CSiemensNC::queueReqFile(const QString &reqFilePath)
{
    m_pInteractive->addReqFile(reqFilePath);
}

int CSiemensNC::writeFindSphereParams(double p1, double p2, int p3)
{
    return m_pApi->writeFindSphereParams(p1, p2, p3);
}

int CSiemensNC::writeTvxFile(int value)
{
    return m_pApi->writeTvxFile(value);
}

void CSiemensNC::setReportFormStatusBarText(const QString &text)
{
    if (m_pOwner)
        m_pOwner->SetReportFormStatusBarText(text);
}

// Hands the result to the form if it exists; with mode 2 the application also comes to the front,
// whether or not the form was there. Without an owner nothing happens.
void CSiemensNC::showFindSphereCenter(int mode, double x, double y, double z)
{
    if (!m_pOwner)
        return;
    const QString formName = QStringLiteral("formFindSphereCenter");
    if (SlGfwDialogForm *pForm = m_pOwner->formRef(formName)) {
        if (auto *pSphereForm = qobject_cast<GleanixFormFindSphereCenter *>(pForm))
            pSphereForm->showResult(mode, x, y, z);
        // Stands outside the cast check, because the reference was taken by formRef whatever class
        // the form turns out to have.
        m_pOwner->releaseFormRef(formName);
    }
    if (mode == 2)
        bringOwnerToFront(QStringLiteral("screenFindSphereCenter"));
}
