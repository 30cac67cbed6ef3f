/*
 * Runs the PI service against a virtual NC that is set up afresh for each test. User frames are
 * written through an SlQCap client, then an SlPiSvc built from a unit, area and name list is
 * started, and the active frame in CVirtualNc shows whether the values took effect. Refused calls
 * are checked by their codes. The string class that carries the call texts is tested on its own at
 * the end.
 */
#include "NcTestInstallation.h"

#include <SlPiSvc.h>
#include <SlQCap.h>

#include <NcErrors.h>
#include <VirtualNc.h>

#include <QtTest>

#include <memory>

namespace {

SlVector<SlString> parameters(const char* unit, const char* area, const char* name)
{
    SlVector<SlString> result;
    result.push_back(SlString(unit));
    result.push_back(SlString(area));
    result.push_back(SlString(name));
    return result;
}

} // namespace

// The PI service: _N_SETUFR puts written user frames into effect.
class TestSlPi final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void activatesWrittenUserFrames();
    void refusesOtherCalls_data();
    void refusesOtherCalls();
    void failsWithoutNc();
    void carriesTexts();

private:
    std::unique_ptr<CNcTestInstallation> m_installation;
};

void TestSlPi::init()
{
    m_installation = std::make_unique<CNcTestInstallation>();
    QVERIFY(m_installation->startInstance());
}

// The virtual NC goes first, while its installation still exists. keepOnFailure() has to come
// before reset(), which destroys the object it is called on.
void TestSlPi::cleanup()
{
    CVirtualNc::resetInstance();
    m_installation->keepOnFailure();
    m_installation.reset();
}

void TestSlPi::activatesWrittenUserFrames()
{
    // G54, third mapped axis (Z) of six machine axes: row 3 + 1 * 6.
    SlQCap client("Gleanix");
    QCOMPARE(client.write(QStringLiteral("/Channel/UserFrame/linShiftFine[u1,9]"), 0.5), SL_CAP_OK);
    // The write alone leaves the active frame at 0.0; the 0.5 arrives with the PI call below. The
    // zero-based pair (1, 2) is the cell written as row 9: 1 * 6 + 2 + 1.
    QCOMPARE(CVirtualNc::instance()->activeFrame(1, 2).fine, 0.0);

    SlVector<SlString> call = parameters("/NC", "201", "_N_SETUFR");
    SlPiSvc pi(call);
    SlPiSvcStatus status;
    QCOMPARE(pi.start(status), 0L);
    QVERIFY(status.isFinished);
    QCOMPARE(status.result, 0L);
    QCOMPARE(CVirtualNc::instance()->activeFrame(1, 2).fine, 0.5);
}

void TestSlPi::refusesOtherCalls_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("name");
    QTest::addColumn<long>("code");
    QTest::newRow("unknown service") << "/NC" << "201" << "_N_CRCEDN" << NcError::PiUnknown;
    QTest::newRow("channel 2") << "/NC" << "202" << "_N_SETUFR" << NcError::PiParameter;
}

void TestSlPi::refusesOtherCalls()
{
    QFETCH(QString, unit);
    QFETCH(QString, area);
    QFETCH(QString, name);
    QFETCH(long, code);
    SlVector<SlString> call = parameters(qPrintable(unit), qPrintable(area), qPrintable(name));
    SlPiSvc pi(call);
    SlPiSvcStatus status;
    QCOMPARE(pi.start(status), code);
    QCOMPARE(status.result, code);

    // A call holding just the name lacks unit and area. It does not use the row's data, so it runs
    // identically for both rows.
    SlVector<SlString> shortCall;
    shortCall.append(SlString("_N_SETUFR"));
    SlPiSvc incomplete(shortCall);
    QCOMPARE(incomplete.start(status), NcError::PiParameter);
}

void TestSlPi::failsWithoutNc()
{
    CVirtualNc::resetInstance();
    SlVector<SlString> call = parameters("/NC", "201", "_N_SETUFR");
    SlPiSvc pi(call);
    SlPiSvcStatus status;
    QCOMPARE(pi.start(status), NcError::NotRunning);
}

void TestSlPi::carriesTexts()
{
    const SlString text("_N_SETUFR");
    QCOMPARE(text.toQString(), QStringLiteral("_N_SETUFR"));
    QCOMPARE(QByteArray(text.c_str()), QByteArray("_N_SETUFR"));
    QCOMPARE(text.length(), std::size_t(9));
    QVERIFY(SlString(nullptr).isEmpty());
    // The same letter once as UTF-16 and once as its UTF-8 bytes c3 84: char text is taken as
    // UTF-8.
    QVERIFY(SlString(QStringLiteral("Ä")) == SlString("\xc3\x84"));
}

QTEST_GUILESS_MAIN(TestSlPi)
#include "tst_slpi.moc"
