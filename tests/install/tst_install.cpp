#include "GleanixLayout.h"
#include "HostFixture.h"

#include <QtTest>

#include <unistd.h>

namespace {

// The installation tree a machine builder gets, relative to the HMI installation folder:
// the plug-in's files only, none of the demo machine's.
QString under(const char* folder, const char* name)
{
    return QStringLiteral("%1/%2").arg(QLatin1String(folder), QLatin1String(name));
}

const QStringList InstalledFiles = {
    under(GleanixLayout::ApplDir, "libOrloNetServer.so"),
    under(GleanixLayout::ApplDir, "libOrloProto.so"),
    under(GleanixLayout::ApplDir, "libgleanix.so"),
    under(GleanixLayout::ApplDir, "prg/find_sphere_center.mpf"),
    under(GleanixLayout::CfgDir, "TVXNC.INI"),
    under(GleanixLayout::HmiCfgDir, "gleanix-dialog.conf"),
    under(GleanixLayout::ImageDir, "fv_file.png"),
    under(GleanixLayout::ImageDir, "fv_folder_closed.png"),
    under(GleanixLayout::ImageDir, "fv_folder_opened.png"),
};

const QString ApplDir = QLatin1String(GleanixLayout::ApplDir);

// Runs a program to its end; its exit code, -1 when it did not finish.
int run(const QString& program, const QStringList& args, QString& output, int nTimeoutMs = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(nTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        output = QStringLiteral("%1 did not finish: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
        return -1;
    }
    output = QString::fromLocal8Bit(process.readAll());
    return process.exitCode();
}

bool install(const QString& root, QString& errInfo)
{
    const QString cmake = qEnvironmentVariable("GLEANIX_CMAKE", QStringLiteral("cmake"));
    return run(cmake, {QStringLiteral("--install"), CHostFixture::buildDir(), QStringLiteral("--prefix"), root},
               errInfo)
           == 0;
}

int addDemoMachine(const QString& root, QString& output)
{
    return run(QStringLiteral("bash"), {CHostFixture::sourceDir() + QStringLiteral("/scripts/prepare-install.sh"),
                                        CHostFixture::buildDir(), root, QStringLiteral("--machine-only")},
               output);
}

QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(root).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

// Every file below root with its content (libraries by size only).
QMap<QString, QByteArray> contents(const QString& root)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : filesBelow(root)) {
        QFile file(QDir(root).filePath(name));
        if (name.endsWith(QLatin1String(".so"))) {
            files.insert(name, QByteArray::number(file.size()));
        } else if (file.open(QIODevice::ReadOnly)) {
            files.insert(name, file.readAll());
        }
    }
    return files;
}

// The file entries of a package listing (tar -t, dpkg -c), without their prefix.
QStringList packagedFiles(const QString& listing, const QString& prefix)
{
    QStringList files;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString path = line.section(QLatin1Char(' '), -1);
        if (!path.endsWith(QLatin1Char('/')) && !line.startsWith(QLatin1Char('d'))) {
            files.append(path.startsWith(prefix) ? path.mid(prefix.size()) : path);
        }
    }
    files.sort();
    return files;
}

// The library search path an ELF file carries (RPATH or RUNPATH), empty when none.
QString libraryPath(const QString& file)
{
    QString output;
    run(QStringLiteral("readelf"), {QStringLiteral("-d"), file}, output);
    const QRegularExpression path(QStringLiteral("\\((?:RPATH|RUNPATH)\\).*\\[(.*)\\]"));
    const QRegularExpressionMatch match = path.match(output);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The Debian package that ships the file, empty when none does. dpkg knows a library by
// the path its package has, which on a merged /usr may be either of /lib and /usr/lib.
QString owningPackage(const QString& file)
{
    const QString canonical = QFileInfo(file).canonicalFilePath();
    QStringList paths;
    for (const QString& path : {file, canonical}) {
        paths << path
              << (path.startsWith(QLatin1String("/usr/")) ? path.mid(4) : QStringLiteral("/usr") + path);
    }
    for (const QString& path : qAsConst(paths)) {
        QString owner;
        if (run(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), path}, owner) == 0)
            return owner.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(','), 0, 0);
    }
    return QString();
}

// The Debian packages of the libraries the ELF file names itself (DT_NEEDED); libraries
// no package ships (the platform's, the protocol library) are left out.
QStringList packagesOfNeededLibraries(const QString& file)
{
    QString dynamic;
    QString resolved;
    run(QStringLiteral("readelf"), {QStringLiteral("-d"), file}, dynamic);
    run(QStringLiteral("ldd"), {file}, resolved);
    QStringList packages;
    QRegularExpressionMatchIterator needed =
        QRegularExpression(QStringLiteral("\\(NEEDED\\).*\\[(.*)\\]")).globalMatch(dynamic);
    while (needed.hasNext()) {
        const QString name = QRegularExpression::escape(needed.next().captured(1));
        const QRegularExpressionMatch path =
            QRegularExpression(QStringLiteral("%1 => (/\\S+)").arg(name)).match(resolved);
        const QString package = path.hasMatch() ? owningPackage(path.captured(1)) : QString();
        if (!package.isEmpty())
            packages.append(package);
    }
    return packages;
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void installTree();
    void hostServesOnInstallation_data();
    void hostServesOnInstallation();
    void demoMachineRefuses_data();
    void demoMachineRefuses();
    void hostSaysWhatItCannotWrite_data();
    void hostSaysWhatItCannotWrite();
    void packages();
};

// An empty folder becomes exactly the installation; the libraries find each other there
// and nothing of the build tree.
void TestInstall::installTree()
{
    QTemporaryDir root;
    QString errInfo;
    QVERIFY2(install(root.path(), errInfo), qPrintable(errInfo));
    QCOMPARE(filesBelow(root.path()), InstalledFiles);

    const QString appl = root.filePath(ApplDir);
    QCOMPARE(libraryPath(appl + QStringLiteral("/libgleanix.so")), QString());
    QCOMPARE(libraryPath(appl + QStringLiteral("/libOrloNetServer.so")), QStringLiteral("$ORIGIN"));
    QCOMPARE(libraryPath(appl + QStringLiteral("/libOrloProto.so")), QString());
    const QString source = CHostFixture::sourceDir();
    QCOMPARE(QFileInfo(root.filePath(under(GleanixLayout::CfgDir, "TVXNC.INI"))).size(),
             QFileInfo(source + QStringLiteral("/config/TVXNC.INI")).size());
}

void TestInstall::hostServesOnInstallation_data()
{
    QTest::addColumn<QString>("address");

    QTest::newRow("loopback") << "127.0.0.1";
    QTest::newRow("every IPv4 address") << "0.0.0.0";
}

// What a machine builder's acceptance test does: install the plug-in into the HMI's
// folder, add the machine, start the HMI (here the host of the build tree, the stand-in
// of the HMI already on the machine) and let a metrology client in, which finds the token
// and the server's address and port in the installation.
void TestInstall::hostServesOnInstallation()
{
    QFETCH(QString, address);
    CHostFixture host;
    QString errInfo;
    QVERIFY2(install(host.installDir(), errInfo), qPrintable(errInfo));
    QString output;
    QVERIFY2(addDemoMachine(host.installDir(), output) == 0, qPrintable(output));
    quint16 port = 0;
    QVERIFY2(host.startWithServer(port, errInfo, CHostFixture::DefaultTimeoutMs, address), qPrintable(errInfo));

    QVERIFY(host.readLog().contains(QStringLiteral("LibFile = %1/libgleanix.so").arg(host.applDir())));
    QCOMPARE(run(CHostFixture::executable(QStringLiteral("orlo-cli")),
                 {QStringLiteral("--app-dir"), host.applDir(), QStringLiteral("read-r"), QStringLiteral("0"),
                  QStringLiteral("2")},
                 output),
             0);
    QVERIFY2(output.contains(QStringLiteral("R1=")), qPrintable(output));
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

void TestInstall::demoMachineRefuses_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("withMachine");
    QTest::addColumn<QString>("error");

    QTest::newRow("no installation") << false << false << "is not an installation";
    QTest::newRow("a machine already there") << true << true << "already has a machine";
}

// The demo machine goes only onto a plug-in installation and never over a machine's data.
void TestInstall::demoMachineRefuses()
{
    QFETCH(bool, installed);
    QFETCH(bool, withMachine);
    QFETCH(QString, error);
    QTemporaryDir root;
    QString output;
    if (installed) {
        QVERIFY2(install(root.path(), output), qPrintable(output));
    }
    if (withMachine) {
        QVERIFY2(addDemoMachine(root.path(), output) == 0, qPrintable(output));
    }
    const QMap<QString, QByteArray> before = contents(root.path());

    QVERIFY(addDemoMachine(root.path(), output) != 0);
    QVERIFY2(output.contains(error), qPrintable(output));
    QCOMPARE(contents(root.path()), before);
}

void TestInstall::hostSaysWhatItCannotWrite_data()
{
    QTest::addColumn<bool>("writableByGroup");

    QTest::newRow("the tree as installed, root's") << false;
    QTest::newRow("the folders the plug-in writes, the HMI group's") << true;
}

// The HMI runs as its own user: where it cannot write, the plug-in says so on stderr and
// on the settings screen, where the operator starts; where the package has given the
// HMI's group those folders (as its postinst does), it says nothing.
void TestInstall::hostSaysWhatItCannotWrite()
{
    QFETCH(bool, writableByGroup);
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("starting the host as another user needs root and setpriv");
    CHostFixture host;
    QString output;
    QVERIFY2(install(host.installDir(), output), qPrintable(output));
    QVERIFY2(addDemoMachine(host.installDir(), output) == 0, qPrintable(output));
    host.setSettings({{QStringLiteral("orlonetserverenable"), QStringLiteral("1")},
                      {QStringLiteral("orlonetserverip"), QStringLiteral("127.0.0.1")},
                      {QStringLiteral("orlonetserverport"), QString::number(CHostFixture::freePort())}});
    const QString appl = host.applDir();
    const QString ini = host.cfgDir() + QStringLiteral("/TVXNC.INI");
    // The machine and the HMI's folder (the host's control socket) are the HMI user's.
    const QString install = host.installDir();
    QStringList prepare = {QStringLiteral("chmod o+x %1").arg(QFileInfo(install).path()),
                           QStringLiteral("chown -R nobody:nogroup %1 %1/nc %1/vnc %1/media").arg(install)};
    prepare.append(QStringLiteral("chown -R root:root %1/oem").arg(install));
    if (writableByGroup) {
        prepare.append(QStringLiteral("mkdir -p %1/logs %1/orlo && chgrp nogroup %1 %1/logs %1/orlo %2 %3 "
                                      "&& chmod 2775 %1 %1/logs %1/orlo %2 && chmod 664 %3")
                           .arg(appl, host.cfgDir(), ini));
    }
    QCOMPARE(run(QStringLiteral("sh"), {QStringLiteral("-c"), prepare.join(QStringLiteral(" && "))}, output), 0);
    host.setLauncher({QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                      QStringLiteral("--clear-groups"), QStringLiteral("--")});
    QString errInfo;
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));

    const QStringList places = {QStringLiteral("Cannot write the log file %1/logs/Gleanix.log").arg(appl),
                                QStringLiteral("Cannot write the settings file %1").arg(ini),
                                QStringLiteral("Cannot write the server's folder %1/orlo").arg(appl)};
    const QString status = CHostFixture::barText(host.show(), QStringLiteral("status"), 0);
    QVERIFY2(status.startsWith(QLatin1String("Read settings succeeded")), qPrintable(status));
    for (const QString& place : places) {
        QCOMPARE(host.standardError().contains(place), !writableByGroup);
        QCOMPARE(status.contains(place), !writableByGroup);
    }
    if (writableByGroup)
        QVERIFY2(host.waitForLog(QStringLiteral("Start ORLO Net Server succeeded"), errInfo), qPrintable(errInfo));
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// cpack makes both packages with the project's version, each holding exactly the tree.
void TestInstall::packages()
{
    QTemporaryDir out;
    QString output;
    const QString cpack = qEnvironmentVariable("GLEANIX_CPACK", QStringLiteral("cpack"));
    QVERIFY2(run(cpack,
                 {QStringLiteral("--config"), CHostFixture::buildDir() + QStringLiteral("/CPackConfig.cmake"),
                  QStringLiteral("-B"), out.path()},
                 output, 240000)
                 == 0,
             qPrintable(output));
    const QString version = qEnvironmentVariable("GLEANIX_VERSION");
    const QString archive = out.filePath(QStringLiteral("gleanix-%1-Linux.tar.gz").arg(version));
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("gleanix_%1_*.deb").arg(version)});
    QCOMPARE(debs.size(), 1);
    const QString deb = out.filePath(debs.first());

    QCOMPARE(run(QStringLiteral("tar"), {QStringLiteral("-tvzf"), archive}, output), 0);
    QCOMPARE(packagedFiles(output, QString()), InstalledFiles);
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}, output), 0);
    const QString hmiDir = qEnvironmentVariable("GLEANIX_PACKAGE_HMI_DIR");
    QCOMPARE(packagedFiles(output, QStringLiteral(".%1/").arg(hmiDir)), InstalledFiles);
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Version")}, output), 0);
    QCOMPARE(output.trimmed(), version);
    // Depends names the package of every library the installed libraries link.
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}, output), 0);
    const QString depends = output;
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, out.filePath(QStringLiteral("tree"))}, output), 0);
    const QString appl = out.filePath(QStringLiteral("tree%1/%2").arg(hmiDir, ApplDir));
    for (const QString& library : QDir(appl).entryList({QStringLiteral("*.so")}, QDir::Files)) {
        for (const QString& package : packagesOfNeededLibraries(appl + QLatin1Char('/') + library)) {
            QVERIFY2(depends.contains(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(QRegularExpression::escape(package)))),
                     qPrintable(QStringLiteral("%1 needs %2, which Depends leaves out: %3").arg(library, package, depends)));
        }
    }
    // An upgrade keeps the machine builder's settings.
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), deb, QStringLiteral("conffiles")}, output), 0);
    QVERIFY2(output.contains(hmiDir + QLatin1Char('/') + under(GleanixLayout::CfgDir, "TVXNC.INI")),
             qPrintable(output));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
