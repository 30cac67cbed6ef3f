// The NC facade's request operations on the virtual NC: the exact answers a
// remote client gets for its uploads, downloads and R-parameter requests.

#include "NcTestEnvironment.h"
#include "api/SiemensNC.h"
#include "cfg/AppCfg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

// Drives one CSiemensNC against a virtual NC and checks what its requests return: the bool, the
// error text, and the files or R values they leave behind. initTestCase builds the NC, the
// configuration and the facade in that order, and the test functions then share them, so files and
// R values written by one row are still there for the next. Each function ending in _data fills
// the rows that its namesake fetches column by column. Where rows have an errInfo column, an empty
// text means that the request must succeed.
class TestSiemensNC : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadByFileType_data();
    void uploadByFileType();
    void downloads();
    void fileRequestErrors_data();
    void fileRequestErrors();
    void rParameterRequests_data();
    void rParameterRequests();
    void nonFiniteValuesAreNotWritten_data();
    void nonFiniteValuesAreNotWritten();
    void messageBoxNeedsTheMainComponent();

private:
    QString writeLocalFile(const QString &name, const QByteArray &content);
    // The configured program folder; the other settings stay as they are.
    static bool setProgramDir(const QString &folder);

    // Members are destroyed in reverse order, so the facade goes first, while the NC and the
    // application folder still exist.
    CNcTestEnvironment m_nc;
    QTemporaryDir m_appl;
    // Empty until initTestCase has loaded the configuration; the test functions use it without a
    // check.
    std::unique_ptr<CSiemensNC> m_pFacade;
};

void TestSiemensNC::initTestCase()
{
    // The JSON objects are copies, so the changed channel has to be inserted into the model again
    // before the NC starts with it.
    QJsonObject model = CNcTestEnvironment::defaultModel();
    QJsonObject channel = model.value(QStringLiteral("channel")).toObject();
    // Twelve parameters make 0 to 11 the valid indexes. The texts "[0, 11]" in
    // rParameterRequests_data depend on this number.
    channel.insert(QStringLiteral("rParameters"), 12);
    model.insert(QStringLiteral("channel"), channel);
    QVERIFY2(m_nc.start(model), qPrintable(m_nc.errorText()));
    const QString ini = m_appl.filePath(QStringLiteral("TVXNC.INI"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only the group header is written, so the destinations in uploadByFileType_data rest on what
    // the configuration gives without any key set.
    file.write("[TVXNC]\n");
    // Closing flushes the buffered text to disk; Load reads the file by its path right after.
    file.close();
    QVERIFY(CAppCfg::instance().Load(m_appl.path(), ini));
    // An application folder without "/oem/": the facade reads no version file.
    m_pFacade = std::make_unique<CSiemensNC>(m_appl.path(), nullptr);
}

// Puts the file into the "incoming" folder of the application folder and returns its full path. An
// existing file of that name is emptied first, so rows can reuse a name. Uploads take their source
// from here, and downloads relies on this folder being one that the facade refuses to send from.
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
    QTest::newRow("program") << 1 << "GAUGE.MPF" << "//NC/WKS.DIR/TARVEX.WPD/GAUGE.MPF" << "";
    // The %1 stands for the application folder, which is temporary and known only at run time;
    // uploadByFileType fills it in.
    QTest::newRow("report in upper case") << 2 << "PART.PDF" << "%1/report/PART.PDF" << "";
    // The destination stays empty for refused uploads because uploadByFileType returns before it
    // compares it.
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
    // The text is compared before the result, so a failing row shows the facade's message and not
    // just a wrong bool.
    QCOMPARE(err, errInfo);
    QCOMPARE(ok, errInfo.isEmpty());
    if (!ok)
        return;
    // Destinations without a %1, such as the NC paths, come out of arg unchanged; Qt only prints a
    // warning about the missing marker.
    QCOMPARE(dstFilePath, destination.arg(m_appl.path()));
    bool exists = false;
    bool isNC = false;
    QVERIFY(m_pFacade->checkFile(dstFilePath, exists, isNC, err));
    QVERIFY(exists);
    // An upload moves the file: once it has arrived, the local source must be gone.
    QVERIFY(!QFile::exists(source));
}

void TestSiemensNC::downloads()
{
    QString dst;
    // Starts as true so that the check for false after the local download cannot pass on the
    // initial value.
    bool needRemove = true;
    QString err;
    // A local file of a folder the installation names goes out where it is; another is refused.
    QVERIFY(!m_pFacade->downloadFile(writeLocalFile(QStringLiteral("local.txt"), "local"), dst, needRemove, err));
    QCOMPARE(err, QStringLiteral("Access denied: outside the folders of this installation"));
    const QString local = m_appl.filePath(QStringLiteral("logs/local.txt"));
    // The folder must exist before the copy, as QFile::copy does not create it. The copy would
    // also fail if the target were already there.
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

    // A missing NC file gets its own text, unlike the local file above, which exists but is
    // refused for its folder.
    QVERIFY(!m_pFacade->downloadFile(QStringLiteral("//NC/MPF.DIR/NOPE.MPF"), dst, needRemove, err));
    QCOMPARE(err, QStringLiteral("File not found"));
}

// SetValues takes the whole set at once, so the current values are read first and handed back with
// only the program folder replaced. The programDir that was read is dropped, and the caller has to
// restore the folder itself.
bool TestSiemensNC::setProgramDir(const QString &folder)
{
    QString target, workOffset, wofsAxes, enable, ip, port, macroDir, programDir, resultFile, errInfo;
    CAppCfg &cfg = CAppCfg::instance();
    cfg.GetValues(target, workOffset, wofsAxes, enable, ip, port, macroDir, programDir, resultFile);
    return cfg.SetValues(target, workOffset, wofsAxes, enable, ip, port, macroDir, folder, resultFile, errInfo, false);
}

// Each way the NC refuses a file request, with the text the client gets for it.
void TestSiemensNC::fileRequestErrors_data()
{
    // Selects the facade call in fileRequestErrors: "select", "download", or one of two uploads,
    // where "upload missing" names a source that is never written.
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("errInfo");

    const QString programs = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD");
    // The folder name is 25 letters plus ".WPD". The expected text of the row that uses it
    // contains the same path.
    const QString longFolder = QStringLiteral("//NC/WKS.DIR/%1.WPD").arg(QString(25, QLatin1Char('W')));
    QTest::newRow("select a missing program") << "select" << programs << "//NC/WKS.DIR/TARVEX.WPD/NOPE.MPF"
                                              << "Program does not exist";
    QTest::newRow("select a folder") << "select" << programs << "//NC/WKS.DIR/TARVEX.WPD"
                                     << "Cannot select program (0x8150100d)";
    // BASE.MPF is a file that fileRequestErrors uploads before it switches the folder, so SUB.WPD
    // would have to be created below a file.
    QTest::newRow("program folder under a file")
        << "upload" << "//NC/WKS.DIR/TARVEX.WPD/BASE.MPF/SUB.WPD" << "PART.MPF"
        << "Cannot create folder //NC/WKS.DIR/TARVEX.WPD/BASE.MPF/SUB.WPD (0x81501007)";
    QTest::newRow("program folder name too long") << "upload" << longFolder << "PART.MPF"
                                                  << QStringLiteral("Cannot create folder %1 (Folder path is too long)").arg(longFolder);
    QTest::newRow("file name too long") << "upload" << programs << QStringLiteral("%1.MPF").arg(QString(25, QLatin1Char('P')))
                                        << "File name is too long";
    QTest::newRow("uploaded file gone") << "upload missing" << programs << "GONE.MPF"
                                        << "Cannot move file GONE.MPF to folder //NC/WKS.DIR/TARVEX.WPD (0x81501002)";
    // Outside the installation's folders a file's existence is not told.
    QTest::newRow("select a system file") << "select" << programs << "/etc/passwd"
                                          << "Access denied: outside the folders of this installation";
    QTest::newRow("select a missing system file") << "select" << programs << "/etc/no-such-file"
                                                  << "Access denied: outside the folders of this installation";
    QTest::newRow("select a relative path") << "select" << programs << "etc/passwd" << "Relative paths are refused";
    QTest::newRow("download a folder") << "download" << programs << "//NC/WKS.DIR" << "Cannot copy file (0x81501006)";
}

void TestSiemensNC::fileRequestErrors()
{
    QFETCH(QString, request);
    QFETCH(QString, programDir);
    QFETCH(QString, file);
    QFETCH(QString, errInfo);
    QString uploaded;
    QString err;
    // Has to run before setProgramDir: BASE.MPF must land in the normal program folder, not in the
    // one this row configures.
    QVERIFY(m_pFacade->uploadFile(1, writeLocalFile(QStringLiteral("BASE.MPF"), "M30\n"), uploaded, err));
    QVERIFY(setProgramDir(programDir));
    bool ok = true;
    if (request == QLatin1String("select")) {
        ok = m_pFacade->selectProgram(file, err);
    } else if (request == QLatin1String("download")) {
        bool needRemove = false;
        ok = m_pFacade->downloadFile(file, uploaded, needRemove, err);
    } else {
        const QString source = request == QLatin1String("upload missing") ? m_appl.filePath(file)
                                                                           : writeLocalFile(file, "M30\n");
        ok = m_pFacade->uploadFile(1, source, uploaded, err);
    }
    // Restored before the checks, because a failing QVERIFY or QCOMPARE leaves the function at
    // once and the changed folder would then carry over into later rows and tests.
    QVERIFY(setProgramDir(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD")));
    QVERIFY(!ok);
    QCOMPARE(err, errInfo);
}

void TestSiemensNC::rParameterRequests_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    // The number of values handed to a write, kept apart from count so that the two can disagree;
    // read rows leave it at 0.
    QTest::addColumn<int>("values");
    QTest::addColumn<QString>("errInfo");

    // Ten values from index 5 would reach index 14, beyond the last one, 11.
    QTest::newRow("read past the end") << false << 5 << 10 << 0 << "Address out of range [0, 11]";
    // Index 10 with count 2 covers 10 and 11, the last pair that still fits.
    QTest::newRow("read the last ones") << false << 10 << 2 << 0 << "";
    QTest::newRow("negative index") << false << -1 << 1 << 0 << "Invalid index";
    QTest::newRow("no count") << false << 0 << 0 << 0 << "Invalid count";
    QTest::newRow("write fewer values") << true << 0 << 3 << 2 << "Invalid values";
    // The start index 11 is valid by itself, but the second value would go to 12.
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
        // A refused read must leave the list empty, without a part of the range.
        QCOMPARE(list.size(), errInfo.isEmpty() ? count : 0);
    }
}

void TestSiemensNC::nonFiniteValuesAreNotWritten_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
}

void TestSiemensNC::nonFiniteValuesAreNotWritten()
{
    QFETCH(double, value);
    QString err;
    // Known values go into indexes 4 to 6 first, so that any change made by the refused write
    // shows up.
    const QList<double> before{1.25, 2.5, 3.75};
    QVERIFY2(m_pFacade->writeRVariables(4, 3, before, err), qPrintable(err));
    // The bad value sits between two good ones, so a write that stored 7.0 before noticing it, or
    // went on to 8.0, would be caught by reading back.
    QVERIFY(!m_pFacade->writeRVariables(4, 3, {7.0, value, 8.0}, err));
    QCOMPARE(err, QStringLiteral("Invalid values"));
    QList<double> back;
    QVERIFY(m_pFacade->readRVariables(4, 3, back, err));
    QCOMPARE(back, before);
}

// initTestCase passes a null pointer as the facade's second argument, and in that state the
// request must fail with a text and leave the caller's clicked value alone.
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

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSiemensNC)
#include "tst_siemensnc.moc"
