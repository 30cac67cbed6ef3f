/*
 * Tests the settings class CAppCfg on real INI files in a temporary folder: defaults, normalising
 * on load, checks on save, reloading after a change to the file, and sharing a local target
 * folder. A typical test writes raw bytes, loads them and compares a Values snapshot with the
 * defaults changed in a few keys. Log lines are part of the expected result; takeTexts also serves
 * to discard what earlier steps logged. Changes to the file are noticed through the event loop, so
 * those tests poll with the QTRY macros instead of checking at once.
 */
#include "LogCapture.h"

#include "cfg/AppCfg.h"

#include <WinStandin.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <atomic>
#include <thread>

namespace {

// The nine settings in the order of the SetValues arguments.
struct Values {
    // These initial values have to equal what a CAppCfg returns before any load
    // (defaultsBeforeLoad checks it). A test can then start from Values() and set just the keys it
    // is about.
    QString target = QStringLiteral("//127.0.0.1/tarvex");
    QString workOffset = QStringLiteral("FINE");
    QString wofsAxes = QStringLiteral("0-0-0-0-0-0");
    QString netServerEnable = QStringLiteral("0");
    QString netServerIP = QStringLiteral("0.0.0.0");
    QString netServerPort = QStringLiteral("8510");
    QString macroDir = QStringLiteral("//NC/SPF.DIR");
    QString programDir = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD");
    QString resultFile = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF");

    // The two lists run in parallel: "tvxmacrodir" is at index 6 in keys, and fields[6] is
    // macroDir. A new setting has to go to the same position in both. The key must be one of these
    // spellings, in lower case.
    QString& operator[](const QString& key)
    {
        QString* const fields[] = {&target, &workOffset, &wofsAxes, &netServerEnable,
                                   &netServerIP, &netServerPort, &macroDir, &programDir,
                                   &resultFile};
        const QStringList keys{"target", "workoffset", "wofsaxes", "orlonetserverenable",
                               "orlonetserverip", "orlonetserverport", "tvxmacrodir",
                               "tvxprogramdir", "tvxresultfile"};
        return *fields[keys.indexOf(key)];
    }
    // Every comparison of settings in these tests ends here, so a setting left out would differ
    // without any test noticing.
    bool operator==(const Values& o) const
    {
        return target == o.target && workOffset == o.workOffset && wofsAxes == o.wofsAxes &&
               netServerEnable == o.netServerEnable && netServerIP == o.netServerIP &&
               netServerPort == o.netServerPort && macroDir == o.macroDir &&
               programDir == o.programDir && resultFile == o.resultFile;
    }
};

Values valuesOf(const CAppCfg& cfg)
{
    Values v;
    cfg.GetValues(v.target, v.workOffset, v.wofsAxes, v.netServerEnable, v.netServerIP,
                  v.netServerPort, v.macroDir, v.programDir, v.resultFile);
    return v;
}

// Needs no loaded file: wofsAxes calls it on a newly built CAppCfg.
bool set(CAppCfg& cfg, const Values& v, QString& errInfo)
{
    return cfg.SetValues(v.target, v.workOffset, v.wofsAxes, v.netServerEnable, v.netServerIP,
                         v.netServerPort, v.macroDir, v.programDir, v.resultFile, errInfo, false);
}

bool save(CAppCfg& cfg, const Values& v, QString& errInfo)
{
    return cfg.SaveValues(v.target, v.workOffset, v.wofsAxes, v.netServerEnable, v.netServerIP,
                          v.netServerPort, v.macroDir, v.programDir, v.resultFile, errInfo);
}

// The nine log lines of a load, in their order.
QStringList valueLines(const Values& v)
{
    // The order differs from that of the Values members. Tests compare the whole list, so a
    // changed wording, a swapped line or an additional one fails them.
    return {"INF Target Path = " + v.target,
            "INF TVX Program Folder = " + v.programDir,
            "INF TVX Macro Folder = " + v.macroDir,
            "INF TVX Result File = " + v.resultFile,
            "INF Work Offset Type = " + v.workOffset,
            "INF Work Offset Axes Map = " + v.wofsAxes,
            "INF ORLO Net Server Enable = " + v.netServerEnable,
            "INF ORLO Net Server IP = " + v.netServerIP,
            "INF ORLO Net Server Port = " + v.netServerPort};
}

// A missing file reads as empty, so a caller for whom that matters has to check the result.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    // Truncates and rewrites the file in place, so it stays the same file for whoever watches it.
    // It is closed when the function returns, and the content is then complete for the next
    // reader.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// As editors do: a new file renamed over the old one.
void replaceFile(const QString& path, const QByteArray& content)
{
    // QSaveFile writes to a temporary file and renames it in commit(). The path then leads to a
    // different file, which a watch on the old one would not follow.
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    QVERIFY(file.commit());
}

QString uncPath(const QString& shareName)
{
    // For the share TARVEX this gives two backslashes, the host name, one backslash and TARVEX,
    // the form in which the log names a share.
    return QStringLiteral("\\\\%1\\%2").arg(QSysInfo::machineHostName(), shareName);
}

}  // namespace

class TestAppCfg final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsBeforeLoad();
    void loadWithoutKeysGivesDefaults_data();
    void loadWithoutKeysGivesDefaults();
    void loadFailsWithoutFile();
    void loadNormalisesValues_data();
    void loadNormalisesValues();
    void filesReadAsTheirWriterMeant_data();
    void filesReadAsTheirWriterMeant();
    void valuesWrittenByQtSettingsReadAsWritten_data();
    void valuesWrittenByQtSettingsReadAsWritten();
    void wofsAxes_data();
    void wofsAxes();
    void workOffsetType_data();
    void workOffsetType();
    void axisList();

    void saveValues_data();
    void saveValues();
    void saveValuesRejectsBadInput_data();
    void saveValuesRejectsBadInput();
    void saveValuesReportsAnUnwritableFile();
    void savedFileReadsBackTheSame();

    void externalEditReloads();
    void ownSaveIsNotReloaded();
    void deletedFileIsRewritten();
    void inPlaceSavesAreAllTaken();

    void changedTargetIsShared();
    void shareTrusteeIsAnInstallationSetting();

private:
    QString cfgFile() const { return m_dir->filePath(QStringLiteral("cfg/TVXNC.INI")); }
    QString applDir() const { return m_dir->filePath(QStringLiteral("appl")); }
    QString driveD() const { return m_dir->filePath(QStringLiteral("drive-d")); }
    void loadIni(CAppCfg& cfg, const QByteArray& content);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CLogCapture> m_log;
};

void TestAppCfg::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    StandinReset();
    // Paths on drive D such as D:/tarvex lead into this test's own temporary folder from here on.
    StandinMapDrive(L'D', driveD().toUtf8().constData());
    QDir().mkpath(driveD());
    m_log = std::make_unique<CLogCapture>();
}

void TestAppCfg::cleanup()
{
    m_log.reset();
    // A failed test leaves its folder behind, so the INI file it worked on can be looked at.
    // Otherwise the folder goes when the next init() replaces m_dir.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
}

// A failed check in here returns only from this helper. The test goes on with whatever cfg holds,
// already marked as failed.
void TestAppCfg::loadIni(CAppCfg& cfg, const QByteArray& content)
{
    writeFile(cfgFile(), content);
    QVERIFY(cfg.Load(applDir(), cfgFile()));
}

void TestAppCfg::defaultsBeforeLoad()
{
    const CAppCfg cfg;
    QCOMPARE(valuesOf(cfg), Values());
    QCOMPARE(cfg.GetTarget(), QStringLiteral("//127.0.0.1/tarvex"));
    QCOMPARE(cfg.GetProgramDir(), QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"));
    QCOMPARE(cfg.GetMacroDir(), QStringLiteral("//NC/SPF.DIR"));
    QCOMPARE(cfg.GetResultFile(), QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF"));
    QVERIFY(!cfg.GetNetServerEnable());
    QCOMPARE(cfg.GetNetServerIP(), QStringLiteral("0.0.0.0"));
    QCOMPARE(cfg.GetNetServerPort(), static_cast<unsigned short>(8510));
    QVERIFY(cfg.IsWorkOffsetFine());
    // S-1-1-0 is the well-known Windows identifier of the group Everyone.
    QCOMPARE(cfg.GetShareTrustee(), QStringLiteral("S-1-1-0"));
    QVERIFY(m_log->takeTexts().isEmpty());
}

void TestAppCfg::loadWithoutKeysGivesDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("only the group") << QByteArray("[TVXNC]\n");
    // A key with nothing or only blanks after the equals sign counts as a missing key and gets the
    // default.
    QTest::newRow("empty values") << QByteArray("[TVXNC]\ntarget=\nworkoffset=  \n");
    // The INI file in the source tree has to give exactly the built-in defaults, so a default
    // changed in one of the two places fails this row. The check for emptiness is needed because
    // an unreadable file would pass as a file without keys.
    const QByteArray shipped =
        readAll(qEnvironmentVariable("GLEANIX_SOURCE_DIR") + QStringLiteral("/config/TVXNC.INI"));
    QVERIFY(!shipped.isEmpty());
    QTest::newRow("the shipped file") << shipped;
}

void TestAppCfg::loadWithoutKeysGivesDefaults()
{
    QFETCH(QByteArray, content);
    CAppCfg cfg;
    loadIni(cfg, content);
    QCOMPARE(valuesOf(cfg), Values());
    QCOMPARE(m_log->takeTexts(), valueLines(Values()));
    QCOMPARE(cfg.GetUgudNcFile(), QStringLiteral("//NC/DEF.DIR/UGUD.DEF"));
    // All paths from here on are derived from the application folder passed to Load, not read from
    // the file.
    QCOMPARE(cfg.GetUgudTempFile(), applDir() + QStringLiteral("/UGUD.tmp"));
    QCOMPARE(cfg.GetReportDir(), applDir() + QStringLiteral("/report"));
    QCOMPARE(cfg.GetFindSphereCenterProgram(),
             applDir() + QStringLiteral("/prg/find_sphere_center.mpf"));
    QCOMPARE(cfg.GetTempDir(), applDir() + QStringLiteral("/orlo/temp"));
}

void TestAppCfg::loadFailsWithoutFile()
{
    CAppCfg cfg;
    QVERIFY(!cfg.Load(applDir(), cfgFile()));
    // One error line and none of the nine value lines: a load that fails does not log settings,
    // and the defaults stay in force.
    QCOMPARE(m_log->takeTexts(),
             QStringList({"ERR The ini file " + cfgFile() + " does not exist"}));
    QCOMPARE(valuesOf(cfg), Values());
}

void TestAppCfg::loadNormalisesValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("target with backslashes") << "target" << "\\\\server\\tarvex\\"
                                             << "//server/tarvex";
    // Blanks go first and the trailing slash after them; the other way round the slash would be
    // hidden behind the blank.
    QTest::newRow("folder with trailing slash") << "tvxmacrodir" << " //NC/SPF.DIR/ "
                                                << "//NC/SPF.DIR";
    QTest::newRow("program folder") << "tvxprogramdir" << "//NC/WKS.DIR\\X.WPD\\"
                                    << "//NC/WKS.DIR/X.WPD";
    QTest::newRow("result file") << "tvxresultfile" << "//NC/MPF.DIR/R.MPF" << "//NC/MPF.DIR/R.MPF";
    QTest::newRow("blanks around a value") << "workoffset" << "  COARSE " << "COARSE";
    QTest::newRow("server enabled") << "orlonetserverenable" << "1" << "1";
    QTest::newRow("server address") << "orlonetserverip" << "192.168.0.5" << "192.168.0.5";
    QTest::newRow("port") << "orlonetserverport" << " 9000 " << "9000";
    // Zero is the lower end of the valid range and is kept. The rows below are outside of it:
    // 65536 is not clamped to 65535 but replaced by the default 8510, as is text that is not a
    // number.
    QTest::newRow("port zero") << "orlonetserverport" << "0" << "0";
    QTest::newRow("port above range") << "orlonetserverport" << "65536" << "8510";
    QTest::newRow("negative port") << "orlonetserverport" << "-1" << "8510";
    QTest::newRow("port not a number") << "orlonetserverport" << "http" << "8510";
    QTest::newRow("axes map") << "wofsaxes" << "1-2-3" << "1-2-3";
}

void TestAppCfg::loadNormalisesValues()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, loaded);
    CAppCfg cfg;
    loadIni(cfg, "[TVXNC]\n" + key.toUtf8() + "=" + stored.toUtf8() + "\n");
    // Only the key under test differs from the defaults, so a value that ended up in another
    // setting would show. The log has to name the normalised value, not the text in the file.
    Values expected;
    expected[key] = loaded;
    QCOMPARE(valuesOf(cfg), expected);
    QCOMPARE(m_log->takeTexts(), valueLines(expected));
}

void TestAppCfg::filesReadAsTheirWriterMeant_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("loaded");  // key, value, key, value ...
    // Written by hand.
    QTest::newRow("backslashes, blanks, trailing separator")
        << QByteArray("[TVXNC]\ntarget=  D:\\tarvex\\results\\ \n")
        << QStringList{"target", "D:/tarvex/results"};
    // In Qt's own INI format a backslash at the end of a line joins it with the next one. Here it
    // is a trailing separator, and the workoffset line after it has to be read as a line of its
    // own.
    QTest::newRow("backslash at the line end")
        << QByteArray("[TVXNC]\ntarget=D:\\Tarvex\\Data\\\nworkoffset=COARSE\n")
        << QStringList{"target", "D:/Tarvex/Data", "workoffset", "COARSE"};
    QTest::newRow("share path") << QByteArray("[TVXNC]\ntarget=\\\\srv\\share\\\n")
                                << QStringList{"target", "//srv/share"};
    QTest::newRow("share path quoted") << QByteArray("[TVXNC]\ntarget=\"\\\\srv\\share\"\n")
                                       << QStringList{"target", "//srv/share"};
    // QSettings would split an unquoted value with a comma into a list; here the comma belongs to
    // the path.
    QTest::newRow("comma") << QByteArray("[TVXNC]\ntarget=//srv/results,2026\n")
                           << QStringList{"target", "//srv/results,2026"};
    // A semicolon starts a comment only at the beginning of a line, as in the row with CR LF
    // below. Inside a value it is kept, where QSettings would cut the value off.
    QTest::newRow("semicolon") << QByteArray("[TVXNC]\ntvxprogramdir=//NC/WKS.DIR/A;B.WPD\n")
                               << QStringList{"tvxprogramdir", "//NC/WKS.DIR/A;B.WPD"};
    // Only the first equals sign separates key and value, so a=b stays in the path. The bytes C3
    // 9F are the UTF-8 form of the sharp s.
    QTest::newRow("equals sign and umlaut")
        << QByteArray("[TVXNC]\ntvxmacrodir = //srv/a=b/Ma\xc3\x9f\n")
        << QStringList{"tvxmacrodir", QStringLiteral("//srv/a=b/Ma\u00df")};
    // Read as Qt escapes, \x1 and \a would turn into control characters, which no path contains.
    // The text is therefore taken literally, with its backslashes as separators.
    QTest::newRow("escape that decodes to a control character")
        << QByteArray("[TVXNC]\ntarget=D:\\x1\\a\n") << QStringList{"target", "D:/x1/a"};
    // The pairs inside the path shrink to one separator each, while the start keeps two, since
    // they mark a network path. The single backslash before z shows that the text was not written
    // by Qt, which would have doubled it.
    QTest::newRow("doubled separators of a plain path")
        << QByteArray("[TVXNC]\ntarget=\\\\\\\\srv\\\\share\\\\d\\z\n") << QStringList{"target", "//srv/share/d/z"};
    QTest::newRow("CR LF, comments, other groups")
        << QByteArray("; machine 4711\r\n[Other]\r\nworkoffset=COARSE\r\n[TVXNC]\r\n"
                      "# workoffset=COARSE\r\n;wofsaxes=1-2-3\r\norlonetserverport=9001\r\n")
        << QStringList{"orlonetserverport", "9001"};
    // The first value counts for each key, not for each group: wofsaxes stays 1-2-3 from the first
    // [TVXNC], but workoffset is still taken from the second, as the first lacks it.
    QTest::newRow("group twice, first value counts")
        << QByteArray("[TVXNC]\nwofsaxes=1-2-3\n[Other]\n[TVXNC]\nwofsaxes=3-2-1\nworkoffset=COARSE\n")
        << QStringList{"wofsaxes", "1-2-3", "workoffset", "COARSE"};
    QTest::newRow("lone CR ends a line")
        << QByteArray("[TVXNC]\rtarget=//srv/a\rworkoffset=COARSE\n")
        << QStringList{"target", "//srv/a", "workoffset", "COARSE"};
    QTest::newRow("names in other cases")
        << QByteArray("[tvxnc]\nTarget=//srv/a\nWorkOffset=COARSE\n[TvxNc]\nORLONETSERVERPORT=9002\n")
        << QStringList{"target", "//srv/a", "workoffset", "COARSE", "orlonetserverport", "9002"};
    // Written by Qt's settings class.
    QTest::newRow("escaped umlaut") << QByteArray("[TVXNC]\ntarget=//127.0.0.1/Pr\\xfc\\x66ung\n")
                                    << QStringList{"target", QStringLiteral("//127.0.0.1/Pr\u00fcfung")};
    QTest::newRow("quoted for a semicolon")
        << QByteArray("[TVXNC]\ntvxprogramdir=\"//NC/WKS.DIR/A;B.WPD\"\n")
        << QStringList{"tvxprogramdir", "//NC/WKS.DIR/A;B.WPD"};
    // The file holds every backslash doubled, as Qt writes them. Undoing that gives \\srv\share\,
    // which is then normalised like a path typed by hand.
    QTest::newRow("escaped backslashes") << QByteArray("[TVXNC]\ntarget=\\\\\\\\srv\\\\share\\\\\n")
                                         << QStringList{"target", "//srv/share"};
    // The outer quotes go first, then the escaped inner ones are restored and the blanks at both
    // ends stripped, which leaves //srv/"x".
    QTest::newRow("quoted for blanks and a quote")
        << QByteArray("[TVXNC]\ntvxmacrodir=\" //srv/\\\"x\\\" \"\n") << QStringList{"tvxmacrodir", "//srv/\"x\""};
}

// What is read is what the file's writer meant, and saving it and reading it again gives
// the same values.
void TestAppCfg::filesReadAsTheirWriterMeant()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, loaded);
    CAppCfg cfg;
    loadIni(cfg, content);
    Values expected;
    for (int i = 0; i < loaded.size(); i += 2)
        expected[loaded.at(i)] = loaded.at(i + 1);
    QCOMPARE(valuesOf(cfg), expected);

    // Two rounds, because the first one rewrites a file in its writer's spelling and the second
    // one a file that CAppCfg has written itself. Both have to keep the values.
    QVERIFY(cfg.WriteIni());
    CAppCfg reread;
    QVERIFY(reread.Load(applDir(), cfgFile()));
    QCOMPARE(valuesOf(reread), expected);
    QVERIFY(reread.WriteIni());
    CAppCfg again;
    QVERIFY(again.Load(applDir(), cfgFile()));
    QCOMPARE(valuesOf(again), expected);
}

void TestAppCfg::valuesWrittenByQtSettingsReadAsWritten_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("umlaut") << "target" << QStringLiteral("//127.0.0.1/Pr\u00fcfung") << QStringLiteral("//127.0.0.1/Pr\u00fcfung");
    QTest::newRow("semicolon") << "tvxprogramdir" << "//NC/WKS.DIR/A;B.WPD" << "//NC/WKS.DIR/A;B.WPD";
    QTest::newRow("comma") << "target" << "//srv/results,2026" << "//srv/results,2026";
    QTest::newRow("share path") << "target" << "\\\\srv\\share\\" << "//srv/share";
    QTest::newRow("drive path") << "target" << "D:\\tarvex\\results" << "D:/tarvex/results";
    QTest::newRow("quotes and equals sign") << "tvxmacrodir" << "//srv/\"a=b\"" << "//srv/\"a=b\"";
    // Qt writes the a umlaut as \xe4 and then has to escape b and c as well, since both are hex
    // digits; the same goes for the 1 after the Chinese character. A reader that lets an escape
    // run on too far would fail here.
    QTest::newRow("hex digit after a non-ASCII character") << "tvxmacrodir" << QStringLiteral("//srv/\u00e4bc\u4e2d1")
                                                         << QStringLiteral("//srv/\u00e4bc\u4e2d1");
}

void TestAppCfg::valuesWrittenByQtSettingsReadAsWritten()
{
    QFETCH(QString, key);
    QFETCH(QString, written);
    QFETCH(QString, loaded);
    QDir().mkpath(QFileInfo(cfgFile()).path());
    {
        // The block ends the life of the QSettings object before the file is loaded, so it cannot
        // write to the file again later.
        QSettings settings(cfgFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("TVXNC/") + key, written);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    CAppCfg cfg;
    QVERIFY(cfg.Load(applDir(), cfgFile()));
    Values expected;
    expected[key] = loaded;
    QCOMPARE(valuesOf(cfg), expected);
    QVERIFY(cfg.WriteIni());
    CAppCfg reread;
    QVERIFY(reread.Load(applDir(), cfgFile()));
    QCOMPARE(valuesOf(reread), expected);
}

// A text with dashes is a list of numbers, one without dashes has one number per digit, so 120
// means 1, 2, 0. Either way the result has six entries: the rest is filled with 0 and a seventh is
// dropped. A part that is no number becomes 0 but keeps its place, so in 12a456 the 4 still
// belongs to the fourth axis.
void TestAppCfg::wofsAxes_data()
{
    QTest::addColumn<QString>("wofsAxes");
    QTest::addColumn<QList<int>>("axes");
    QTest::newRow("three numbers") << "1-2-3" << QList<int>{1, 2, 3, 0, 0, 0};
    QTest::newRow("three digits") << "120" << QList<int>{1, 2, 0, 0, 0, 0};
    QTest::newRow("six numbers") << "1-2-3-4-5-6" << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("numbers above 9") << "10-11-0-12" << QList<int>{10, 11, 0, 12, 0, 0};
    QTest::newRow("empty and bad parts") << "4--x-5" << QList<int>{4, 0, 0, 5, 0, 0};
    QTest::newRow("bad digit") << "12a456" << QList<int>{1, 2, 0, 4, 5, 6};
    QTest::newRow("more than six digits") << "1234567" << QList<int>{1, 2, 3, 4, 5, 6};
}

void TestAppCfg::wofsAxes()
{
    QFETCH(QString, wofsAxes);
    QFETCH(QList<int>, axes);
    CAppCfg cfg;
    Values values;
    values.wofsAxes = wofsAxes;
    QString errInfo;
    QVERIFY(set(cfg, values, errInfo));
    // Both lists start with an entry that must be gone afterwards: the getter replaces the content
    // instead of appending to it.
    QList<int> numbers{99};
    QStringList names{"kept?"};
    cfg.GetWofsAxesMap(numbers, names);
    QCOMPARE(numbers, axes);
    QCOMPARE(names, QStringList({"X", "Y", "Z", "A", "B", "C"}));
    for (int index = 0; index < 6; ++index)
        QCOMPARE(cfg.GetWofsAxis(index), axes.at(index));
    // An index outside the six axes gives 0, the same answer as for an axis without a number.
    QCOMPARE(cfg.GetWofsAxis(-1), 0);
    QCOMPARE(cfg.GetWofsAxis(42), 0);
}

void TestAppCfg::workOffsetType_data()
{
    QTest::addColumn<QString>("workOffset");
    QTest::addColumn<bool>("fine");
    QTest::newRow("FINE") << "FINE" << true;
    QTest::newRow("lower case") << "fine" << true;
    QTest::newRow("mixed case") << "Fine" << true;
    QTest::newRow("COARSE") << "COARSE" << false;
    // The whole word has to match, in whatever case. Any other text counts as not fine and is not
    // replaced by the default.
    QTest::newRow("other") << "FINER" << false;
}

void TestAppCfg::workOffsetType()
{
    QFETCH(QString, workOffset);
    QFETCH(bool, fine);
    CAppCfg cfg;
    loadIni(cfg, "[TVXNC]\nworkoffset=" + workOffset.toUtf8() + "\n");
    QCOMPARE(cfg.IsWorkOffsetFine(), fine);
}

void TestAppCfg::axisList()
{
    CAppCfg cfg;
    const QList<AxisInfoType> axes{{0, 0, "X1", 10.5}, {1, 1, "B1", 0.0}, {2, 2, "S1", 0.0}};
    cfg.SetAxisList(axes);

    QList<AxisInfoType> listed{{9, 9, "kept?", 9.0}};
    QStringList names{"kept?"};
    cfg.GetAxisList(listed, names, false);
    QCOMPARE(listed, axes);
    QCOMPARE(names, QStringList({"X1", "B1", "S1"}));

    // With the flag set, an empty entry comes first, with -1 as its second number. The first
    // number of the real axes moves up by one to match the list position, while the second keeps
    // its value: X1 goes from 0, 0 to 1, 0.
    cfg.GetAxisList(listed, names, true);
    const QList<AxisInfoType> withNone{
        {0, -1, "", 0.0}, {1, 0, "X1", 10.5}, {2, 1, "B1", 0.0}, {3, 2, "S1", 0.0}};
    QCOMPARE(listed, withNone);
    QCOMPARE(names, QStringList({"", "X1", "B1", "S1"}));
}

// The text is not only for errors: a save that succeeds uses it to ask for a restart when a server
// setting has changed. The last row saves the port that is already in force, and so gets no text.
void TestAppCfg::saveValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("errInfo");
    const QString restart = QStringLiteral("Please restart HMI to use the new settings");
    QTest::newRow("work offset type only") << "workoffset" << "COARSE" << "";
    QTest::newRow("axes map") << "wofsaxes" << "1-2-3-0-0-0" << "";
    QTest::newRow("macro folder") << "tvxmacrodir" << "//NC/CUS.DIR" << "";
    QTest::newRow("server port") << "orlonetserverport" << "8511" << restart;
    QTest::newRow("server address") << "orlonetserverip" << "10.0.0.1" << restart;
    QTest::newRow("server enable") << "orlonetserverenable" << "1" << restart;
    QTest::newRow("same port") << "orlonetserverport" << "8510" << "";
}

void TestAppCfg::saveValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, errInfo);
    CAppCfg cfg;
    loadIni(cfg, "[TVXNC]\n");
    m_log->takeTexts();

    Values values;
    values[key] = value;
    // Starts with old text, so the rows that expect an empty one prove that a successful save
    // clears it.
    QString info = QStringLiteral("stale");
    QVERIFY(save(cfg, values, info));
    QCOMPARE(info, errInfo);
    QCOMPARE(valuesOf(cfg), values);
    QVERIFY(m_log->takeTexts().isEmpty());  // saving does not log the values

    CAppCfg reread;
    QVERIFY(reread.Load(applDir(), cfgFile()));
    QCOMPARE(valuesOf(reread), values);
    // Qt's own reader has to find the same structure: one group with all nine keys, although the
    // file held no key before the save.
    QSettings settings(cfgFile(), QSettings::IniFormat);
    QCOMPARE(settings.childGroups(), QStringList({"TVXNC"}));
    settings.beginGroup(QStringLiteral("TVXNC"));
    QCOMPARE(settings.childKeys().size(), 9);
}

// Saving is stricter than loading: a bad port or an empty value, which a load replaces by the
// default, is refused here with a message.
void TestAppCfg::saveValuesRejectsBadInput_data()
{
    QTest::addColumn<QStringList>("changes");  // key, value, key, value ...
    QTest::addColumn<QString>("errInfo");
    const QString portMessage =
        QStringLiteral("ORLO Net Server Port must be an integer between 0 and 65535");
    QTest::newRow("empty target") << QStringList{"target", ""} << "Target Path cannot be empty";
    // Blanks and separators are stripped before the check, so this counts as empty.
    QTest::newRow("target of separators") << QStringList{"target", " / "}
                                          << "Target Path cannot be empty";
    // With two bad values the message is about the target, although the row lists it second: the
    // settings are checked in a fixed order and the first failure is reported.
    QTest::newRow("target before program folder")
        << QStringList{"tvxprogramdir", "", "target", ""} << "Target Path cannot be empty";
    QTest::newRow("program folder") << QStringList{"tvxprogramdir", " "}
                                    << "TVX Program Folder cannot be empty";
    QTest::newRow("macro folder") << QStringList{"tvxmacrodir", ""}
                                  << "TVX Macro Folder cannot be empty";
    QTest::newRow("result file") << QStringList{"tvxresultfile", ""}
                                 << "TVX Result File cannot be empty";
    QTest::newRow("work offset") << QStringList{"workoffset", ""}
                                 << "Work Offset Type cannot be empty";
    QTest::newRow("axes map") << QStringList{"wofsaxes", ""}
                              << "Work Offset Axes Map cannot be empty";
    QTest::newRow("server enable") << QStringList{"orlonetserverenable", ""}
                                   << "ORLO Net Server Enable cannot be empty";
    QTest::newRow("server address") << QStringList{"orlonetserverip", ""}
                                    << "ORLO Net Server IP cannot be empty";
    QTest::newRow("empty port") << QStringList{"orlonetserverport", ""} << portMessage;
    QTest::newRow("port above range") << QStringList{"orlonetserverport", "65536"} << portMessage;
    QTest::newRow("port not a number") << QStringList{"orlonetserverport", "85a"} << portMessage;
    QTest::newRow("negative port") << QStringList{"orlonetserverport", "-5"} << portMessage;
}

void TestAppCfg::saveValuesRejectsBadInput()
{
    QFETCH(QStringList, changes);
    QFETCH(QString, errInfo);
    CAppCfg cfg;
    // The file says COARSE while Values() below says FINE. If a refused save took over even the
    // valid settings, the comparison with the earlier state would show it.
    loadIni(cfg, "[TVXNC]\nworkoffset=COARSE\n");
    const Values before = valuesOf(cfg);
    const QByteArray fileBefore = readAll(cfgFile());

    Values values;
    for (int i = 0; i < changes.size(); i += 2)
        values[changes.at(i)] = changes.at(i + 1);
    QString info;
    QVERIFY(!save(cfg, values, info));
    QCOMPARE(info, errInfo);
    QCOMPARE(valuesOf(cfg), before);
    QCOMPARE(readAll(cfgFile()), fileBefore);
}

void TestAppCfg::saveValuesReportsAnUnwritableFile()
{
    CAppCfg cfg;
    loadIni(cfg, "[TVXNC]\n");
    // A file where the folder of the INI file was: nothing can be written there.
    const QString folder = QFileInfo(cfgFile()).path();
    QVERIFY(QDir(folder).removeRecursively());
    writeFile(folder, "not a folder");

    Values values;
    // A changed port would normally bring the text about the restart. The failed write has to take
    // precedence over it.
    values.netServerPort = QStringLiteral("9000");
    QString errInfo;
    QVERIFY(!save(cfg, values, errInfo));
    QCOMPARE(errInfo, QStringLiteral("Cannot write file"));
}

void TestAppCfg::savedFileReadsBackTheSame()
{
    CAppCfg cfg;
    const QByteArray header = "; written by hand\r\n[TVXNC]\r\n# the share\r\n";
    // The last line holds a semicolon, a comma and a backslash at its end, which a rewrite through
    // QSettings would not leave as they are. Foreign groups have to survive byte by byte,
    // including their CR LF.
    const QByteArray footer = "\r\n[Other]\r\nkey=a;b,c\\\r\n";
    loadIni(cfg, header + "Target=kept\r\norlonetserverport=9001\r\n" + footer);
    Values values;
    values.target = QStringLiteral("//srv/results,2026");
    values.programDir = QStringLiteral("//NC/WKS.DIR/A;B.WPD");
    values.macroDir = QStringLiteral("//srv/a=b/Ma\u00df  x");
    values.netServerIP = QStringLiteral("\"10.0.0.1\"");
    values.wofsAxes = QStringLiteral("1-2-3-0-0-0");
    QString errInfo;
    QVERIFY(save(cfg, values, errInfo));

    CAppCfg reread;
    QVERIFY(reread.Load(applDir(), cfgFile()));
    QCOMPARE(valuesOf(reread), values);
    // The other lines as written, the values where they were, new keys after them.
    const QByteArray content = readAll(cfgFile());
    // Existing keys are rewritten in place and keep their spelling, here Target with a capital
    // letter. The port goes from 9001 back to 8510 and is written although that is the default.
    QVERIFY2(content.startsWith(header + "Target=//srv/results,2026\r\norlonetserverport=8510\r\n"),
             content.constData());
    // The two blanks inside the value stay without quotes, as only blanks at the ends are stripped
    // when reading.
    QVERIFY2(content.contains("\r\ntvxmacrodir=//srv/a=b/Ma\xc3\x9f  x\r\n"), content.constData());
    // Plain, it would read as 10.0.0.1.
    QVERIFY2(content.endsWith("\r\norlonetserverip=\"\\\"10.0.0.1\\\"\"\r\n" + footer), content.constData());

    // A line break cannot be written into a line: the file stays as it was.
    values.workOffset = QStringLiteral("COARSE\nwofsaxes=9-9-9");
    QVERIFY(!save(cfg, values, errInfo));
    QCOMPARE(errInfo, QStringLiteral("Cannot write file"));
    QCOMPARE(readAll(cfgFile()), content);
}

void TestAppCfg::externalEditReloads()
{
    CAppCfg cfg;
    loadIni(cfg, "[TVXNC]\n");
    m_log->takeTexts();

    writeFile(cfgFile(), "[TVXNC]\nworkoffset=COARSE\n");
    // The macro runs the event loop while it waits, and the notice of the changed file arrives
    // there. A plain check would still see the old value.
    QTRY_VERIFY(!cfg.IsWorkOffsetFine());
    Values expected;
    expected.workOffset = QStringLiteral("COARSE");
    // The file system may report one edit more than once; every report reloads.
    QCOMPARE(m_log->takeTexts().mid(0, 10),
             QStringList("INF The ini file " + cfgFile() + " has been changed") +
                 valueLines(expected));

    // An editor that replaces the file: the new file is watched as well.
    replaceFile(cfgFile(), "[TVXNC]\nworkoffset=COARSE\norlonetserverport=9100\n");
    QTRY_COMPARE(cfg.GetNetServerPort(), static_cast<unsigned short>(9100));
    // Another size: QSettings takes a file of unchanged size and time stamp from its cache,
    // and file time stamps are coarser than two quick edits.
    replaceFile(cfgFile(), "[TVXNC]\nworkoffset=COARSE\norlonetserverport=920\n");
    QTRY_COMPARE(cfg.GetNetServerPort(), static_cast<unsigned short>(920));
}

void TestAppCfg::ownSaveIsNotReloaded()
{
    CAppCfg cfg;
    loadIni(cfg, "[TVXNC]\n");
    m_log->takeTexts();
    Values values;
    values.workOffset = QStringLiteral("COARSE");
    QString errInfo;
    QVERIFY(save(cfg, values, errInfo));

    // Events arrive in order: a reload caused by the save would come before this edit's.
    replaceFile(cfgFile(), "[TVXNC]\nworkoffset=COARSE\nwofsaxes=1-2-3\n");
    QTRY_COMPARE(cfg.GetWofsAxis(2), 3);
    const QStringList texts = m_log->takeTexts();
    QVERIFY(texts.contains("INF The ini file " + cfgFile() + " has been changed"));
    // The save alone left the axes map at 0-0-0-0-0-0, so a reload caused by it would have logged
    // this line. The edit changes the map to 1-2-3 for exactly this reason.
    QVERIFY(!texts.contains(QStringLiteral("INF Work Offset Axes Map = 0-0-0-0-0-0")));
}

void TestAppCfg::deletedFileIsRewritten()
{
    CAppCfg cfg;
    // An address other than the default, so that the rewritten file can have got it only from the
    // settings in memory.
    loadIni(cfg, "[TVXNC]\norlonetserverip=10.1.2.3\n");
    m_log->takeTexts();

    QVERIFY(QFile::remove(cfgFile()));
    QTRY_VERIFY(QFile::exists(cfgFile()));
    QCOMPARE(m_log->takeTexts().value(0),
             "WAR The ini file " + cfgFile() + " has been deleted or renamed");
    CAppCfg reread;
    QVERIFY(reread.Load(applDir(), cfgFile()));
    QCOMPARE(reread.GetNetServerIP(), QStringLiteral("10.1.2.3"));

    // Watched again after the rewrite.
    writeFile(cfgFile(), "[TVXNC]\norlonetserverip=10.9.9.9\n");
    QTRY_COMPARE(cfg.GetNetServerIP(), QStringLiteral("10.9.9.9"));
}

// Saves the file in 30 rounds from a second thread while this one handles the change events, to
// catch a reload that stops at a half-written file. The port differs in each round, from 9001 to
// 9030, so the wait cannot be satisfied by what an earlier round left.
void TestAppCfg::inPlaceSavesAreAllTaken()
{
    CAppCfg cfg;
    loadIni(cfg, "[TVXNC]\n");
    for (int round = 1; round <= 30; ++round) {
        // The port last: once it is read, so is every line before it.
        const QByteArray content = "[TVXNC]\norlonetserverenable=1\nworkoffset=COARSE\norlonetserverport=" +
                                   QByteArray::number(9000 + round) + "\n";
        // An editor saving in place from another process: the file is truncated first and
        // written a moment later, while this thread already reacts to the truncation.
        std::atomic<bool> saved{false};
        std::thread editor([&] {
            QFile file(cfgFile());
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
            file.flush();
            // The pause between truncating and writing runs through 0, 400, 800 and so on up to
            // 2000 microseconds, five times each, so the reaction to the empty file falls into
            // different moments of the save.
            QThread::usleep(static_cast<unsigned long>(round % 6) * 400);
            for (const QByteArray& line : content.split('\n')) {
                file.write(line + '\n');
                // Flushed line by line, so the reader can come upon a file that ends after any of
                // them.
                file.flush();
            }
            saved = true;
        });
        // Handling events during the save is the point of the test: the reload starts while the
        // other thread is still writing. The thread uses content and saved by reference, so it is
        // joined before they go out of scope.
        while (!saved)
            QCoreApplication::processEvents();
        editor.join();
        QTRY_COMPARE_WITH_TIMEOUT(cfg.GetNetServerPort(), static_cast<unsigned short>(9000 + round), 3000);
        // A load of the truncated file would have given the defaults, server disabled and FINE.
        // These two show that the port was not the only line taken from the new content.
        QVERIFY(cfg.GetNetServerEnable());
        QVERIFY(!cfg.IsWorkOffsetFine());
    }
}

void TestAppCfg::changedTargetIsShared()
{
    QDir().mkpath(driveD() + QStringLiteral("/tarvex"));
    QDir().mkpath(driveD() + QStringLiteral("/results"));
    CAppCfg cfg;
    loadIni(cfg, "[TVXNC]\ntarget=D:\\tarvex\\\n");
    QCOMPARE(cfg.GetTarget(), QStringLiteral("D:/tarvex"));
    StandinShare share;
    // The share is called TARVEX whatever the folder's name is; further down D:\results gets the
    // same name. The path is handed to Windows with backslashes, although the setting keeps
    // forward slashes.
    QVERIFY(StandinGetShare(L"TARVEX", share));
    QCOMPARE(QString::fromStdWString(share.path), QStringLiteral("D:\\tarvex"));
    QCOMPARE(m_log->takeTexts().last(),
             "INF The folder D:/tarvex is shared : " + uncPath(QStringLiteral("TARVEX")));

    // The same target, in other letters: not shared again (that would fail here).
    StandinForceNetShareAddResult(2102);
    Values values;
    values.target = QStringLiteral("d:/TARVEX");
    QString errInfo;
    QVERIFY(save(cfg, values, errInfo));
    QVERIFY(m_log->takeTexts().isEmpty());

    values.target = QStringLiteral("D:/results");
    QVERIFY(save(cfg, values, errInfo));
    // The forced result was still waiting, which confirms that the save before did not try to
    // share. A folder that cannot be shared is only logged: the save itself succeeds.
    QCOMPARE(m_log->takeTexts(),
             QStringList({"ERR The folder D:/results cannot be shared. ErrInfo=Unknown error 2102"}));
    // The detour is needed because the failed attempt left D:/results as the target. Saving it
    // again would be no change and would not try to share it.
    QVERIFY(save(cfg, Values(), errInfo));  // back to the network default: nothing to share
    // The trailing slash is stripped as on loading, so both the log and the share show the path
    // without it.
    values.target = QStringLiteral("D:/results/");
    QVERIFY(save(cfg, values, errInfo));
    QVERIFY(StandinGetShare(L"TARVEX", share));
    QCOMPARE(QString::fromStdWString(share.path), QStringLiteral("D:\\results"));
    QCOMPARE(m_log->takeTexts(),
             QStringList({"INF The folder D:/results is shared : " + uncPath("TARVEX")}));
}

void TestAppCfg::shareTrusteeIsAnInstallationSetting()
{
    QDir().mkpath(driveD() + QStringLiteral("/tarvex"));
    CAppCfg cfg;
    // S-1-5-32-545 is the well-known Windows identifier of the built-in group Users. The key
    // stands in a group of its own and is not among the nine settings that SaveValues takes.
    loadIni(cfg, "[TVXNC]\ntarget=D:/tarvex\n[Installation]\nsharetrustee=S-1-5-32-545\n");
    QCOMPARE(cfg.GetShareTrustee(), QStringLiteral("S-1-5-32-545"));
    StandinShare share;
    QVERIFY(StandinGetShare(L"TARVEX", share));
    // The configured trustee takes the place of the default one and is not added to it: the share
    // has a single access entry.
    QCOMPARE(share.access.size(), size_t(1));
    QCOMPARE(QString::fromStdString(share.access.front().trustee), QStringLiteral("S-1-5-32-545"));
    // The nine value lines and the share line, nothing about the trustee.
    QCOMPARE(m_log->takeTexts().size(), 10);

    // A file rewritten from memory keeps the trustee.
    QVERIFY(QFile::remove(cfgFile()));
    QTRY_VERIFY(QFile::exists(cfgFile()));
    // Each try builds a new QSettings and so looks at the file again. The file may already exist
    // before its content is complete, which is why this is polled too.
    QTRY_COMPARE(QSettings(cfgFile(), QSettings::IniFormat)
                     .value(QStringLiteral("Installation/sharetrustee"))
                     .toString(),
                 QStringLiteral("S-1-5-32-545"));

    // With the default trustee the file keeps only the group TVXNC.
    CAppCfg plain;
    writeFile(m_dir->filePath(QStringLiteral("plain.ini")), "[TVXNC]\n");
    QVERIFY(plain.Load(applDir(), m_dir->filePath(QStringLiteral("plain.ini"))));
    QString errInfo;
    // The default trustee is not written out, so a file that never had the group Installation does
    // not get one through a save.
    QVERIFY(save(plain, Values(), errInfo));
    QCOMPARE(QSettings(m_dir->filePath(QStringLiteral("plain.ini")), QSettings::IniFormat)
                 .childGroups(),
             QStringList({"TVXNC"}));
}

// The main function provides a QCoreApplication without a GUI; the tests that wait for a changed
// file need its event loop.
QTEST_GUILESS_MAIN(TestAppCfg)
#include "tst_appcfg.moc"
