// The machine documents end to end: an NC text that XML cannot carry (a NUL in an axis name)
// is refused with its reason, never sent cut as if it were the whole document.

#include "HostFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// The test runs a host of its own, because the machine model has to be changed between prepare and
// the start of the server.
class TestE2eDocuments : public QObject
{
    Q_OBJECT

private slots:
    void axisNameWithNulIsRefused();
};

void TestE2eDocuments::axisNameWithNulIsRefused()
{
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
    QFile model(host.ncDir() + QStringLiteral("/machine.json"));
    QVERIFY(model.open(QIODevice::ReadOnly));
    QByteArray text = model.readAll();
    model.close();
    QVERIFY(text.contains("\"name\": \"B\""));
    text.replace("\"name\": \"B\"", "\"name\": \"B\\u0000X\"");
    QVERIFY(model.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(model.write(text), qint64(text.size()));
    model.close();
    quint16 port = 0;
    QVERIFY2(host.startWithServer(port, errInfo), qPrintable(errInfo));

    QProcess cli;
    cli.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
              {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--app-dir"),
               host.applDir(), QStringLiteral("--json"), QStringLiteral("machine-config")});
    QVERIFY(cli.waitForFinished(60000));
    const QJsonObject answer = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    QVERIFY(cli.exitCode() != 0);
    QCOMPARE(answer.value(QStringLiteral("ok")).toBool(), false);
    const QString why = QStringLiteral("The text of Name of axis 4 holds U+0000, which XML cannot carry");
    QCOMPARE(answer.value(QStringLiteral("err_info")).toString(), why);
    QVERIFY2(host.waitForLog(QStringLiteral("ErrInfo=%1").arg(why), errInfo), qPrintable(errInfo));
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

QTEST_GUILESS_MAIN(TestE2eDocuments)
#include "tst_e2e_documents.moc"
