/*
 * Runs the Python example client as a separate process against a real host and server, then checks
 * its exit code, its output and what it left on the NC. Each test starts from a fresh host and
 * work folder. A test first brings up the server, which settles the port, then puts the needed
 * files and NC values in place, and only then launches the client. Certificates and the settings
 * file have to exist before the server starts.
 */
#include "HostFixture.h"

#include <QtTest>

namespace {

// The TVX_VAR element the example's read request reads (as the part program counts), and
// the value the NC holds there; its write request writes the element after it.
constexpr int TvxVar = 5;
// Used twice: as the value set on the NC and inside the expected output line, so it must be
// spelled the way the example prints the number.
const QString TvxValue = QStringLiteral("42.5");

// TvxVar 5 gives TVX_VAR[6]; the element after it, 6, gives TVX_VAR[7].
QString tvxVarAddress(int nIndex)
{
    // Data addresses count from 1.
    return QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[%1]").arg(nIndex + 1);
}

QByteArray readFile(const QString& fileName)
{
    // A file that cannot be opened yields a marker text rather than an empty array, so a failed
    // comparison shows the cause.
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// examples/python/orlo_example.py, a client of another gRPC stack, against the real host.
class TestExamplePython : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void workedSession_data();
    void workedSession();
    void refusedWithAnotherToken();

private:
    // TLS on with a certificate of its own for "localhost"; the file clients trust.
    bool enableTls(QString& caFile, QString& errInfo);
    bool nc(const QStringList& args, QJsonObject* pAnswer = nullptr);
    // Runs the example; its exit code, -1 when it did not finish.
    int runExample(const QString& tokenFile, QString& output, QString& errors, const QStringList& connection = {});

    std::unique_ptr<CHostFixture> m_pHost;
    std::unique_ptr<QTemporaryDir> m_pWork;
    // 0 until startWithServer() has run; runExample() builds the server address from it.
    quint16 m_port = 0;
};

void TestExamplePython::init()
{
    m_pHost = std::make_unique<CHostFixture>();
    m_pWork = std::make_unique<QTemporaryDir>();
    QString errInfo;
    QVERIFY2(m_pHost->prepare(errInfo), qPrintable(errInfo));
}

void TestExamplePython::cleanup()
{
    // Must come before the reset, while the host object still exists; a failed test then keeps its
    // installation for inspection.
    m_pHost->setKeepInstallation(QTest::currentTestFailed());
    m_pHost.reset();
    m_pWork.reset();
}

bool TestExamplePython::enableTls(QString& caFile, QString& errInfo)
{
    const QString folder = m_pHost->applDir() + QStringLiteral("/orlo");
    QDir().mkpath(folder);
    QProcess openssl;
    // openssl reports its errors on stderr; merging the channels lets readAll() below put them
    // into errInfo.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost"), QStringLiteral("-keyout"),
                   folder + QStringLiteral("/server.key"), QStringLiteral("-out"), folder + QStringLiteral("/server.crt")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        errInfo = QStringLiteral("openssl: %1").arg(QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    // The certificate is self-signed, so it is its own trust anchor and the client gets the same
    // file the server presents.
    caFile = folder + QStringLiteral("/server.crt");
    // The server's own settings file, as a machine builder writes it before the first start.
    return CHostFixture::writeFile(folder + QStringLiteral("/OrloNetServer.ini"),
                     "[OrloNetServer]\ntls_cert_file=server.crt\ntls_key_file=server.key\n");
}

bool TestExamplePython::nc(const QStringList& args, QJsonObject* pAnswer)
{
    return m_pHost->ctlStep(QStringList{QStringLiteral("nc")} + args, pAnswer);
}

int TestExamplePython::runExample(const QString& tokenFile, QString& output, QString& errors,
                                  const QStringList& connection)
{
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited PYTHONPATH, for the child process only.
    env.insert(QStringLiteral("PYTHONPATH"), qEnvironmentVariable("ORLO_PYTHON_STUBS_DIR"));
    python.setProcessEnvironment(env);
    python.setWorkingDirectory(m_pWork->path());
    python.start(qEnvironmentVariable("GLEANIX_PYTHON", QStringLiteral("/usr/bin/python3")),
                 QStringList{CHostFixture::sourceDir() + QStringLiteral("/examples/python/orlo_example.py"),
                             QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                             QStringLiteral("--token-file"), tokenFile, QStringLiteral("--program"),
                             m_pWork->filePath(QStringLiteral("PYPART.MPF")), QStringLiteral("--tvx-var"),
                             QString::number(TvxVar), QStringLiteral("--journals-to"),
                             m_pWork->filePath(QStringLiteral("journals"))}
                     + connection);
    // False on a timeout and also when the interpreter could not be started; both end as -1.
    const bool bFinished = python.waitForFinished(120000);
    if (!bFinished) {
        python.kill();
        // Waits for the killed process to end before its remaining output is read.
        python.waitForFinished();
    }
    output = QString::fromUtf8(python.readAllStandardOutput());
    errors = QString::fromUtf8(python.readAllStandardError());
    // The condition covers both tests: exitCode() means nothing after a crash, so that case
    // returns -1 too, which matches neither expected code, 0 or 1.
    return bFinished && python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
}

void TestExamplePython::workedSession_data()
{
    QTest::addColumn<bool>("tls");

    QTest::newRow("plain HTTP/2") << false;
    QTest::newRow("TLS") << true;
}

// Every step of the example's session, checked on the machine as well as in its output.
void TestExamplePython::workedSession()
{
    QFETCH(bool, tls);
    QString errInfo;
    QStringList connection;
    if (tls) {
        QString caFile;
        // Has to precede startWithServer(), because the server finds its certificate and settings
        // in the files written here.
        QVERIFY2(enableTls(caFile, errInfo), qPrintable(errInfo));
        connection = QStringList{QStringLiteral("--ca-file"), caFile};
    }
    QVERIFY2(m_pHost->startWithServer(m_port, errInfo), qPrintable(errInfo));
    if (tls) {
        // The name the certificate carries.
        connection << QStringLiteral("--server") << QStringLiteral("localhost:%1").arg(m_port);
    }
    QVERIFY(nc({QStringLiteral("set"), tvxVarAddress(TvxVar), TvxValue, QStringLiteral("--type"),
                QStringLiteral("double")}));
    // A journal waiting for the client: a part program's result file, collected.
    const QByteArray result("; Result HOUSING-4711\nBORE1_D=42.012\nM30\n");
    QVERIFY(CHostFixture::writeFile(m_pWork->filePath(QStringLiteral("RESULT.MPF")), result));
    QVERIFY(nc({QStringLiteral("write"), QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF"),
                m_pWork->filePath(QStringLiteral("RESULT.MPF"))}));
    // Set after RESULT.MPF is on the NC, since this triggers its collection.
    QVERIFY(nc({QStringLiteral("set"), QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE"), QStringLiteral("1"),
                QStringLiteral("--type"), QStringLiteral("int")}));
    // Without this wait the example could ask for journals before the result file has been
    // collected.
    QVERIFY2(m_pHost->waitForLog(QStringLiteral("Handle TVX result file succeeded"), errInfo), qPrintable(errInfo));
    const QByteArray program("; uploaded by the Python example\nG0 X0 Y0\nM30\n");
    QVERIFY(CHostFixture::writeFile(m_pWork->filePath(QStringLiteral("PYPART.MPF")), program));

    QString output;
    QString errors;
    QCOMPARE(runExample(m_pHost->applDir() + QStringLiteral("/orlo/OrloNetServer.token"), output, errors, connection),
             0);

    const QStringList expected = {
        QStringLiteral("R10.. written and read back: [1.5, 2.25, -0.75]"),
        QStringLiteral("program PYPART.MPF uploaded and selected"),
        QStringLiteral("read.req: STATE_SUCCEEDED, PYREAD.RES = %1").arg(TvxValue),
        QStringLiteral("write.req: STATE_SUCCEEDED"),
    };
    for (const QString& line : expected) {
        QVERIFY2(output.contains(line), qPrintable(output + errors));
    }
    QJsonObject answer;
    // The example writes three values from R10 on, so R11 holds the second, 2.25.
    QVERIFY(nc({QStringLiteral("get"), QStringLiteral("/Channel/Parameter/r[u1,11]")}, &answer));
    QCOMPARE(answer.value(QStringLiteral("value")).toDouble(), 2.25);
    QVERIFY(nc({QStringLiteral("get"), tvxVarAddress(TvxVar + 1)}, &answer));
    QCOMPARE(answer.value(QStringLiteral("value")).toDouble(), 2.5);
    QVERIFY2(m_pHost->waitForLog(QStringLiteral(", Program=//NC/WKS.DIR/TARVEX.WPD/PYPART.MPF"), errInfo),
             qPrintable(errInfo));
    const QStringList journals = QDir(m_pWork->filePath(QStringLiteral("journals"))).entryList(QDir::Files);
    // Also guards first() below, which needs a non-empty list.
    QCOMPARE(journals.size(), 1);
    QCOMPARE(readFile(m_pWork->filePath(QStringLiteral("journals/") + journals.first())), result);
}

// The server's own refusal reaches the example as a gRPC status and fails it.
void TestExamplePython::refusedWithAnotherToken()
{
    QString errInfo;
    QVERIFY2(m_pHost->startWithServer(m_port, errInfo), qPrintable(errInfo));
    const QString tokenFile = m_pWork->filePath(QStringLiteral("other.token"));
    QVERIFY(CHostFixture::writeFile(tokenFile, QByteArray(64, 'a')));
    // A valid program is in place, so a missing file cannot be what makes the run fail.
    QVERIFY(CHostFixture::writeFile(m_pWork->filePath(QStringLiteral("PYPART.MPF")), "M30\n"));
    QString output;
    QString errors;
    // Python also exits with 1 on an uncaught exception, so the status text in stderr is checked
    // as well.
    QCOMPARE(runExample(tokenFile, output, errors), 1);
    QVERIFY2(errors.contains(QStringLiteral("failed: UNAUTHENTICATED")), qPrintable(errors));
}

// Needs no display: the tests use only processes, files and the event loop of a core application.
QTEST_GUILESS_MAIN(TestExamplePython)
#include "tst_example_python.moc"
