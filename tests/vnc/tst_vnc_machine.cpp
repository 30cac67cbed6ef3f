/*
 * Drives a CVirtualNc directly and checks it from three sides: the codes its calls return, the
 * variables read back by address and the signals it emits. Qt Test runs init() before and
 * cleanup() after every test row, so no row inherits a selected program, a position or an alarm
 * from another. The table-driven tests put the NC into a starting state, perform one action and
 * compare code and state with the row. run() turns a table entry into a call, while value() and
 * state() read the outcome through the same addresses a client would use.
 */
#include "NcTestInstallation.h"

#include <NcErrors.h>
#include <VirtualNc.h>

#include <QtTest>

#include <memory>

// The machine's side of the virtual NC: program control with the operating
// mode, axis moves by name, alarms coming and going and files written as a
// part program writes them.
class TestVncMachine final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsPrograms_data();
    void controlsPrograms();
    void countsTheEndBeforeTheProgramStateChanges();
    void changesModeOnlyWithoutARunningProgram_data();
    void changesModeOnlyWithoutARunningProgram();
    void movesAxesByName_data();
    void movesAxesByName();
    void alarmsComeAndGo();
    void writesFilesAsAPartProgram_data();
    void writesFilesAsAPartProgram();
    void protectsTheExecutedProgramFromWrites();
    void refusesEverythingBeforeStart();

private:
    QVariant value(const QString& address) const;
    QVector<int> state() const;

    // Declared before m_nc, because members are destroyed in reverse order and the NC must go
    // before the directory it was started on.
    std::unique_ptr<CNcTestInstallation> m_installation;
    std::unique_ptr<CVirtualNc> m_nc;
};

namespace {

const QString Program = QStringLiteral("//NC/MPF.DIR/MAIN.MPF");

enum class EAction { Start, Stop, Continue, Reset, End };

long run(CVirtualNc& nc, EAction action)
{
    switch (action) {
    case EAction::Start:
        return nc.startProgram();
    case EAction::Stop:
        return nc.stopProgram();
    case EAction::Continue:
        return nc.continueProgram();
    case EAction::Reset:
        return nc.resetProgram();
    case EAction::End:
        return nc.endProgram();
    }
    // Reached only for a value outside the enumeration. It has no default label, so a compiler can
    // still warn when a new EAction is not handled.
    return NcError::NotSupported;
}

// chanStatus, acProg, stopCond, ncProgEndCounter
using State = QVector<int>;

// Reset and Ended share the same channel and program state and differ only in the counter, 0
// against 1. Without that fourth element a table row could not tell a cancelled program from a
// completed one.
const State Reset{CVirtualNc::ChanReset, CVirtualNc::ProgAborted, CVirtualNc::StopCondNone, 0};
const State Running{CVirtualNc::ChanActive, CVirtualNc::ProgRunning, CVirtualNc::StopCondNone, 0};
const State Stopped{CVirtualNc::ChanInterrupted, CVirtualNc::ProgStopped, CVirtualNc::StopCondNcStop, 0};
const State Ended{CVirtualNc::ChanReset, CVirtualNc::ProgAborted, CVirtualNc::StopCondNone, 1};

} // namespace

// Lets EAction be a test data column and be fetched again. QVector<EAction>, the type of the
// "before" column, is registered by Qt once its element type is declared.
Q_DECLARE_METATYPE(EAction)

void TestVncMachine::init()
{
    m_installation = std::make_unique<CNcTestInstallation>();
    QVERIFY(m_installation->isValid());
    m_nc = std::make_unique<CVirtualNc>();
    QString errInfo;
    // A failed check returns from init(), and Qt Test then skips the test function, so the tests
    // can rely on a started NC.
    QVERIFY2(m_nc->start(m_installation->path(), CNcTestInstallation::defaultModel(), errInfo), qPrintable(errInfo));
}

void TestVncMachine::cleanup()
{
    // The NC has to stop first, since stopping may still write retentive data into the
    // installation directory. keepOnFailure() needs the installation object, so it comes before
    // the last reset.
    m_nc.reset();
    m_installation->keepOnFailure();
    m_installation.reset();
}

QVariant TestVncMachine::value(const QString& address) const
{
    // A refused read gives an invalid QVariant, which toInt() in state() turns into 0. Call read()
    // directly where the code of the read matters.
    QVariant result;
    const long code = m_nc->read(address, result);
    return code == NcError::Ok ? result : QVariant();
}

QVector<int> TestVncMachine::state() const
{
    // The order must match the State constants, which are compared element by element.
    return {value(QStringLiteral("/Channel/State/chanStatus[u1,1]")).toInt(),
            value(QStringLiteral("/Channel/State/acProg[u1,1]")).toInt(),
            value(QStringLiteral("/Channel/State/stopCond[u1,1]")).toInt(),
            value(QStringLiteral("/Channel/State/ncProgEndCounter[u1,1]")).toInt()};
}

void TestVncMachine::controlsPrograms_data()
{
    // Values are streamed in the order of these columns, and the type of each must match its
    // column exactly.
    QTest::addColumn<QVector<EAction>>("before");
    QTest::addColumn<int>("mode");
    QTest::addColumn<EAction>("action");
    QTest::addColumn<long>("code");
    QTest::addColumn<State>("after");

    const QVector<EAction> none;
    const QVector<EAction> started{EAction::Start};
    const QVector<EAction> stopped{EAction::Start, EAction::Stop};
    // The column holds int, so the enumerators are converted before they are streamed into a row.
    const int autoMode = CVirtualNc::ModeAuto;
    QTest::newRow("start in AUTO") << none << autoMode << EAction::Start << NcError::Ok << Running;
    QTest::newRow("start in MDA") << none << int(CVirtualNc::ModeMda) << EAction::Start << NcError::Ok << Running;
    // A refused start changes nothing: the channel stays in reset although a program is selected.
    QTest::newRow("start in JOG") << none << int(CVirtualNc::ModeJog) << EAction::Start << NcError::WrongOperatingMode
                                  << Reset;
    QTest::newRow("start while running") << started << autoMode << EAction::Start << NcError::ProgramActive << Running;
    // Start doubles as continue here: {Start, Stop} followed by Start gives Running with the stop
    // condition cleared, not ProgramActive.
    QTest::newRow("start on a stopped program continues")
        << stopped << autoMode << EAction::Start << NcError::Ok << Running;
    QTest::newRow("stop") << started << autoMode << EAction::Stop << NcError::Ok << Stopped;
    // Stop needs a running program, so a program in reset and one already stopped give the same
    // code, and the state stays as it was.
    QTest::newRow("stop in reset") << none << autoMode << EAction::Stop << NcError::ProgramNotRunning << Reset;
    QTest::newRow("stop twice") << stopped << autoMode << EAction::Stop << NcError::ProgramNotRunning << Stopped;
    QTest::newRow("continue") << stopped << autoMode << EAction::Continue << NcError::Ok << Running;
    QTest::newRow("continue while running")
        << started << autoMode << EAction::Continue << NcError::ProgramNotStopped << Running;
    QTest::newRow("continue in reset") << none << autoMode << EAction::Continue << NcError::ProgramNotStopped << Reset;
    QTest::newRow("reset a running program") << started << autoMode << EAction::Reset << NcError::Ok << Reset;
    QTest::newRow("reset a stopped program") << stopped << autoMode << EAction::Reset << NcError::Ok << Reset;
    // Reset is accepted from all three starting states, running, stopped and reset, and leaves the
    // counter at 0.
    QTest::newRow("reset in reset") << none << autoMode << EAction::Reset << NcError::Ok << Reset;
    QTest::newRow("end") << started << autoMode << EAction::End << NcError::Ok << Ended;
    // Only a running program can end. A stopped one has to be continued first, and the refused end
    // does not count.
    QTest::newRow("end of a stopped program")
        << stopped << autoMode << EAction::End << NcError::ProgramNotRunning << Stopped;
    QTest::newRow("end in reset") << none << autoMode << EAction::End << NcError::ProgramNotRunning << Reset;
}

void TestVncMachine::controlsPrograms()
{
    QFETCH(QVector<EAction>, before);
    QFETCH(int, mode);
    QFETCH(EAction, action);
    // The file must exist before it is selected, and the mode is set before the preparing steps
    // because a running program blocks a mode change.
    QCOMPARE(m_nc->fileSystem().createFile(Program, false), NcError::Ok);
    QCOMPARE(m_nc->selectProgram(Program, 1), NcError::Ok);
    QCOMPARE(m_nc->setOperatingMode(mode), NcError::Ok);
    for (EAction step : before)
        QCOMPARE(run(*m_nc, step), NcError::Ok);

    // QTEST compares with the named column of the current row. For "stop", before = {Start} leads
    // to Running, then Stop must return Ok and state() must equal Stopped.
    QTEST(run(*m_nc, action), "code");
    QTEST(state(), "after");
    // Program control leaves the operating mode alone, also when the action was refused.
    QCOMPARE(value(QStringLiteral("/Bag/State/opMode[u1,1]")), QVariant(mode));
}

void TestVncMachine::countsTheEndBeforeTheProgramStateChanges()
{
    QCOMPARE(m_nc->fileSystem().createFile(Program, false), NcError::Ok);
    QCOMPARE(m_nc->selectProgram(Program, 1), NcError::Ok);
    QCOMPARE(m_nc->startProgram(), NcError::Ok);
    // What a reader of the program state sees at the moment it changes.
    QVariantList counterSeen;
    // Connected after the start, so the start is not recorded. Sender and receiver live in one
    // thread, so the lambda runs inside the emitting call and reads the counter at just that
    // moment.
    connect(m_nc.get(), &CVirtualNc::signalValueChanged, this, [this, &counterSeen](const QString& key) {
        // The signal names the variable in lower case and without the bracketed unit and row.
        if (key == QLatin1String("/channel/state/acprog"))
            counterSeen.append(value(QStringLiteral("/Channel/State/ncProgEndCounter[u1,1]")));
    });
    QCOMPARE(m_nc->endProgram(), NcError::Ok);
    // One entry shows that the program state changed once during the end, and its value 1 shows
    // that the counter had been raised before. In the other order the entry would be 0.
    QCOMPARE(counterSeen, QVariantList{QVariant(1u)});

    // A reset leaves the counter alone: the program was cancelled, not ended.
    counterSeen.clear();
    QCOMPARE(m_nc->startProgram(), NcError::Ok);
    QCOMPARE(m_nc->resetProgram(), NcError::Ok);
    // Start and reset each change the program state once, and both times the counter still reads
    // 1.
    QCOMPARE(counterSeen, (QVariantList{QVariant(1u), QVariant(1u)}));
}

void TestVncMachine::changesModeOnlyWithoutARunningProgram_data()
{
    // "stopped" comes on top of "running": a stopped program is prepared by a start and then a
    // stop, so such a row sets both to true.
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("mode");
    QTest::addColumn<long>("code");
    QTest::addColumn<int>("modeAfter");

    QTest::newRow("JOG in reset") << false << false << int(CVirtualNc::ModeJog) << NcError::Ok
                                  << int(CVirtualNc::ModeJog);
    QTest::newRow("MDA in reset") << false << false << int(CVirtualNc::ModeMda) << NcError::Ok
                                  << int(CVirtualNc::ModeMda);
    // A refused change leaves AUTO, the mode the test sets before it starts the program.
    QTest::newRow("JOG while running") << true << false << int(CVirtualNc::ModeJog) << NcError::ProgramActive
                                       << int(CVirtualNc::ModeAuto);
    QTest::newRow("JOG while stopped") << true << true << int(CVirtualNc::ModeJog) << NcError::Ok
                                       << int(CVirtualNc::ModeJog);
    QTest::newRow("no such mode") << false << false << 3 << NcError::InvalidValue << int(CVirtualNc::ModeAuto);
    QTest::newRow("negative mode") << false << false << -1 << NcError::InvalidValue << int(CVirtualNc::ModeAuto);
}

void TestVncMachine::changesModeOnlyWithoutARunningProgram()
{
    QFETCH(bool, running);
    QFETCH(bool, stopped);
    QFETCH(int, mode);
    QCOMPARE(m_nc->fileSystem().createFile(Program, false), NcError::Ok);
    QCOMPARE(m_nc->selectProgram(Program, 1), NcError::Ok);
    // Sets a known mode for the refused rows to fall back on, and one in which a program may
    // start.
    QCOMPARE(m_nc->setOperatingMode(CVirtualNc::ModeAuto), NcError::Ok);
    if (running)
        QCOMPARE(m_nc->startProgram(), NcError::Ok);
    if (stopped)
        QCOMPARE(m_nc->stopProgram(), NcError::Ok);

    QTEST(m_nc->setOperatingMode(mode), "code");
    QTEST(value(QStringLiteral("/Bag/State/opMode[u1,1]")).toInt(), "modeAfter");
}

void TestVncMachine::movesAxesByName_data()
{
    QTest::addColumn<QString>("axis");
    QTest::addColumn<double>("position");
    QTest::addColumn<long>("code");
    QTest::addColumn<QVariantList>("positions");

    // One value per axis: X is the first, C the fifth and SP the sixth. The third stands at 250
    // from the start, so a refused move must leave that value too.
    const QVariantList unchanged{0.0, 0.0, 250.0, 0.0, 0.0, 0.0};
    QTest::newRow("X") << "X" << 12.5 << NcError::Ok << QVariantList{12.5, 0.0, 250.0, 0.0, 0.0, 0.0};
    QTest::newRow("lower case c") << "c" << -90.0 << NcError::Ok << QVariantList{0.0, 0.0, 250.0, 0.0, -90.0, 0.0};
    // Two full turns stay 720 and are not folded into the range of a single turn.
    QTest::newRow("spindle") << "SP" << 720.0 << NcError::Ok << QVariantList{0.0, 0.0, 250.0, 0.0, 0.0, 720.0};
    QTest::newRow("unknown axis") << "Q" << 1.0 << NcError::UnknownAxis << unchanged;
    QTest::newRow("empty name") << "" << 1.0 << NcError::UnknownAxis << unchanged;
    // Non-finite positions are refused even for an axis that exists, and the old position is kept.
    QTest::newRow("not a number") << "X" << qQNaN() << NcError::InvalidValue << unchanged;
    QTest::newRow("infinite") << "Y" << qInf() << NcError::InvalidValue << unchanged;
}

void TestVncMachine::movesAxesByName()
{
    QFETCH(QString, axis);
    QFETCH(double, position);
    // Created after the NC has started, so it counts only what the move itself emits.
    QSignalSpy changed(m_nc.get(), &CVirtualNc::signalValueChanged);
    QTEST(m_nc->moveAxis(axis, position), "code");
    QTEST(value(QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,2,#6]")).toList(), "positions");
    // QTEST fetches its columns by itself. This fetch is for the signal count: one for a move that
    // took place, none for a refused one.
    QFETCH(long, code);
    QCOMPARE(changed.count(), code == NcError::Ok ? 1 : 0);
}

void TestVncMachine::alarmsComeAndGo()
{
    QSignalSpy raised(m_nc.get(), &CVirtualNc::signalAlarmRaised);
    QSignalSpy cleared(m_nc.get(), &CVirtualNc::signalAlarmCleared);
    // The fourth value is the clearInfo checked below. The second call first clears the alarm with
    // 2 and then raises the one with 3, which gives two raised signals and one cleared.
    m_nc->raiseAlarm(SNcAlarm{700, QStringLiteral("Door open"), 1, 2});
    m_nc->raiseAlarm(SNcAlarm{700, QStringLiteral("Door still open"), 1, 3});
    // The same number again replaces the alarm: it goes and comes anew.
    QCOMPARE(raised.count(), 2);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(m_nc->alarms().size(), 1);
    QCOMPARE(m_nc->alarms().first().text, QStringLiteral("Door still open"));
    QCOMPARE(value(QStringLiteral("/Channel/State/chanAlarm[u1,1]")), QVariant(1));

    // An unknown number is reported by the code alone and emits no cleared signal.
    QCOMPARE(m_nc->clearAlarm(4711), NcError::UnknownAlarm);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(m_nc->clearAlarm(700), NcError::Ok);
    QCOMPARE(cleared.count(), 2);
    // The signal carries the alarm as it last stood, so clearInfo is 3 from the second raise and
    // not 2 from the first.
    QCOMPARE(cleared.last().at(0).value<SNcAlarm>().clearInfo, quint16(3));
    QCOMPARE(value(QStringLiteral("/Channel/State/chanAlarm[u1,1]")), QVariant(0));
    QCOMPARE(m_nc->clearAlarm(700), NcError::UnknownAlarm);
}

void TestVncMachine::writesFilesAsAPartProgram_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<long>("code");

    // The test creates TARVEX.WPD beforehand. NONE.WPD below does not exist, and writing a file
    // does not create its directory.
    QTest::newRow("result file in a workpiece") << "//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF" << NcError::Ok;
    QTest::newRow("lower case path") << "//nc/wks.dir/tarvex.wpd/result.mpf" << NcError::Ok;
    QTest::newRow("program directory") << "//NC/MPF.DIR/OUT.MPF" << NcError::Ok;
    QTest::newRow("missing workpiece") << "//NC/WKS.DIR/NONE.WPD/RESULT.MPF" << NcError::NotFound;
    QTest::newRow("name too long") << "//NC/MPF.DIR/ABCDEFGHIJKLMNOPQRSTUVWXYZ.MPF" << NcError::PathTooLong;
    QTest::newRow("top of the NC") << "//NC/RESULT.MPF" << NcError::NotAllowed;
    QTest::newRow("not an NC path") << "result.mpf" << NcError::InvalidPath;
    // Two leading slashes are not enough for an NC path: the first component has to be NC.
    QTest::newRow("a network share") << "//127.0.0.1/tarvex/result.mpf" << NcError::InvalidPath;
}

void TestVncMachine::writesFilesAsAPartProgram()
{
    QFETCH(QString, path);
    QFETCH(long, code);
    QCOMPARE(m_nc->fileSystem().createFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"), false), NcError::Ok);
    const QByteArray content("N10 R1=2.5\nN20 R2=-1\n");
    QCOMPARE(m_nc->writeFile(path, content), code);
    QByteArray read;
    // Compares two truth values: a refused write must also leave nothing readable under the path,
    // whatever code the read then returns.
    QCOMPARE(m_nc->fileSystem().readFile(path, read) == NcError::Ok, code == NcError::Ok);
    if (code == NcError::Ok) {
        QCOMPARE(read, content);
        // A second write replaces the content as a whole.
        QCOMPARE(m_nc->writeFile(path, "N10 M30\n"), NcError::Ok);
        // The new content is shorter than the first, so a tail left over from the old one would
        // show.
        QCOMPARE(m_nc->fileSystem().readFile(path, read), NcError::Ok);
        QCOMPARE(read, QByteArray("N10 M30\n"));
    }
}

void TestVncMachine::protectsTheExecutedProgramFromWrites()
{
    // writeFile() creates the file when it is missing, so no createFile() is needed before the
    // selection.
    QCOMPARE(m_nc->writeFile(Program, "M30\n"), NcError::Ok);
    QCOMPARE(m_nc->selectProgram(Program, 1), NcError::Ok);
    QCOMPARE(m_nc->startProgram(), NcError::Ok);
    QCOMPARE(m_nc->writeFile(Program, "G0 X0\n"), NcError::ProgramInUse);
    QByteArray read;
    QCOMPARE(m_nc->fileSystem().readFile(Program, read), NcError::Ok);
    QCOMPARE(read, QByteArray("M30\n"));
    QCOMPARE(m_nc->endProgram(), NcError::Ok);
    // The protection goes with the end of the run, so the write refused before now succeeds.
    QCOMPARE(m_nc->writeFile(Program, "G0 X0\n"), NcError::Ok);
}

void TestVncMachine::refusesEverythingBeforeStart()
{
    // A separate NC without a model or a selected program. NotRunning has to come before other
    // checks, or moving X would report an unknown axis.
    CVirtualNc idle;
    QCOMPARE(idle.startProgram(), NcError::NotRunning);
    QCOMPARE(idle.stopProgram(), NcError::NotRunning);
    QCOMPARE(idle.continueProgram(), NcError::NotRunning);
    QCOMPARE(idle.resetProgram(), NcError::NotRunning);
    QCOMPARE(idle.endProgram(), NcError::NotRunning);
    QCOMPARE(idle.setOperatingMode(CVirtualNc::ModeJog), NcError::NotRunning);
    QCOMPARE(idle.moveAxis(QStringLiteral("X"), 1.0), NcError::NotRunning);
    QCOMPARE(idle.writeFile(Program, "M30\n"), NcError::NotRunning);
}

// Runs on a QCoreApplication and so needs no display. The moc file is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestVncMachine)
#include "tst_vnc_machine.moc"
