// The command blocks (```sh) of README.md and docs/*.md, run as written,
// in their order, against real hosts, the way a newcomer runs them from the top of the
// tree:
//
// - the blocks run in a working folder that shows the source tree (build/ is the build
//   under test), so that what they write (demo/, newmachine/, ROOT/, shot.png) lands
//   there and not in the tree;
// - a block that names an installation (--install DIR, --app-dir DIR/..., --token-file
//   DIR/...) gets a host
//   running on it, started here as ./run.sh starts it: demo/ is prepared on first use with
//   its server on 127.0.0.1; the host serves on a free port, which stands in for 8510
//   in the commands;
// - `./setup.sh` and `./build.sh` count as done (the test runs on the build);
// - each command must succeed, but one whose comment says `refused: "TEXT"` must fail
//   with TEXT in its output;
// - the shell functions a block defines (cli, ctl) stay defined for the blocks after it;
// - a block whose first line is "# not run by the README test: REASON" (it starts a host
//   itself, runs for minutes or waits for the operator) is skipped with that reason.
#include "HostFixture.h"
#include "KillProcess.h"

#include <QtTest>

#include <map>

namespace {

struct SCommandBlock {
    QString where;   // FILE:LINE of the opening fence
    QStringList lines;
};

const QString SkipMarker = QStringLiteral("# not run by the README test:");

QList<SCommandBlock> commandBlocks(const QString& relativePath)
{
    QFile file(CHostFixture::sourceDir() + QLatin1Char('/') + relativePath);
    QList<SCommandBlock> blocks;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return blocks;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    SCommandBlock* pOpen = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (pOpen && line.startsWith(QLatin1String("```"))) {
            pOpen = nullptr;
        } else if (pOpen) {
            pOpen->lines.append(line);
        } else if (line == QLatin1String("```sh")) {
            blocks.append({QStringLiteral("%1:%2").arg(relativePath).arg(i + 1), {}});
            pOpen = &blocks.last();
        }
    }
    return blocks;
}

// A command and the lines that continue it (a trailing backslash), as one text.
QStringList commands(const QStringList& lines)
{
    QStringList result;
    QString current;
    for (const QString& line : lines) {
        current += current.isEmpty() ? line : QLatin1Char('\n') + line;
        if (line.endsWith(QLatin1Char('\\')))
            continue;
        if (!current.trimmed().isEmpty() && !current.trimmed().startsWith(QLatin1Char('#')))
            result.append(current);
        current.clear();
    }
    return result;
}

bool isDefinition(const QString& command)
{
    static const QRegularExpression definition(QStringLiteral("^\\w+\\(\\)\\s*\\{"));
    return definition.match(command).hasMatch();
}

bool isTakenAsDone(const QString& command)
{
    static const QRegularExpression done(QStringLiteral("^\\./(setup|build)\\.sh(\\s+#.*)?$"));
    return done.match(command.trimmed()).hasMatch();
}

// The text a refused command must print, empty for a command that must succeed.
QString refusalText(const QString& command)
{
    static const QRegularExpression refused(QStringLiteral("#\\s*refused:?\\s*\"([^\"]*)\""));
    return refused.match(command).captured(1);
}

// A shell line that runs the command and checks its outcome; the command travels in a
// here-document, so that no quoting of it is needed.
QString checkedCommand(const QString& command)
{
    return QStringLiteral("readme_check '%1' <<'README_COMMAND'\n%2\nREADME_COMMAND\n")
        .arg(refusalText(command).replace(QLatin1Char('\''), QLatin1String("'\\''")), command);
}

const char ScriptPrelude[] = R"(set -u
readme_failed=0
# readme_check TEXT: runs the command on stdin; it must succeed, or fail printing TEXT.
readme_check() {
  local command out status
  command=$(cat)
  printf '$ %s\n' "$command"
  out=$(eval "$command" 2>&1 </dev/null)
  status=$?
  printf '%s\n' "$out"
  if [ -z "$1" ] && [ "$status" -ne 0 ]; then
    echo "README TEST: the command above failed with exit code $status"
    readme_failed=1
  elif [ -n "$1" ] && { [ "$status" -eq 0 ] || [[ "$out" != *"$1"* ]]; }; then
    echo "README TEST: the command above was to be refused with: $1"
    readme_failed=1
  fi
}
)";

} // namespace

class TestReadmeCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void commandBlock_data();
    void commandBlock();

private:
    QString script(const QStringList& blockCommands) const;
    QString installationOf(const QStringList& lines) const;
    bool ensureHost(const QString& name, QString& errInfo);
    bool prepareDemo(const QString& dir, QString& errInfo);
    bool runProcess(const QString& program, const QStringList& args, QString& output, int nTimeoutMs) const;
    void stopHost(const QString& name);

    QTemporaryDir m_work;
    quint16 m_port = 0;
    QStringList m_definitions;
    QString m_installation;
    std::map<QString, ChildProcess> m_hosts;
};

void TestReadmeCommands::initTestCase()
{
    QVERIFY(m_work.isValid());
    QVERIFY(!CHostFixture::sourceDir().isEmpty() && !CHostFixture::buildDir().isEmpty());
    // The tree as a newcomer has it, with the build under test as its build/.
    const QDir source(CHostFixture::sourceDir());
    const QStringList ownOutput = {QStringLiteral("build"), QStringLiteral("demo"), QStringLiteral("newmachine"),
                                   QStringLiteral("fleet-demo"), QStringLiteral("ROOT"), QStringLiteral(".git")};
    for (const QString& entry : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!ownOutput.contains(entry))
            QVERIFY(QFile::link(source.filePath(entry), m_work.filePath(entry)));
    }
    QVERIFY(QFile::link(CHostFixture::buildDir(), m_work.filePath(QStringLiteral("build"))));
    m_port = CHostFixture::freePort();
}

void TestReadmeCommands::cleanupTestCase()
{
    while (!m_hosts.empty())
        stopHost(m_hosts.begin()->first);
}

void TestReadmeCommands::commandBlock_data()
{
    QTest::addColumn<QStringList>("lines");
    const QDir docs(CHostFixture::sourceDir() + QStringLiteral("/docs"));
    QStringList files = {QStringLiteral("README.md")};
    for (const QString& doc : docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        files.append(QStringLiteral("docs/") + doc);
    for (const QString& file : qAsConst(files)) {
        for (const SCommandBlock& block : commandBlocks(file))
            QTest::newRow(qPrintable(block.where)) << block.lines;
    }
}

void TestReadmeCommands::commandBlock()
{
    QFETCH(QStringList, lines);
    const QStringList blockCommands = commands(lines);
    for (const QString& command : blockCommands) {
        if (isDefinition(command))
            m_definitions.append(command);
    }
    if (!lines.isEmpty() && lines.first().startsWith(SkipMarker))
        QSKIP(qPrintable(lines.first().mid(SkipMarker.size()).trimmed()));

    m_installation = installationOf(lines);
    QString errInfo;
    if (!m_installation.isEmpty())
        QVERIFY2(ensureHost(m_installation, errInfo), qPrintable(errInfo));
    const QString scriptFile = m_work.filePath(QStringLiteral("block.sh"));
    QVERIFY(CHostFixture::writeFile(scriptFile, script(blockCommands).toUtf8()));
    QString output;
    const bool bOk = runProcess(QStringLiteral("bash"), {scriptFile}, output, 240000);
    // A host asked to quit is gone before the next block starts another.
    if (lines.join(QLatin1Char('\n')).contains(QLatin1String(" quit")))
        stopHost(m_installation);
    QVERIFY2(bOk, qPrintable(output));
}

QString TestReadmeCommands::script(const QStringList& blockCommands) const
{
    QString text = QString::fromLatin1(ScriptPrelude) + m_definitions.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QString port = QStringLiteral(":%1").arg(m_port);
    for (QString command : blockCommands) {
        if (isDefinition(command) || isTakenAsDone(command))
            continue;
        text += checkedCommand(command.replace(QLatin1String(":8510"), port));
    }
    return text + QStringLiteral("exit $readme_failed\n");
}

// The installation a block works on: the first it names, else the one the block before
// worked on (its functions are still defined).
QString TestReadmeCommands::installationOf(const QStringList& lines) const
{
    static const QRegularExpression named(QStringLiteral("(?:gleanix-(?:ctl|host) --install|--app-dir|--token-file)\\s+([A-Za-z][\\w-]*)"));
    const QRegularExpressionMatch match = named.match(lines.join(QLatin1Char('\n')));
    return match.hasMatch() ? match.captured(1) : m_installation;
}

bool TestReadmeCommands::ensureHost(const QString& name, QString& errInfo)
{
    const QString dir = m_work.filePath(name);
    auto running = m_hosts.find(name);
    if (running != m_hosts.end() && running->second->state() != QProcess::NotRunning)
        return true;
    if (!QFileInfo::exists(dir + QStringLiteral("/oem"))
        && (name != QLatin1String("demo") || !prepareDemo(dir, errInfo))) {
        errInfo = QStringLiteral("no installation %1: %2").arg(name, errInfo);
        return false;
    }
    ChildProcess host(new QProcess);
    QDir().mkpath(m_work.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(m_work.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_work.filePath(QStringLiteral("runtime")));
    host->setProcessEnvironment(environment);
    // Relative paths in commands (screenshot shot.png) are the working folder's.
    host->setWorkingDirectory(m_work.path());
    host->setStandardOutputFile(m_work.filePath(name + QStringLiteral(".out")));
    host->setStandardErrorFile(m_work.filePath(name + QStringLiteral(".err")));
    host->start(CHostFixture::executable(QStringLiteral("gleanix-host")),
                {QStringLiteral("--install"), dir, QStringLiteral("--headless")});
    m_hosts[name] = std::move(host);
    // Ready when it answers on its control socket and, with its server on, serves.
    const QString ini = dir + QStringLiteral("/oem/sinumerik/hmi/VorlaneORLO/cfg/TVXNC.INI");
    const bool bServer = QSettings(ini, QSettings::IniFormat).value(QStringLiteral("TVXNC/orlonetserverenable")).toString()
                         == QLatin1String("1");
    const QString log = dir + QStringLiteral("/oem/sinumerik/hmi/VorlaneORLO/appl/logs/Gleanix.log");
    QDeadlineTimer deadline(60000);
    QString output;
    while (!deadline.hasExpired() && m_hosts[name]->state() != QProcess::NotRunning) {
        QFile logFile(log);
        const bool bServing = !bServer
                              || (logFile.open(QIODevice::ReadOnly)
                                  && logFile.readAll().contains("Start ORLO Net Server succeeded"));
        if (bServing
            && runProcess(CHostFixture::executable(QStringLiteral("gleanix-ctl")),
                          {QStringLiteral("--install"), dir, QStringLiteral("show")}, output, 20000))
            return true;
        QThread::msleep(100);
    }
    errInfo = QStringLiteral("gleanix-host on %1 does not answer: %2").arg(name, output);
    return false;
}

// What ./run.sh does for a new demo installation, on the port of this run.
bool TestReadmeCommands::prepareDemo(const QString& dir, QString& errInfo)
{
    if (!runProcess(QStringLiteral("bash"),
                    {CHostFixture::sourceDir() + QStringLiteral("/scripts/prepare-install.sh"), CHostFixture::buildDir(),
                     dir},
                    errInfo, 120000))
        return false;
    QSettings ini(dir + QStringLiteral("/oem/sinumerik/hmi/VorlaneORLO/cfg/TVXNC.INI"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("TVXNC"));
    ini.setValue(QStringLiteral("orlonetserverenable"), QStringLiteral("1"));
    ini.setValue(QStringLiteral("orlonetserverip"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("orlonetserverport"), QString::number(m_port));
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool TestReadmeCommands::runProcess(const QString& program, const QStringList& args, QString& output,
                                    int nTimeoutMs) const
{
    ChildProcess process(new QProcess);
    process->setWorkingDirectory(m_work.path());
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, args);
    const bool bFinished = process->waitForFinished(nTimeoutMs);
    output = QString::fromLocal8Bit(process->readAll());
    if (!bFinished)
        output += QStringLiteral("\n(%1 did not finish within %2 s)").arg(program).arg(nTimeoutMs / 1000);
    return bFinished && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

void TestReadmeCommands::stopHost(const QString& name)
{
    auto found = m_hosts.find(name);
    if (found == m_hosts.end())
        return;
    QString output;
    if (found->second->state() != QProcess::NotRunning)
        runProcess(CHostFixture::executable(QStringLiteral("gleanix-ctl")),
                   {QStringLiteral("--install"), m_work.filePath(name), QStringLiteral("quit")}, output, 20000);
    found->second->waitForFinished(20000);
    m_hosts.erase(found);
}

QTEST_GUILESS_MAIN(TestReadmeCommands)
#include "tst_readmecommands.moc"
