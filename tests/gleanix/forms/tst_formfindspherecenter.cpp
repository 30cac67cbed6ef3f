// The find-sphere-center screen as the operator uses it, with the virtual NC behind it: input
// checks and the run, and the result path from the NC's state variable through the monitor and
// the facade to the screen.
#include "FormHarness.h"
#include "LogCapture.h"
#include "NcTestEnvironment.h"

#include "Gleanix.h"
#include "api/SiemensAPIOperate.h"
#include "api/SiemensFindSphereCenterMonitor.h"
#include "api/SiemensHotlink.h"
#include "api/SiemensNC.h"
#include "cfg/AppCfg.h"
#include "form/GleanixFormFindSphereCenter.h"

#include <SlGfwLineEdit.h>
#include <SlGfwTextEdit.h>

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

const char Screen[] = "screenFindSphereCenter";
const char FormName[] = "formFindSphereCenter";
// The text has no line feed at its end, which matters for the comparison after the edit: the
// appended line then adds exactly one.
const char Program[] = "; probe the sphere\nG54 G0 X0 Y0\nM30";
// Where a run puts its copy of the local program on the NC.
const char NcProgram[] = "//NC/WKS.DIR/TARVEX.WPD/find_sphere_center.mpf";

// Address of one element of the array that the part program and the screen share. Here element 4
// is the state (0 idle, 1 running, 2 finished) and 5 to 7 are the centre X, Y and Z, so sphere(4)
// ends in TVX_FINDSPHERE[4].
QString sphere(int element)
{
    return QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FINDSPHERE[%1]").arg(element);
}

} // namespace

// The NC lives for the whole run, while the application folder, harness and log capture are new
// for each test. The form pointer belongs to the harness and is set by showForm, which has to come
// before edit and setInputs.
class TestFormFindSphereCenter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void invalidInputsRefuseTheRun_data();
    void invalidInputsRefuseTheRun();
    void runSavesOnlyAnEditedProgramAndCopiesAndSelectsIt();
    void emptyProgramFileIsReported();
    void resultAppearsWhenTheNcFinishes();

private:
    GleanixFormFindSphereCenter* showForm();
    SlGfwLineEdit* edit(int nIndex) const;
    void setInputs(const QString& sphereRadius, const QString& probeRadius, const QString& workOffset);
    void writeProgram(const QByteArray& text);
    QString programFile() const;

    CNcTestEnvironment m_env;
    std::unique_ptr<QTemporaryDir> m_pAppl;
    std::unique_ptr<CFormHarness> m_pHarness;
    std::unique_ptr<CLogCapture> m_pLog;
    GleanixFormFindSphereCenter* m_pForm = nullptr;
};

void TestFormFindSphereCenter::initTestCase()
{
    QVERIFY2(m_env.start(), qPrintable(m_env.errorText()));
}

void TestFormFindSphereCenter::init()
{
    m_pAppl = std::make_unique<QTemporaryDir>();
    m_pHarness = std::make_unique<CFormHarness>();
    QVERIFY2(m_pHarness->isValid(), qPrintable(m_pHarness->errorText()));
    // After the main component's own start, which finds no configuration in the test.
    CFormHarness::useApplDir(m_pAppl->path());
    // Capturing starts only after the harness is built, so messages from the start of the dialog
    // do not mix with those a test looks for.
    m_pLog = std::make_unique<CLogCapture>();
    writeProgram(Program);
}

void TestFormFindSphereCenter::cleanup()
{
    m_pForm = nullptr;
    m_pHarness.reset();
    m_pLog.reset();
    // Keeps the application folder of a failed test for inspection. This has to be decided before
    // the reset below, which otherwise deletes the folder.
    m_pAppl->setAutoRemove(!QTest::currentTestFailed());
    m_pAppl.reset();
}

QString TestFormFindSphereCenter::programFile() const
{
    // The path comes from the loaded configuration, so it is right only after useApplDir has run
    // in init.
    return CAppCfg::instance().GetFindSphereCenterProgram();
}

void TestFormFindSphereCenter::writeProgram(const QByteArray& text)
{
    QDir().mkpath(QFileInfo(programFile()).absolutePath());
    QFile file(programFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Null when the screen cannot be shown or its form has another type.
GleanixFormFindSphereCenter* TestFormFindSphereCenter::showForm()
{
    m_pForm = m_pHarness->show<GleanixFormFindSphereCenter>(QString::fromLatin1(Screen));
    return m_pForm;
}

// 0 sphere radius, 1 probe radius, 2 work offset, 3 to 5 the centre X, Y, Z.
SlGfwLineEdit* TestFormFindSphereCenter::edit(int nIndex) const
{
    // The fields are found by their position among the form's children, so a line edit added ahead
    // of them would shift all the indices.
    const QList<SlGfwLineEdit*> edits = m_pForm->findChildren<SlGfwLineEdit*>();
    return nIndex < edits.size() ? edits.at(nIndex) : nullptr;
}

void TestFormFindSphereCenter::setInputs(const QString& sphereRadius, const QString& probeRadius,
                                         const QString& workOffset)
{
    edit(0)->setText(sphereRadius);
    edit(1)->setText(probeRadius);
    edit(2)->setText(workOffset);
}

// Each row spoils just one of three otherwise valid inputs, so a refusal can be traced to that
// field.
void TestFormFindSphereCenter::invalidInputsRefuseTheRun_data()
{
    QTest::addColumn<QString>("sphereRadius");
    QTest::addColumn<QString>("probeRadius");
    QTest::addColumn<QString>("workOffset");
    QTest::newRow("zero sphere radius") << "0" << "3" << "G54";
    QTest::newRow("negative probe radius") << "12.5" << "-1" << "G55";
    QTest::newRow("work offset G53") << "12.5" << "3" << "G53";
    QTest::newRow("sphere radius not a number") << "abc" << "3" << "G54";
}

void TestFormFindSphereCenter::invalidInputsRefuseTheRun()
{
    QFETCH(QString, sphereRadius);
    QFETCH(QString, probeRadius);
    QFETCH(QString, workOffset);
    QVERIFY(showForm());
    // Valid values first: the softkey is seen enabled, and its later change can only come from the
    // row's values.
    setInputs(QStringLiteral("12.5"), QStringLiteral("3"), QStringLiteral("G54"));
    QVERIFY(m_pHarness->isSoftkeyEnabled(QString::fromLatin1(Screen), 1));

    setInputs(sphereRadius, probeRadius, workOffset);
    QVERIFY(!m_pHarness->isSoftkeyEnabled(QString::fromLatin1(Screen), 1));
    // The operator confirms the question; the run stops at the inputs.
    m_pHarness->pressLater(QStringLiteral("myVr"), 8);
    bool handled = false;
    // Softkey 1 is disabled now, so the function is called directly. This reaches the form's own
    // check of the inputs, which must hold even when the softkey does not stop the run.
    m_pForm->onFunction(QStringLiteral("doRun"), QString(), handled);
    QVERIFY(handled);
    QCOMPARE(m_pHarness->runtime()->activeScreen(), QString::fromLatin1(Screen));
    QCOMPARE(m_pHarness->status(QString::fromLatin1(FormName)), QStringLiteral("Please input values"));
}

void TestFormFindSphereCenter::runSavesOnlyAnEditedProgramAndCopiesAndSelectsIt()
{
    // A time one day back makes a save visible: writing the file would replace it with the current
    // time.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    {
        // The file must be open to have its time set, and the block closes it again before the
        // form reads it.
        QFile file(programFile());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QVERIFY(showForm());
    auto* pEditor = m_pForm->findChild<SlGfwTextEdit*>();
    QVERIFY(pEditor);
    QCOMPARE(pEditor->toPlainText(), QString::fromLatin1(Program));
    setInputs(QStringLiteral("12.5"), QStringLiteral("3"), QStringLiteral("G55"));
    CSiemensAPIOperate api;
    // The folder is made on the NC before the run copies the program into it.
    QCOMPARE(api.createFolder(CAppCfg::instance().GetProgramDir()), 0L);

    // Unchanged text: the local file is not written. Without an NC facade the inputs cannot
    // be written, so the run ends after the copy and the selection.
    m_pHarness->pressLater(QStringLiteral("myVr"), 8);
    // The press returns only after the confirmation has been answered, which the queued softkey 8
    // does. The status can therefore be checked right away.
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), 1));
    QCOMPARE(m_pHarness->status(QString::fromLatin1(FormName)),
             QStringLiteral("Run program failed. ErrInfo=Cannot save input values (-100)"));
    QCOMPARE(QFileInfo(programFile()).lastModified(), old);
    const QStringList lines = m_pLog->takeTexts();
    QVERIFY2(lines.contains(QStringLiteral("ERR Run program failed. PrgName=find_sphere_center.mpf, "
                                           "ErrInfo=Cannot save input values (-100)")),
             qPrintable(lines.join('\n')));
    bool exists = false;
    // The run reports a failure, yet the program is on the NC: the copy comes before the inputs
    // are written.
    QCOMPARE(api.exists(QString::fromLatin1(NcProgram), exists), 0L);
    QVERIFY(exists);

    // Edited: the program is saved before it goes to the NC.
    pEditor->append(QStringLiteral("; edited"));
    m_pHarness->pressLater(QStringLiteral("myVr"), 8);
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), 1));
    QFile saved(programFile());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // append starts a new paragraph, so the saved file is the original text, one line feed and the
    // added line. Saving comes before the step that fails, so this run's result does not matter
    // here.
    QCOMPARE(QString::fromUtf8(saved.readAll()), QString::fromLatin1(Program) + QStringLiteral("\n; edited"));
}

void TestFormFindSphereCenter::emptyProgramFileIsReported()
{
    // Replaces the program written by init with a file of zero length, before the form reads it.
    writeProgram(QByteArray());
    QVERIFY(showForm());
    QCOMPARE(m_pHarness->status(QString::fromLatin1(FormName)),
             QStringLiteral("Invalid program file. File=find_sphere_center.mpf"));
    // With valid inputs, the empty program is the only reason left for the disabled softkey.
    setInputs(QStringLiteral("12.5"), QStringLiteral("3"), QStringLiteral("G54"));
    QVERIFY(!m_pHarness->isSoftkeyEnabled(QString::fromLatin1(Screen), 1));
    QVERIFY(m_pLog->takeTexts().contains(QStringLiteral("ERR Invalid program file. File=%1").arg(programFile())));
}

void TestFormFindSphereCenter::resultAppearsWhenTheNcFinishes()
{
    QVERIFY(showForm());
    setInputs(QStringLiteral("12.5"), QStringLiteral("3"), QStringLiteral("G54"));
    CSiemensNC facade(m_pAppl->path(), m_pHarness->gleanix());
    CSiemensAPIOperate api;
    // The monitor follows the NC's state and passes it through the facade to the main component.
    // It is declared after the two objects it points to, so it is destroyed before them.
    CSiemensFindSphereCenterMonitor monitor(&api, &facade);
    QCOMPARE(monitor.start(), 0);
    // A second subscription to the state, independent of the monitor. It lets the test see when a
    // change has been reported, even one that leaves the screen as it is.
    CSiemensHotlink state({SlCapAdviseSpec(sphere(4), SlCapData::standardUpdateRate(), 0.0, 0)});
    QVERIFY(state.advise(SlCapData::standardTimeout()));
    QSignalSpy watcher(&state, &CSiemensHotlink::signalHotlinkResult);

    // The part program runs.
    QVERIFY(CNcTestEnvironment::setNcValue(sphere(4), 1.0));
    QTRY_COMPARE(m_pHarness->status(QString::fromLatin1(FormName)), QStringLiteral("The program is executing"));
    QVERIFY(!m_pHarness->isSoftkeyEnabled(QString::fromLatin1(Screen), 1));

    // It finishes with the centre; Gleanix reads it and resets the state.
    QVERIFY(CNcTestEnvironment::setNcValue(sphere(5), 10.25));
    QVERIFY(CNcTestEnvironment::setNcValue(sphere(6), -4.5));
    QVERIFY(CNcTestEnvironment::setNcValue(sphere(7), 33.0));
    // Drops the reports of the first state, so what lastState sees comes from the finish onwards.
    watcher.clear();
    // Set last, since this value makes the centre be read. Set earlier, it could pick up
    // coordinates from before this run.
    QVERIFY(CNcTestEnvironment::setNcValue(sphere(4), 2.0));
    QTRY_COMPARE(m_pHarness->status(QString::fromLatin1(FormName)),
                 QStringLiteral("The program execution finished"));
    QCOMPARE(edit(3)->text(), QStringLiteral("10.25"));
    QCOMPARE(edit(4)->text(), QStringLiteral("-4.5"));
    QCOMPARE(edit(5)->text(), QStringLiteral("33"));
    // Read from the NC itself: by the time the screen reports the finish, the state is already
    // reset.
    QCOMPARE(CNcTestEnvironment::ncValue(sphere(4)).toDouble(), 0.0);
    QVERIFY(m_pHarness->isSoftkeyEnabled(QString::fromLatin1(Screen), 1));
    const QStringList lines = m_pLog->takeTexts();
    QVERIFY2(lines.contains(QStringLiteral("INF Execute findspherecenter program succeeded")), qPrintable(lines.join('\n')));

    // Gleanix's own reset to 0 reaches the monitor as well and leaves the result.
    const auto lastState = [&watcher]() {
        // Gives -1 while nothing has been reported, so silence is not mistaken for the state 0.
        // Otherwise it takes the newest report, and the values pass from 2 to 0.
        return watcher.isEmpty() ? -1 : qvariant_cast<QVector<HotlinkResultType>>(watcher.last().at(1)).value(0).value.toInt();
    };
    // Without this wait the checks below could run before the reset has been reported and would
    // prove nothing about it.
    QTRY_COMPARE(lastState(), 0);
    QCOMPARE(m_pHarness->status(QString::fromLatin1(FormName)), QStringLiteral("The program execution finished"));
    QCOMPARE(edit(3)->text(), QStringLiteral("10.25"));
    // The next run clears it.
    QVERIFY(CNcTestEnvironment::setNcValue(sphere(4), 1.0));
    QTRY_COMPARE(m_pHarness->status(QString::fromLatin1(FormName)), QStringLiteral("The program is executing"));
    QCOMPARE(edit(3)->text(), QString());
}

QTEST_MAIN(TestFormFindSphereCenter)
#include "tst_formfindspherecenter.moc"
