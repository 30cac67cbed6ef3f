/*
 * Sets up an installation in a temporary folder, runs gleanix-host on it as a child process and
 * controls it through separate gleanix-ctl runs. prepare has to succeed first, then start,
 * startWithServer or runToExit launch the host through startProcess. The waiting functions poll
 * the log file or gleanix-ctl until a deadline. Most failures come back as false with a text in
 * errInfo, which leaves the reporting to the test. m_pHost is kept after the host has ended, so
 * its exit code and output can still be read until the next start replaces it.
 */
#include "HostFixture.h"

#include "GleanixLayout.h"
#include "ParentBoundProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QThread>

namespace {

// Polling interval while waiting for another process (its socket, its log).
constexpr int PollIntervalMs = 25;
// A free port can be taken by another process before the host binds it.
constexpr int StartAttempts = 3;

// An unset or empty variable gives an empty string. Without that case QDir would turn the empty
// path into the current folder, and the check in prepare would not notice the missing setting.
QString environmentDir(const char* pName)
{
    const QString dir = qEnvironmentVariable(pName);
    return dir.isEmpty() ? QString() : QDir(dir).absolutePath();
}

} // namespace

CHostFixture::CHostFixture() = default;

// Runs before the members are destroyed, so the temporary folder is still there while the host
// shuts down. stop also returns false for a host that ended with an error; kill then finds nothing
// running and does nothing.
CHostFixture::~CHostFixture()
{
    if (isRunning()) {
        QString errInfo;
        if (!stop(errInfo, 5000)) {
            kill();
        }
    }
}

QString CHostFixture::buildDir()
{
    return environmentDir("GLEANIX_BUILD_DIR");
}

QString CHostFixture::sourceDir()
{
    return environmentDir("GLEANIX_SOURCE_DIR");
}

QString CHostFixture::executable(const QString& name)
{
    return buildDir() + QStringLiteral("/bin/") + name;
}

QString CHostFixture::testPlugin()
{
    return buildDir() + QStringLiteral("/lib/testplugin/libgleanix.so");
}

bool CHostFixture::prepare(QString& errInfo, const QString& pluginFile, const QStringList& extraArgs)
{
    // Checked first because the paths below are joined from these folders; an empty build folder
    // would turn them into paths from the root, such as /bin/NAME.
    if (!m_tempDir.isValid() || buildDir().isEmpty() || sourceDir().isEmpty()) {
        errInfo = QStringLiteral("no temporary folder, or GLEANIX_BUILD_DIR / GLEANIX_SOURCE_DIR not set");
        return false;
    }
    QStringList args = {sourceDir() + QStringLiteral("/scripts/prepare-install.sh"), buildDir(), installDir()};
    if (!pluginFile.isEmpty()) {
        args << QStringLiteral("--plugin") << pluginFile;
    }
    args << extraArgs;
    QProcess script;
    // Merging both channels puts the script's error messages into errInfo together with its normal
    // output, in the order they were written.
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), args);
    // waitForFinished also returns false when bash cannot be started. The exit code means
    // something only after a normal exit, so the exit status is tested before it.
    if (!script.waitForFinished(DefaultTimeoutMs) || script.exitStatus() != QProcess::NormalExit
        || script.exitCode() != 0) {
        errInfo = QStringLiteral("prepare-install.sh failed: %1").arg(QString::fromLocal8Bit(script.readAll()));
        return false;
    }
    return true;
}

// Port 0 lets the system choose a free port. The probe stops listening when it goes out of scope,
// so the port is free on return but not reserved, which is why startWithServer may need several
// attempts.
quint16 CHostFixture::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Only the given keys change; others already in the file keep their values.
void CHostFixture::setSettings(const QMap<QString, QString>& values)
{
    QSettings ini(cfgDir() + QStringLiteral("/TVXNC.INI"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("TVXNC"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(it.key(), it.value());
    ini.endGroup();
    // Writes the file now, since the host reads it from another process.
    ini.sync();
}

bool CHostFixture::startWithServer(quint16& port, QString& errInfo, int nTimeoutMs, const QString& address)
{
    const QString failed = QStringLiteral("Cannot start ORLO Net Server.");
    for (int nAttempt = 0; nAttempt < StartAttempts; ++nAttempt) {
        port = freePort();
        setSettings({{QStringLiteral("orlonetserverenable"), QStringLiteral("1")},
                     {QStringLiteral("orlonetserverip"), address},
                     {QStringLiteral("orlonetserverport"), QString::number(port)}});
        // The log may still hold the failure line of an earlier attempt, so only a rise in the
        // count matters: with one old line the count must reach 2 before this attempt is given up.
        const int nFailedBefore = readLog().count(failed);
        if (!start(errInfo, nTimeoutMs))
            return false;
        // The text includes the port, so a success line from an earlier start on a different port
        // does not match.
        const QString started = QStringLiteral("Start ORLO Net Server succeeded. Address=%1:%2").arg(address).arg(port);
        // The time starts after the host has answered, so start and the wait for the server each
        // get the full timeout.
        QDeadlineTimer deadline(nTimeoutMs);
        while (!deadline.hasExpired()) {
            const QString log = readLog();
            if (log.contains(started))
                return true;
            if (log.count(failed) > nFailedBefore)
                break;
            QThread::msleep(PollIntervalMs);
        }
        // Tells a timeout from the break above. A timeout ends the call with the host still
        // running, while a reported failure leads to another port.
        if (deadline.hasExpired()) {
            errInfo = QStringLiteral("the log %1 does not show \"%2\"").arg(logFile(), started);
            return false;
        }
        // The host must be gone before the next attempt, because startProcess refuses to start a
        // second one.
        if (!stop(errInfo, nTimeoutMs))
            return false;
    }
    errInfo = QStringLiteral("the server did not start on %1 free ports in a row: %2").arg(StartAttempts).arg(readLog().right(2000));
    return false;
}

// Repeats "show" until the host answers it, so on success the control socket is ready for ctl. The
// deadline is looked at only between the calls, and one call may itself take nTimeoutMs or more,
// so the total can exceed the timeout.
bool CHostFixture::start(QString& errInfo, int nTimeoutMs)
{
    if (!startProcess(errInfo)) {
        return false;
    }
    QDeadlineTimer deadline(nTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_pHost->state() == QProcess::NotRunning) {
            errInfo = QStringLiteral("gleanix-host exited with code %1: %2").arg(m_pHost->exitCode()).arg(standardError());
            return false;
        }
        QJsonObject answer;
        // Kept apart from errInfo, since failed calls are normal until the host has opened its
        // socket.
        QString ctlError;
        int nCtlExit = 0;
        if (ctl({QStringLiteral("show")}, answer, ctlError, &nCtlExit, nTimeoutMs)) {
            return true;
        }
        QThread::msleep(PollIntervalMs);
    }
    errInfo = QStringLiteral("gleanix-host does not answer on its control socket: %1").arg(standardError());
    return false;
}

// Does not judge how the host ended; the caller reads exitCode and exitStatus afterwards.
bool CHostFixture::runToExit(QString& errInfo, int nTimeoutMs)
{
    return startProcess(errInfo) && waitForExit(nTimeoutMs, errInfo);
}

// The host first confirms the quit command, then gets up to nTimeoutMs more to exit. On a timeout
// it is left running, and the caller decides whether to kill it.
bool CHostFixture::stop(QString& errInfo, int nTimeoutMs)
{
    if (!isRunning()) {
        errInfo = QStringLiteral("gleanix-host is not running");
        return false;
    }
    QJsonObject answer;
    if (!ctl({QStringLiteral("quit")}, answer, errInfo, nullptr, nTimeoutMs)) {
        return false;
    }
    if (!waitForExit(nTimeoutMs, errInfo)) {
        return false;
    }
    if (m_pHost->exitStatus() != QProcess::NormalExit || m_pHost->exitCode() != 0) {
        errInfo = QStringLiteral("gleanix-host ended with code %1: %2").arg(m_pHost->exitCode()).arg(standardError());
        return false;
    }
    return true;
}

// Only the exit within the time counts here; unlike stop, it accepts any exit code or status.
bool CHostFixture::terminate(QString& errInfo, int nTimeoutMs)
{
    if (!isRunning()) {
        errInfo = QStringLiteral("gleanix-host is not running");
        return false;
    }
    m_pHost->terminate();
    return waitForExit(nTimeoutMs, errInfo);
}

void CHostFixture::kill()
{
    if (isRunning()) {
        m_pHost->kill();
        // Waiting collects the ended process, so isRunning is false afterwards and a new start is
        // possible.
        m_pHost->waitForFinished(DefaultTimeoutMs);
    }
}

qint64 CHostFixture::processId() const
{
    return m_pHost ? m_pHost->processId() : 0;
}

bool CHostFixture::isRunning() const
{
    return m_pHost && m_pHost->state() != QProcess::NotRunning;
}

// Gives -1 when no host was started, so a check for 0 cannot pass by accident.
int CHostFixture::exitCode() const
{
    return m_pHost ? m_pHost->exitCode() : -1;
}

// Reports a crash when no host was started, so a check for a normal exit fails.
QProcess::ExitStatus CHostFixture::exitStatus() const
{
    return m_pHost ? m_pHost->exitStatus() : QProcess::CrashExit;
}

bool CHostFixture::ctlStep(const QStringList& args, QJsonObject* pAnswer)
{
    QJsonObject answer;
    QString errInfo;
    if (!ctl(args, answer, errInfo)) {
        qWarning("gleanix-ctl %s: %s", qPrintable(args.join(QLatin1Char(' '))), qPrintable(errInfo));
        return false;
    }
    // The caller's object is written only on success and keeps its old content otherwise.
    if (pAnswer != nullptr)
        *pAnswer = answer;
    return true;
}

bool CHostFixture::ctl(const QStringList& args, QJsonObject& answer, QString& errInfo, int* pExitCode,
                       int nTimeoutMs)
{
    QProcess process;
    process.start(executable(QStringLiteral("gleanix-ctl")),
                  QStringList{QStringLiteral("--install"), installDir(), QStringLiteral("--timeout"),
                              QString::number(nTimeoutMs)}
                      + args);
    // gleanix-ctl gets nTimeoutMs as its own limit. The 5 extra seconds let it give up by itself
    // and print a reason before it is killed here.
    if (!process.waitForFinished(nTimeoutMs + 5000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        errInfo = QStringLiteral("gleanix-ctl %1 did not finish").arg(args.join(QLatin1Char(' ')));
        return false;
    }
    // Set for a refused command too, as long as gleanix-ctl ended normally; otherwise the caller's
    // value stays as it was.
    if (pExitCode != nullptr) {
        *pExitCode = process.exitCode();
    }
    const QByteArray output = process.readAllStandardOutput();
    const QJsonDocument document = QJsonDocument::fromJson(output);
    // Empty output or text that is not a JSON object ends here, and the reason is then taken from
    // standard error.
    if (!document.isObject()) {
        errInfo = QStringLiteral("gleanix-ctl %1: %2").arg(args.join(QLatin1Char(' ')),
                                                          QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    answer = document.object();
    // A missing "ok" counts as false. answer is already filled at this point, so the caller can
    // look at it even when the command was refused.
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        errInfo = answer.value(QStringLiteral("error")).toString();
        return false;
    }
    return true;
}

QJsonObject CHostFixture::show()
{
    QJsonObject answer;
    QString errInfo;
    return ctl({QStringLiteral("show")}, answer, errInfo) ? answer : QJsonObject();
}

QJsonObject CHostFixture::cliJson(quint16 port, const QStringList& args) const
{
    QProcess process;
    process.start(executable(QStringLiteral("orlo-cli")),
                  QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port),
                              QStringLiteral("--app-dir"), applDir(), QStringLiteral("--json")}
                      + args);
    // After 60 seconds the program is killed and whatever it printed is parsed; incomplete JSON
    // gives an empty object. The exit code is not looked at.
    if (!process.waitForFinished(60000))
        process.kill();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// nIndex counts from 1, so 1 is the first array element. 0, an index past the end or an unknown
// menu gives an empty object.
QJsonObject CHostFixture::softkey(const QJsonObject& state, const QString& menuName, int nIndex)
{
    const QJsonArray menu = state.value(QStringLiteral("softkeys")).toObject().value(menuName).toArray();
    return nIndex >= 1 && nIndex <= menu.size() ? menu.at(nIndex - 1).toObject() : QJsonObject();
}

QString CHostFixture::installDir() const
{
    return m_tempDir.path() + QStringLiteral("/install");
}

QString CHostFixture::applDir() const
{
    return QStringLiteral("%1/%2").arg(installDir(), QLatin1String(GleanixLayout::ApplDir));
}

QString CHostFixture::cfgDir() const
{
    return QStringLiteral("%1/%2").arg(installDir(), QLatin1String(GleanixLayout::CfgDir));
}

QString CHostFixture::dialogConfigFile() const
{
    return QStringLiteral("%1/%2/gleanix-dialog.conf").arg(installDir(), QLatin1String(GleanixLayout::HmiCfgDir));
}

QString CHostFixture::ncDir() const
{
    return installDir() + QStringLiteral("/nc");
}

QString CHostFixture::logFile() const
{
    return applDir() + QStringLiteral("/logs/Gleanix.log");
}

// A log that does not exist yet reads as empty, so the waiting loops can start before the host has
// created it.
QString CHostFixture::readLog() const
{
    return readFile(logFile());
}

bool CHostFixture::waitForLog(const QString& text, QString& errInfo, int nTimeoutMs) const
{
    QDeadlineTimer deadline(nTimeoutMs);
    // Looks at the text before the deadline, so a line already there succeeds even with a timeout
    // of 0. The whole file is searched, so a line from an earlier start counts as well.
    while (!readLog().contains(text)) {
        if (deadline.hasExpired()) {
            errInfo = QStringLiteral("the log %1 does not show \"%2\"").arg(logFile(), text);
            return false;
        }
        QThread::msleep(PollIntervalMs);
    }
    return true;
}

// Returns as soon as the host has accepted the script; waitForScript takes nId to follow it to the
// end.
bool CHostFixture::play(const QStringList& steps, int& nId, QString& errInfo)
{
    QJsonObject answer;
    if (!ctl(QStringList{QStringLiteral("nc"), QStringLiteral("play")} + steps, answer, errInfo)) {
        return false;
    }
    nId = answer.value(QStringLiteral("id")).toInt();
    return true;
}

bool CHostFixture::waitForScript(int nId, QString& errInfo, int nTimeoutMs)
{
    QDeadlineTimer deadline(nTimeoutMs);
    for (;;) {
        QJsonObject answer;
        if (!ctl({QStringLiteral("nc"), QStringLiteral("play-status"), QString::number(nId)}, answer, errInfo)) {
            return false;
        }
        const bool bFinished = answer.value(QStringLiteral("finished")).toBool();
        const QString error = answer.value(QStringLiteral("error")).toString();
        // Fails for a script that ended with an error or one still unfinished at the deadline. A
        // script that finished without an error passes even if the time is up. Script 7 stuck
        // after 2 of 5 steps gives "script 7 stopped after 2 of 5 steps: still waiting".
        if ((bFinished && !error.isEmpty()) || (!bFinished && deadline.hasExpired())) {
            errInfo = QStringLiteral("script %1 stopped after %2 of %3 steps: %4")
                          .arg(nId)
                          .arg(answer.value(QStringLiteral("done")).toInt())
                          .arg(answer.value(QStringLiteral("steps")).toInt())
                          .arg(error.isEmpty() ? QStringLiteral("still waiting") : error);
            return false;
        }
        if (bFinished) {
            return true;
        }
        QThread::msleep(PollIntervalMs);
    }
}

QString CHostFixture::standardOutput() const
{
    return readFile(m_tempDir.path() + QStringLiteral("/host.out"));
}

QString CHostFixture::standardError() const
{
    return readFile(m_tempDir.path() + QStringLiteral("/host.err"));
}

void CHostFixture::setKeepInstallation(bool bKeep)
{
    m_tempDir.setAutoRemove(!bKeep);
}

void CHostFixture::setLauncher(const QStringList& command)
{
    // Takes effect at the next start; an empty list starts the host directly.
    m_launcher = command;
}

bool CHostFixture::startProcess(QString& errInfo)
{
    if (isRunning()) {
        errInfo = QStringLiteral("gleanix-host is already running");
        return false;
    }
    // A new object for every start, which drops the exit code and status of the previous run.
    m_pHost = std::make_unique<CParentBoundProcess>();
    // Without a runtime folder Qt warns on every start, which would hide the host's own
    // messages on its standard error.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtimeDir = m_tempDir.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtimeDir);
        // Qt expects this folder to be accessible to its owner alone and warns about wider
        // permissions.
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The environment set here replaces the inherited one, so it starts from a copy of the
        // test's own variables.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        m_pHost->setProcessEnvironment(environment);
    }
    // Output goes to files: a pipe nobody reads would stall a chatty host.
    m_pHost->setStandardOutputFile(m_tempDir.path() + QStringLiteral("/host.out"));
    m_pHost->setStandardErrorFile(m_tempDir.path() + QStringLiteral("/host.err"));
    QStringList command = m_launcher;
    command += {executable(QStringLiteral("gleanix-host")), QStringLiteral("--install"), installDir(),
                QStringLiteral("--headless")};
    // The list is passed by reference, so start sees it after takeFirst has removed the program,
    // whichever argument is evaluated first. With a launcher the program is the launcher, and the
    // host's path is one of its arguments.
    m_pHost->start(command.takeFirst(), command);
    // With a launcher, success means only that the launcher is running; start finds out whether
    // the host itself answers.
    if (!m_pHost->waitForStarted(DefaultTimeoutMs)) {
        errInfo = QStringLiteral("cannot start %1: %2").arg(m_pHost->program(), m_pHost->errorString());
        return false;
    }
    return true;
}

// Needs an existing m_pHost, so it is called only after a start. A host that overruns the time is
// not killed here.
bool CHostFixture::waitForExit(int nTimeoutMs, QString& errInfo)
{
    if (!m_pHost->waitForFinished(nTimeoutMs)) {
        errInfo = QStringLiteral("gleanix-host did not exit within %1 ms").arg(nTimeoutMs);
        return false;
    }
    return true;
}

// nIndex counts from 0, unlike in softkey. An unknown bar or an index out of range gives an empty
// text.
QString CHostFixture::barText(const QJsonObject& state, const QString& bar, int nIndex)
{
    return state.value(bar).toObject().value(QStringLiteral("texts")).toArray().at(nIndex).toString();
}

bool CHostFixture::writeFile(const QString& fileName, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    // Opening fails if the folder could not be made, so the result covers mkpath too; a short
    // write also counts as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QString CHostFixture::readFile(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened gives the same empty text as an empty file.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
