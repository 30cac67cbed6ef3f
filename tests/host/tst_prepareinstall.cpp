#include <QtTest>

namespace {

// A build tree of its own, so that the script's copying can be checked byte by byte.
struct FakeBuild
{
    explicit FakeBuild(bool bWithServer)
    {
        QDir(dir.path()).mkpath(QStringLiteral("lib"));
        write(QStringLiteral("lib/libgleanix.so"), "plug-in");
        if (bWithServer) {
            write(QStringLiteral("lib/libOrloNetServer.so"), "server");
        }
    }
    void write(const QString& name, const QByteArray& content) const
    {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content);
        }
    }

    QTemporaryDir dir;
};

QByteArray readFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString sourceFile(const QString& name)
{
    return qEnvironmentVariable("GLEANIX_SOURCE_DIR") + QLatin1Char('/') + name;
}

int runScript(const QStringList& args, QString* pOutput = nullptr)
{
    QProcess script;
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
    void missingPlugin();
};

void TestPrepareInstall::layout_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("withServer");

    QTest::newRow("set-up machine, with server library") << QStringList() << true;
    QTest::newRow("new machine, without server library") << QStringList{"--new-machine"} << false;
}

void TestPrepareInstall::layout()
{
    QFETCH(QStringList, options);
    QFETCH(bool, withServer);
    FakeBuild build(withServer);
    QTemporaryDir target;
    const QString dir = target.filePath(QStringLiteral("install"));
    QString output;
    QCOMPARE(runScript(QStringList{build.dir.path(), dir} + options, &output), 0);

    const QString appl = dir + QStringLiteral("/oem/sinumerik/hmi/VorlaneORLO/appl");
    QCOMPARE(readFile(appl + QStringLiteral("/libgleanix.so")), QByteArray("plug-in"));
    QCOMPARE(QFileInfo::exists(appl + QStringLiteral("/libOrloNetServer.so")), withServer);
    QCOMPARE(readFile(dir + QStringLiteral("/oem/sinumerik/hmi/cfg/gleanix-dialog.conf")),
             readFile(sourceFile(QStringLiteral("config/gleanix-dialog.conf"))));
    const QString ini = sourceFile(QStringLiteral("config/TVXNC.INI"));
    if (QFileInfo::exists(ini)) {
        QCOMPARE(readFile(dir + QStringLiteral("/oem/sinumerik/hmi/VorlaneORLO/cfg/TVXNC.INI")), readFile(ini));
    }
    QVERIFY(QFileInfo(dir + QStringLiteral("/oem/sinumerik/hmi/VorlaneORLO/cfg")).isDir());
    const QString machine = sourceFile(QStringLiteral("config/machine.json"));
    if (QFileInfo::exists(machine)) {
        QCOMPARE(readFile(dir + QStringLiteral("/nc/machine.json")), readFile(machine));
    }
    QVERIFY(QFileInfo(dir + QStringLiteral("/nc")).isDir());
    QCOMPARE(readVersion(dir + QStringLiteral("/siemens/sinumerik/hmi/versions.xml")), QStringLiteral("V04.95.01.00"));
}

void TestPrepareInstall::pluginOption()
{
    FakeBuild build(false);
    build.write(QStringLiteral("other.so"), "other plug-in");
    QTemporaryDir target;
    const QString dir = target.filePath(QStringLiteral("install"));
    QCOMPARE(runScript({build.dir.path(), dir, QStringLiteral("--plugin"), build.dir.filePath(QStringLiteral("other.so"))}),
             0);
    QCOMPARE(readFile(dir + QStringLiteral("/oem/sinumerik/hmi/VorlaneORLO/appl/libgleanix.so")),
             QByteArray("other plug-in"));
}

void TestPrepareInstall::refusesExistingInstallation()
{
    FakeBuild build(false);
    QTemporaryDir target;
    const QString dir = target.filePath(QStringLiteral("install"));
    QCOMPARE(runScript({build.dir.path(), dir}), 0);
    const QString marker = dir + QStringLiteral("/nc/retained.dat");
    QFile file(marker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QString output;
    QVERIFY(runScript({build.dir.path(), dir}, &output) != 0);
    QVERIFY2(output.contains(QStringLiteral("exists; use --force")), qPrintable(output));
    QVERIFY(QFileInfo::exists(marker));
}

void TestPrepareInstall::forceReplacesInstallation()
{
    FakeBuild build(false);
    QTemporaryDir target;
    const QString dir = target.filePath(QStringLiteral("install"));
    QCOMPARE(runScript({build.dir.path(), dir}), 0);
    const QString marker = dir + QStringLiteral("/nc/retained.dat");
    QFile file(marker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    build.write(QStringLiteral("lib/libgleanix.so"), "new plug-in");

    QCOMPARE(runScript({build.dir.path(), dir, QStringLiteral("--force")}), 0);
    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(readFile(dir + QStringLiteral("/oem/sinumerik/hmi/VorlaneORLO/appl/libgleanix.so")),
             QByteArray("new plug-in"));
}

void TestPrepareInstall::forceSparesOtherFolders()
{
    FakeBuild build(false);
    QTemporaryDir target;
    const QString precious = target.filePath(QStringLiteral("precious.txt"));
    QFile file(precious);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QString output;
    QVERIFY(runScript({build.dir.path(), target.path(), QStringLiteral("--force")}, &output) != 0);
    QVERIFY2(output.contains(QStringLiteral("is not an installation")), qPrintable(output));
    QVERIFY(QFileInfo::exists(precious));
}

void TestPrepareInstall::missingPlugin()
{
    QTemporaryDir build;
    QTemporaryDir target;
    const QString dir = target.filePath(QStringLiteral("install"));
    QString output;
    QVERIFY(runScript({build.path(), dir}, &output) != 0);
    QVERIFY2(output.contains(QStringLiteral("does not exist (build first)")), qPrintable(output));
    QVERIFY(!QFileInfo::exists(dir));
}

QTEST_GUILESS_MAIN(TestPrepareInstall)
#include "tst_prepareinstall.moc"
