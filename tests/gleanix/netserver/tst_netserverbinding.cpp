// Starting the network server: each way the start fails leaves the server stopped and
// logs why, in the words the operator finds in the log.

#include "LogCapture.h"
#include "NetServerBinding.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

// Each data row is one failing start, run against its own application directory.
class TestNetServerBinding : public QObject
{
    Q_OBJECT

private slots:
    void startFailuresAreLogged_data();
    void startFailuresAreLogged();
};

void TestNetServerBinding::startFailuresAreLogged_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("errInfo");  // a pattern
    // The null library name makes no link, so loading fails. The trailing pattern leaves room for
    // the loader's own text.
    QTest::newRow("no library") << QString() << "Cannot load library .*libOrloNetServer\\.so.*";
    QTest::newRow("no CreateInstance") << ORLO_STUB_NOCREATE << "CreateInstance not found";
    QTest::newRow("no StartServer") << ORLO_STUB_NOSTART << "StartServer not found";
    QTest::newRow("StartServer refuses") << ORLO_STUB_REFUSES << "Failed to call StartServer";
    // The only row with the real library: here the occupied port makes the start fail.
    QTest::newRow("port taken") << ORLO_SERVER_LIBRARY << "Failed to call StartServer";
}

void TestNetServerBinding::startFailuresAreLogged()
{
    QFETCH(QString, library);
    QFETCH(QString, errInfo);
    QTemporaryDir appl;
    if (!library.isEmpty())
        QVERIFY(QFile::link(library, appl.filePath(QStringLiteral("libOrloNetServer.so"))));
    QTcpServer taken;
    // Port 0 lets the system pick a free port. The socket keeps listening until the test ends, so
    // the port is occupied during the start.
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    CLogCapture log;
    // Initialisation succeeds in every row, even without a library; the failure belongs to the
    // start.
    QVERIFY(InitNetServer(appl.path()));

    QVERIFY(!StartNetServer(true, QStringLiteral("127.0.0.1"), taken.serverPort()));
    QVERIFY(!IsServerRunning());
    // Stopping after a failed start must add no second error to the count below.
    StopNetServer();
    const QStringList errors = log.takeTexts().filter(QRegularExpression(QStringLiteral("^ERR ")));
    QCOMPARE(errors.size(), 1);
    const QRegularExpression expected(
        QStringLiteral("^ERR Cannot start ORLO Net Server\\. ErrInfo=%1$").arg(errInfo));
    QVERIFY2(expected.match(errors.first()).hasMatch(), qPrintable(errors.first()));
}

QTEST_GUILESS_MAIN(TestNetServerBinding)
#include "tst_netserverbinding.moc"
