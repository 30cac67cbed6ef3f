// The NC facade's request operations on the virtual NC: the exact answers a
// remote client gets for its uploads, downloads and R-parameter requests.

#include "NcTestEnvironment.h"
#include "api/SiemensNC.h"
#include "cfg/AppCfg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSiemensNC : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadByFileType_data();
    void uploadByFileType();
    void downloads();
    void rParameterRequests_data();
    void rParameterRequests();
    void messageBoxNeedsTheMainComponent();

private:
    QString writeLocalFile(const QString &name, const QByteArray &content);

    CNcTestEnvironment m_nc;
    QTemporaryDir m_appl;
    std::unique_ptr<CSiemensNC> m_pFacade;
};

void TestSiemensNC::initTestCase()
{
    QJsonObject model = CNcTestEnvironment::defaultModel();
    QJsonObject channel = model.value(QStringLiteral("channel")).toObject();
    channel.insert(QStringLiteral("rParameters"), 12);
    model.insert(QStringLiteral("channel"), channel);
    QVERIFY2(m_nc.start(model), qPrintable(m_nc.errorText()));
    const QString ini = m_appl.filePath(QStringLiteral("TVXNC.INI"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[TVXNC]\n");
    file.close();
    QVERIFY(CAppCfg::instance().Load(m_appl.path(), ini));
    // An application folder without "/oem/": the facade reads no version file.
    m_pFacade = std::make_unique<CSiemensNC>(m_appl.path(), nullptr);
}

QString TestSiemensNC::writeLocalFile(const QString &name, const QByteArray &content)
{
    const QString path = m_appl.filePath(QStringLiteral("incoming/") + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

void TestSiemensNC::uploadByFileType_data()
{
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("errInfo");

    QTest::newRow("macro") << 0 << "PROBE.SPF" << "//NC/SPF.DIR/PROBE.SPF" << "";
    QTest::newRow("program") << 1 << "PART1.MPF" << "//NC/WKS.DIR/TARVEX.WPD/PART1.MPF" << "";
    QTest::newRow("report in upper case") << 2 << "PART.PDF" << "%1/report/PART.PDF" << "";
    QTest::newRow("report not a PDF") << 2 << "notes.txt" << "" << "Only support PDF report file";
    QTest::newRow("unknown type") << 3 << "X.MPF" << "" << "Unknown file type 3";
}

void TestSiemensNC::uploadByFileType()
{
    QFETCH(int, fileType);
    QFETCH(QString, name);
    QFETCH(QString, destination);
    QFETCH(QString, errInfo);
    const QString source = writeLocalFile(name, "M17\n");
    QString dstFilePath;
    QString err;
    const bool ok = m_pFacade->uploadFile(fileType, source, dstFilePath, err);
    QCOMPARE(err, errInfo);
    QCOMPARE(ok, errInfo.isEmpty());
    if (!ok)
        return;
    QCOMPARE(dstFilePath, destination.arg(m_appl.path()));
    bool exists = false;
    bool isNC = false;
    QVERIFY(m_pFacade->checkFile(dstFilePath, exists, isNC, err));
    QVERIFY(exists);
    QVERIFY(!QFile::exists(source));
}

void TestSiemensNC::downloads()
{
    QString dst;
    bool needRemove = true;
    QString err;
    // A local file of a folder the installation names goes out where it is; another is refused.
    QVERIFY(!m_pFacade->downloadFile(writeLocalFile(QStringLiteral("local.txt"), "local"), dst, needRemove, err));
    QCOMPARE(err, QStringLiteral("Access denied: outside the folders of this installation"));
    const QString local = m_appl.filePath(QStringLiteral("logs/local.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(local).path()) && QFile::copy(writeLocalFile(QStringLiteral("local.txt"), "local"), local));
    QVERIFY(m_pFacade->downloadFile(local, dst, needRemove, err));
    QCOMPARE(dst, local);
    QVERIFY(!needRemove);

    // An NC file goes out as a temporary copy the caller removes afterwards.
    QString uploaded;
    QVERIFY(m_pFacade->uploadFile(1, writeLocalFile(QStringLiteral("DL.MPF"), "G0 X1\n"), uploaded, err));
    QVERIFY(m_pFacade->downloadFile(uploaded, dst, needRemove, err));
    QVERIFY(needRemove);
    QVERIFY(dst.startsWith(m_appl.path() + QStringLiteral("/orlo/temp/")));
    QVERIFY(dst.endsWith(QStringLiteral(".tmp")));
    QFile copy(dst);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("G0 X1\n"));

    QVERIFY(!m_pFacade->downloadFile(QStringLiteral("//NC/MPF.DIR/NOPE.MPF"), dst, needRemove, err));
    QCOMPARE(err, QStringLiteral("File not found"));
}

void TestSiemensNC::rParameterRequests_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("values");
    QTest::addColumn<QString>("errInfo");

    QTest::newRow("read past the end") << false << 5 << 10 << 0 << "Address out of range [0, 11]";
    QTest::newRow("read the last ones") << false << 10 << 2 << 0 << "";
    QTest::newRow("negative index") << false << -1 << 1 << 0 << "Invalid index";
    QTest::newRow("no count") << false << 0 << 0 << 0 << "Invalid count";
    QTest::newRow("write fewer values") << true << 0 << 3 << 2 << "Invalid values";
    QTest::newRow("write past the end") << true << 11 << 2 << 2 << "Address out of range [0, 11]";
    QTest::newRow("write") << true << 1 << 2 << 2 << "";
}

void TestSiemensNC::rParameterRequests()
{
    QFETCH(bool, write);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, values);
    QFETCH(QString, errInfo);
    QString err;
    if (write) {
        QList<double> list;
        for (int i = 0; i < values; ++i)
            list.append(0.5 + i);
        QCOMPARE(m_pFacade->writeRVariables(index, count, list, err), errInfo.isEmpty());
        QCOMPARE(err, errInfo);
        if (errInfo.isEmpty()) {
            QList<double> back;
            QVERIFY(m_pFacade->readRVariables(index, count, back, err));
            QCOMPARE(back, list);
        }
    } else {
        QList<double> list;
        QCOMPARE(m_pFacade->readRVariables(index, count, list, err), errInfo.isEmpty());
        QCOMPARE(err, errInfo);
        QCOMPARE(list.size(), errInfo.isEmpty() ? count : 0);
    }
}

void TestSiemensNC::messageBoxNeedsTheMainComponent()
{
    int clicked = -1;
    QString input;
    QString err;
    QVERIFY(!m_pFacade->showMessageBox(QStringLiteral("ipv4:1.2.3.4:5"), 1, 0, 0, QStringLiteral("?"), QString(),
                                       clicked, input, err));
    QCOMPARE(err, QStringLiteral("Invalid result of the message dialog"));
    QCOMPARE(clicked, -1);
}

QTEST_GUILESS_MAIN(TestSiemensNC)
#include "tst_siemensnc.moc"
