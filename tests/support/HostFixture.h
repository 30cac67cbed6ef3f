#pragma once

#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Runs gleanix-host for an end-to-end test, the way an operator's machine would:
//
//   CHostFixture host;
//   QString errInfo;
//   QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));      // scripts/prepare-install.sh
//   QVERIFY2(host.start(errInfo), qPrintable(errInfo));        // gleanix-host --headless
//   QJsonObject answer;
//   QVERIFY2(host.ctl({"softkey", "myHu", "2"}, answer, errInfo), qPrintable(errInfo));
//   QCOMPARE(answer.value("screen").toString(), QString("screenLog"));
//   QVERIFY(host.waitForLog("Starting Gleanix", errInfo));
//   QVERIFY2(host.stop(errInfo), qPrintable(errInfo));         // gleanix-ctl quit
//
// The installation lives in a temporary folder, removed when the fixture is destroyed
// unless setKeepInstallation(true) (for example when the test failed:
// host.setKeepInstallation(QTest::currentTestFailed())). The build and source trees
// come from GLEANIX_BUILD_DIR and GLEANIX_SOURCE_DIR, which the test registration
// sets. The host's standard output and error go to files in the temporary folder.
// A host still running when the fixture is destroyed is stopped (quit, then killed); one
// whose test process ends without destroying the fixture (an aborted suite) is killed.
class CHostFixture
{
public:
    static constexpr int DefaultTimeoutMs = 20000;

    CHostFixture();
    ~CHostFixture();

    CHostFixture(const CHostFixture&) = delete;
    CHostFixture& operator=(const CHostFixture&) = delete;

    static QString buildDir();
    static QString sourceDir();
    // An executable of the build tree (bin/NAME).
    static QString executable(const QString& name);
    // The test plug-in of the build tree (a libgleanix.so with a recording dialog).
    static QString testPlugin();

    // Prepares the installation with scripts/prepare-install.sh. pluginFile empty:
    // the real plug-in of the build tree. extraArgs go to the script as they are
    // (--new-machine).
    bool prepare(QString& errInfo, const QString& pluginFile = QString(), const QStringList& extraArgs = {});

    // Starts gleanix-host --headless on the installation and waits until it answers
    // on its control socket.
    bool start(QString& errInfo, int nTimeoutMs = DefaultTimeoutMs);
    // Enables the network server on address and a free port in the installation's
    // TVXNC.INI, starts the host and waits until the plug-in has started the server. A port
    // that another process took in the meantime costs a new start on another port.
    bool startWithServer(quint16& port, QString& errInfo, int nTimeoutMs = DefaultTimeoutMs,
                         const QString& address = QStringLiteral("127.0.0.1"));
    // Writes keys of the group TVXNC of the installation's TVXNC.INI (before start).
    void setSettings(const QMap<QString, QString>& values);
    // A TCP port on 127.0.0.1 that nothing listens on right now.
    static quint16 freePort();
    // Starts the host and waits until it has exited on its own (for start failures).
    bool runToExit(QString& errInfo, int nTimeoutMs = DefaultTimeoutMs);
    // Asks the host to quit (gleanix-ctl quit) and waits for its exit; false when it
    // does not exit in time or its exit code is not 0.
    bool stop(QString& errInfo, int nTimeoutMs = DefaultTimeoutMs);
    // SIGTERM, SIGKILL: the host stops without being asked through the socket.
    bool terminate(QString& errInfo, int nTimeoutMs = DefaultTimeoutMs);
    void kill();
    bool isRunning() const;
    // The host's process id, 0 when it is not running.
    qint64 processId() const;
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;

    // Runs gleanix-ctl with the arguments and parses its JSON answer. True when the
    // host answered "ok"; otherwise errInfo holds the host's error or why there was no
    // answer. pExitCode receives gleanix-ctl's exit code.
    bool ctl(const QStringList& args, QJsonObject& answer, QString& errInfo, int* pExitCode = nullptr,
             int nTimeoutMs = DefaultTimeoutMs);
    // ctl as one step of a test: false with a warning that names the command and the error;
    // the answer goes to pAnswer when given.
    bool ctlStep(const QStringList& args, QJsonObject* pAnswer = nullptr);
    // Plays a part program's handshake steps inside the virtual NC (nc play) and gives the
    // script's id.
    bool play(const QStringList& steps, int& nId, QString& errInfo);
    // Waits until the script has run all its steps; errInfo tells how far it came otherwise.
    bool waitForScript(int nId, QString& errInfo, int nTimeoutMs = DefaultTimeoutMs);
    // The answer of "show" (empty when there is none).
    QJsonObject show();
    // orlo-cli --json with args against the server of this installation on 127.0.0.1:port:
    // its one JSON object (empty when it printed none).
    QJsonObject cliJson(quint16 port, const QStringList& args) const;
    // One softkey {index, text, enabled} of a show answer.
    static QJsonObject softkey(const QJsonObject& state, const QString& menuName, int nIndex);
    // Text nIndex of a bar ("caption", "status", ...) of a show answer.
    static QString barText(const QJsonObject& state, const QString& bar, int nIndex);
    // Writes the whole file anew, making its folder when there is none.
    static bool writeFile(const QString& fileName, const QByteArray& content);

    // Folders and files of the installation.
    QString installDir() const;
    QString applDir() const;
    QString cfgDir() const;
    QString dialogConfigFile() const;
    QString ncDir() const;
    QString logFile() const;

    QString readLog() const;
    // Waits until the plug-in's log contains the text.
    bool waitForLog(const QString& text, QString& errInfo, int nTimeoutMs = DefaultTimeoutMs) const;
    QString standardOutput() const;
    QString standardError() const;

    void setKeepInstallation(bool bKeep);
    // The host starts through this command with its own command line after it, as
    // another user for instance ({"setpriv", "--reuid=nobody", ..., "--"}).
    void setLauncher(const QStringList& command);

private:
    bool startProcess(QString& errInfo);
    bool waitForExit(int nTimeoutMs, QString& errInfo);
    static QString readFile(const QString& fileName);

    QTemporaryDir m_tempDir;
    std::unique_ptr<QProcess> m_pHost;
    QStringList m_launcher;
};
