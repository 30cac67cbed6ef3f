// Quitting the real host while metrology clients keep it busy with calls that need its GUI
// thread: a message box on the panel, a second message waiting for it, and a stream of
// R-parameter reads. The host must end cleanly every time, with no thread of the server
// library left in the plug-in when the library and the plug-in are unloaded, and no thread
// at all when the process ends.

#include "HostFixture.h"
#include "KillProcess.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int Rounds = 4;
constexpr int Readers = 8;

} // namespace

class TestE2eShutdown : public QObject
{
    Q_OBJECT

private slots:
    void quitWhileCallsWaitForTheGuiThread();

private:
    ChildProcess startCli(CHostFixture &host, quint16 port, const QStringList &args) const;
    ChildProcess startReader(CHostFixture &host, quint16 port) const;
};

ChildProcess TestE2eShutdown::startCli(CHostFixture &host, quint16 port, const QStringList &args) const
{
    ChildProcess process(new QProcess);
    process->start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                   QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port),
                               QStringLiteral("--app-dir"), host.applDir()}
                       + args);
    return process;
}

// Reads R parameters back to back until it is killed.
ChildProcess TestE2eShutdown::startReader(CHostFixture &host, quint16 port) const
{
    ChildProcess process(new QProcess);
    process->start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("while :; do \"$0\" --server 127.0.0.1:%1 --app-dir \"$1\" "
                                                         "read-r 0 1 >/dev/null 2>&1; done")
                                              .arg(port),
                    CHostFixture::executable(QStringLiteral("orlo-cli")), host.applDir()});
    return process;
}

void TestE2eShutdown::quitWhileCallsWaitForTheGuiThread()
{
    for (int round = 0; round < Rounds; ++round) {
        CHostFixture host;
        QString errInfo;
        quint16 port = 0;
        QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
        QVERIFY2(host.startWithServer(port, errInfo), qPrintable(errInfo));

        ChildProcess shown = startCli(host, port, {QStringLiteral("msg"), QStringLiteral("1"), QStringLiteral("0"),
                                              QStringLiteral("0"), QStringLiteral("Shown")});
        QTRY_COMPARE_WITH_TIMEOUT(host.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenIMSG"),
                                  15000);
        ChildProcess waiting = startCli(host, port, {QStringLiteral("msg"), QStringLiteral("2"), QStringLiteral("0"),
                                                QStringLiteral("0"), QStringLiteral("Waiting")});
        std::vector<ChildProcess> readers;
        for (int i = 0; i < Readers; ++i)
            readers.push_back(startReader(host, port));
        QTRY_VERIFY_WITH_TIMEOUT(host.readLog().count(QStringLiteral("Read R variable succeeded")) >= Readers, 15000);

        QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
        readers.clear();
        const QString log = host.readLog();
        QVERIFY(log.contains(QStringLiteral("Stop ORLO Net Server succeeded.")));
        QFile serverLog(host.applDir() + QStringLiteral("/orlo/logs/OrloNetServer.log"));
        QVERIFY(serverLog.open(QIODevice::ReadOnly));
        const QByteArray serverText = serverLog.readAll();
        // Nothing was still with the plug-in when the server library stopped.
        QVERIFY2(!serverText.contains("Stopped while requests were still with the host"), qPrintable(QString::number(round)));
        QVERIFY2(!serverText.contains("Stopped while the host still holds callbacks"), qPrintable(QString::number(round)));
        // Every thread that the host, the plug-in and the server library started has ended
        // before the process ends, so the leak check at exit runs alone.
        QVERIFY2(host.standardOutput().contains(QStringLiteral("gleanix-host: stopped; every thread has ended\n")),
                 qPrintable(host.standardError()));
    }
}

QTEST_GUILESS_MAIN(TestE2eShutdown)
#include "tst_e2e_shutdown.moc"
