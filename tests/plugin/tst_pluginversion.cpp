// The built plug-in's version texts: the one the host asks for, and those of the library
// file's version resource, in the generated resource script and in the built file itself.

#include <QFile>
#include <QLibrary>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A file that cannot be opened gives an empty array, so a missing file shows up as a failed
// search. Line ends are not converted, so the texts searched for must match the bytes on disk.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPluginVersion : public QObject
{
    Q_OBJECT

private slots:
    void hostAsksTheProgramVersion();
    void resourceTexts_data();
    void resourceTexts();
    void resourceNumbers();
};

void TestPluginVersion::hostAsksTheProgramVersion()
{
    // The path comes from the build as a macro, so the test loads the library just built and not
    // one found on a search path.
    QLibrary library(QStringLiteral(GLEANIX_PLUGIN_FILE));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    using VersionFn = const char *(*)();
    // The cast is unchecked: the exported function must take no arguments and return a
    // NUL-terminated text.
    const auto version = reinterpret_cast<VersionFn>(library.resolve("slVerGetVersion"));
    QVERIFY(version);
    // The whole text is compared, including both line ends.
    QCOMPARE(QByteArray(version()), QByteArray("@(#) $program_version_id:\n01.01.00.00\n"));
}

void TestPluginVersion::resourceTexts_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("file version") << QByteArray("FileVersion") << QByteArray("2026.05.28.00");
    QTest::newRow("private build") << QByteArray("PrivateBuild") << QByteArray("2026.05.28.00");
    QTest::newRow("product version") << QByteArray("ProductVersion") << QByteArray("1.0.0.0");
    QTest::newRow("file description") << QByteArray("FileDescription") << QByteArray("Gleanix library");
    QTest::newRow("internal name") << QByteArray("InternalName") << QByteArray("Gleanix HMI Plugin");
    QTest::newRow("product name") << QByteArray("ProductName") << QByteArray("Gleanix HMI plugin");
    QTest::newRow("file name") << QByteArray("OriginalFilename") << QByteArray("gleanix.dll");
    QTest::newRow("company") << QByteArray("CompanyName") << QByteArray("Vorlane");
}

void TestPluginVersion::resourceTexts()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    const QByteArray script = readAll(QStringLiteral(GLEANIX_VERSION_DIR "/gleanix.rc"));
    QVERIFY2(script.contains("VALUE \"" + key + "\", \"" + value + "\"\n"), script.constData());
    // The built file is searched as plain bytes, without loading it. For the first row it must
    // contain "@(#) FileVersion 2026.05.28.00" and a line feed.
    QVERIFY(readAll(QStringLiteral(GLEANIX_PLUGIN_FILE)).contains("@(#) " + key + " " + value + "\n"));
}

void TestPluginVersion::resourceNumbers()
{
    const QString script = QString::fromUtf8(readAll(QStringLiteral(GLEANIX_VERSION_DIR "/gleanix.rc")));
    // The numeric fields drop leading zeros: 2026.05.28.00 becomes 2026,5,28,0. MultilineOption
    // lets ^ and $ match at each line, so the statement must fill its line, with one blank in
    // front.
    QVERIFY(QRegularExpression(QStringLiteral("^ FILEVERSION 2026,5,28,0$"), QRegularExpression::MultilineOption)
                .match(script)
                .hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^ PRODUCTVERSION 1,0,0,0$"), QRegularExpression::MultilineOption)
                .match(script)
                .hasMatch());
}

QTEST_GUILESS_MAIN(TestPluginVersion)
#include "tst_pluginversion.moc"
