/*
 * Runs scripts/prepare-install.sh through bash on the real build tree and checks what it leaves in
 * a temporary folder. Most tests take the same path: a FakePlugin supplies a file with known
 * bytes, prepare() puts the command line together, runScript() returns the exit code and the
 * script's output, and the test then reads the target folder. Refusals are checked by both exit
 * code and message, and by files that must still be there or must not have been created. The build
 * and source trees come from the environment variables GLEANIX_BUILD_DIR and GLEANIX_SOURCE_DIR,
 * which have to be set before the tests run.
 */
#include "GleanixLayout.h"

#include <QtTest>

namespace {

// A folder of the installation in dir.
QString layoutPath(const QString& dir, const char* folder)
{
    return QStringLiteral("%1/%2").arg(dir, QLatin1String(folder));
}

// A plug-in file of the test's own, installed from the real build tree with --plugin, so
// that the script's copying can be checked byte by byte.
struct FakePlugin
{
    FakePlugin() { write("plug-in"); }
    // Opening with WriteOnly truncates the file, so a second call replaces the content: after
    // "plug-in" and then "other plug-in" only the latter is left.
    void write(const QByteArray& content) const
    {
        QFile file(this->file());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content);
        }
    }
    QString file() const { return dir.filePath(QStringLiteral("libgleanix.so")); }

    // QTemporaryDir deletes its folder when destroyed, so the FakePlugin has to outlive each
    // script run that gets its path.
    QTemporaryDir dir;
};

QString buildDir()
{
    return qEnvironmentVariable("GLEANIX_BUILD_DIR");
}

// A file that cannot be opened yields a visible text instead of empty bytes, so a failed
// comparison shows whether the file was missing or just empty.
QByteArray readFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString sourceFile(const QString& name)
{
    return qEnvironmentVariable("GLEANIX_SOURCE_DIR") + QLatin1Char('/') + name;
}

// Returns the script's exit code, or -1 when it did not finish within 60 seconds. In that case
// *pOutput stays untouched, so a test that expects a non-zero code also checks the message to tell
// a refusal from a time-out.
int runScript(const QStringList& args, QString* pOutput = nullptr)
{
    QProcess script;
    // The script's error messages may go to stderr; merging the channels puts them into the same
    // output the tests search.
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), QStringList{sourceFile(QStringLiteral("scripts/prepare-install.sh"))} + args);
    if (!script.waitForFinished(60000)) {
        return -1;
    }
    if (pOutput != nullptr) {
        *pOutput = QString::fromLocal8Bit(script.readAll());
    }
    return script.exitCode();
}

// The script on the real build tree with the fake plug-in.
int prepare(const FakePlugin& plugin, const QString& dir, const QStringList& options = {}, QString* pOutput = nullptr)
{
    return runScript(QStringList{buildDir(), dir, QStringLiteral("--plugin"), plugin.file()} + options, pOutput);
}

// Returns the text of the first Version element directly below the root element info, or a null
// string when the file cannot be opened, the root has another name or there is no such element.
QString readVersion(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("info")) {
        return {};
    }
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Version")) {
            return reader.readElementText().trimmed();
        }
        // Steps over the whole child with its descendants; otherwise the next call would descend
        // into it and could find a nested Version.
        reader.skipCurrentElement();
    }
    return {};
}

} // namespace

class TestPrepareInstall : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void pluginOption();
    void refusesExistingInstallation();
    void forceReplacesInstallation();
    void forceSparesOtherFolders();
    void unbuiltTree_data();
    void unbuiltTree();
};

void TestPrepareInstall::layout_data()
{
    QTest::addColumn<QStringList>("options");

    QTest::newRow("set-up machine") << QStringList();
    QTest::newRow("new machine") << QStringList{"--new-machine"};
}

void TestPrepareInstall::layout()
{
    QFETCH(QStringList, options);
    FakePlugin plugin;
    QTemporaryDir target;
    // The subfolder does not exist yet, so the script has to create it.
    const QString dir = target.filePath(QStringLiteral("install"));
    QString output;
    QVERIFY2(prepare(plugin, dir, options, &output) == 0, qPrintable(output));

    const QString appl = layoutPath(dir, GleanixLayout::ApplDir);
    QCOMPARE(readFile(appl + QStringLiteral("/libgleanix.so")), QByteArray("plug-in"));
    QVERIFY(QFileInfo::exists(appl + QStringLiteral("/libOrloNetServer.so")));
    QCOMPARE(readFile(layoutPath(dir, GleanixLayout::HmiCfgDir) + QStringLiteral("/gleanix-dialog.conf")),
             readFile(sourceFile(QStringLiteral("config/gleanix-dialog.conf"))));
    const QString ini = sourceFile(QStringLiteral("config/TVXNC.INI"));
    // A source tree without this file still passes: the comparison is left out and just the folder
    // is required.
    if (QFileInfo::exists(ini)) {
        QCOMPARE(readFile(layoutPath(dir, GleanixLayout::CfgDir) + QStringLiteral("/TVXNC.INI")), readFile(ini));
    }
    QVERIFY(QFileInfo(layoutPath(dir, GleanixLayout::CfgDir)).isDir());
    const QString machine = sourceFile(QStringLiteral("config/machine.json"));
    if (QFileInfo::exists(machine)) {
        QCOMPARE(readFile(dir + QStringLiteral("/nc/machine.json")), readFile(machine));
    }
    QVERIFY(QFileInfo(dir + QStringLiteral("/nc")).isDir());
    // The expected version is a literal here, so it has to change together with the one the script
    // installs.
    QCOMPARE(readVersion(layoutPath(dir, GleanixLayout::HmiDir) + QStringLiteral("/versions.xml")), QStringLiteral("V04.95.01.00"));
}

void TestPrepareInstall::pluginOption()
{
    FakePlugin plugin;
    plugin.write("other plug-in");
    QTemporaryDir target;
    const QString dir = target.filePath(QStringLiteral("install"));
    QCOMPARE(prepare(plugin, dir), 0);
    QCOMPARE(readFile(layoutPath(dir, GleanixLayout::ApplDir) + QStringLiteral("/libgleanix.so")),
             QByteArray("other plug-in"));
}

void TestPrepareInstall::refusesExistingInstallation()
{
    FakePlugin plugin;
    QTemporaryDir target;
    const QString dir = target.filePath(QStringLiteral("install"));
    QCOMPARE(prepare(plugin, dir), 0);
    // The script does not install this file, so its survival shows that the refused run left the
    // folder alone.
    const QString marker = dir + QStringLiteral("/nc/retained.dat");
    QFile file(marker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QString output;
    QVERIFY(prepare(plugin, dir, {}, &output) != 0);
    QVERIFY2(output.contains(QStringLiteral("exists; use --force")), qPrintable(output));
    QVERIFY(QFileInfo::exists(marker));
}

void TestPrepareInstall::forceReplacesInstallation()
{
    FakePlugin plugin;
    QTemporaryDir target;
    const QString dir = target.filePath(QStringLiteral("install"));
    QCOMPARE(prepare(plugin, dir), 0);
    const QString marker = dir + QStringLiteral("/nc/retained.dat");
    QFile file(marker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // New bytes before the second run make the replaced library distinguishable from the first
    // copy.
    plugin.write("new plug-in");

    QCOMPARE(prepare(plugin, dir, {QStringLiteral("--force")}), 0);
    // With --force the old content goes away as a whole; copying over it would have left the
    // marker.
    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(readFile(layoutPath(dir, GleanixLayout::ApplDir) + QStringLiteral("/libgleanix.so")),
             QByteArray("new plug-in"));
}

void TestPrepareInstall::forceSparesOtherFolders()
{
    FakePlugin plugin;
    QTemporaryDir target;
    const QString precious = target.filePath(QStringLiteral("precious.txt"));
    QFile file(precious);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QString output;
    // The target is the temporary folder itself, which holds just precious.txt. Even --force must
    // not clear a folder that the script does not recognise as an installation.
    QVERIFY(prepare(plugin, target.path(), {QStringLiteral("--force")}, &output) != 0);
    QVERIFY2(output.contains(QStringLiteral("is not an installation")), qPrintable(output));
    QVERIFY(QFileInfo::exists(precious));
}

void TestPrepareInstall::unbuiltTree_data()
{
    QTest::addColumn<bool>("withPlugin");
    QTest::addColumn<QString>("error");

    // Both rows use an empty build folder. Without --plugin the run stops at the first message;
    // with the fake plug-in it gets as far as the check of the build folder.
    QTest::newRow("no plug-in") << false << "does not exist (build first)";
    QTest::newRow("a plug-in, no build folder") << true << "is not a configured build folder (build first)";
}

// A folder that is not a build tree installs nothing.
void TestPrepareInstall::unbuiltTree()
{
    QFETCH(bool, withPlugin);
    QFETCH(QString, error);
    FakePlugin plugin;
    QTemporaryDir build;
    QTemporaryDir target;
    const QString dir = target.filePath(QStringLiteral("install"));
    QStringList args{build.path(), dir};
    if (withPlugin) {
        args << QStringLiteral("--plugin") << plugin.file();
    }
    QString output;
    QVERIFY(runScript(args, &output) != 0);
    QVERIFY2(output.contains(error), qPrintable(output));
    QVERIFY(!QFileInfo::exists(dir));
}

QTEST_GUILESS_MAIN(TestPrepareInstall)
#include "tst_prepareinstall.moc"
