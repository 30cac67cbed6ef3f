/*
 * Tests the data service client SlQCap against a virtual NC that runs in the test process. init()
 * gives each test a new installation, a started NC and a separate fence client; cleanup() takes
 * them down in reverse. Most subscription tests advise a variable, count the client's signals with
 * a QSignalSpy and change the variable through the client or directly on the NC. Deliveries arrive
 * through the event loop, so an expected one is awaited with the QTRY macros. That none came is
 * mostly shown by fence(), which waits for a delivery of its own instead of a fixed time.
 */
#include "NcTestInstallation.h"

#include <SlQCap.h>
#include <SlQCapNamespace.h>

#include <VirtualNc.h>

#include <QtTest>

#include <memory>

namespace {

const QString RParameter = QStringLiteral("/Channel/Parameter/r[u1,1]");
// A different R parameter from the tested one, so that fence writes do not trigger the
// subscription under test.
const QString FenceParameter = QStringLiteral("/Channel/Parameter/r[u1,99]");
// Unknown to the NC until activateTvx() has run; several tests rely on its absence.
const QString TvxFile = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE");

// The value is the second argument of adviseData, after the error code and before the supplement.
// The index must be below spy.count().
QVariant deliveredValue(const QSignalSpy& spy, int index)
{
    return spy.at(index).at(1);
}

} // namespace

// The data service on the virtual NC: reads, writes, error codes and
// subscriptions.
class TestSlCap final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsAndWritesTypedValues();
    void reportsReadErrors_data();
    void reportsReadErrors();
    void reportsWriteErrors_data();
    void reportsWriteErrors();
    void failsWithoutNc();
    void deliversOnceRightAfterAdvise();
    void deliversOncePerChange();
    void coalescesChangesWithinTheUpdateRate();
    void ignoresChangesWithinTheHysteresis();
    void takesNoSampleWhileTheNcHoldsThem();
    void unadviseStopsDelivery();
    void refusesBadSubscriptions();
    void deliversAllRecordsInSpecOrder();
    void followsVariablesThatAppearLater();
    void mapsNamespaces();
    void endsSubscriptionsWithTheClient();

private:
    void activateTvx();
    // Writes the fence variable and waits for its delivery: every
    // subscription that delivered before the fence's last delivery and was
    // triggered before this write has been sampled by then.
    void fence();

    // Declared before the client and the spy, so it is destroyed after them, as in cleanup().
    std::unique_ptr<CNcTestInstallation> m_installation;
    std::unique_ptr<SlQCap> m_fenceClient;
    std::unique_ptr<QSignalSpy> m_fenceSpy;
    // The one fence member that init() does not renew: the first fence() of each test subscribes
    // with this same handle on a new client.
    SlQCapHandle m_fenceHandle;
    // The value last written to the fence variable, which is also the number of fence writes in
    // the current test.
    double m_fenceValue = 0;
};

void TestSlCap::init()
{
    m_installation = std::make_unique<CNcTestInstallation>();
    QVERIFY(m_installation->startInstance());
    // One test object serves all tests, so the counter has to start again together with the new
    // spy; fence() derives the expected number of deliveries from it.
    m_fenceValue = 0;
    m_fenceClient = std::make_unique<SlQCap>("fence");
    m_fenceSpy = std::make_unique<QSignalSpy>(m_fenceClient.get(), &SlQCap::adviseData);
}

// Takes things down in the reverse order of init(): the clients go before the NC they talk to, and
// the NC before its installation. After failsWithoutNc() the spy and the client are already null,
// which reset() accepts.
void TestSlCap::cleanup()
{
    m_fenceSpy.reset();
    m_fenceClient.reset();
    CVirtualNc::resetInstance();
    // Has to come before the reset below, which destroys the object.
    m_installation->keepOnFailure();
    m_installation.reset();
}

// Defines three variables by writing a definition file into the installation and activating it
// under its NC path. The tests depend on the sizes: STRING[8] makes a text of nine characters too
// long, and the array of four has room for the three elements that mapsNamespaces() reads.
void TestSlCap::activateTvx()
{
    m_installation->writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"),
                              "DEF NCK INT TVX_FILE\nDEF NCK STRING[8] TVX_TEXT\nDEF NCK INT TVX_DIALOG_VINT[4]\n");
    QString errInfo;
    QCOMPARE(CVirtualNc::instance()->activateDefinitionFile(QStringLiteral("//NC/DEF.DIR/UGUD.DEF"), errInfo), 0L);
}

// The first call in a test subscribes and waits for the initial delivery; each later call writes a
// new value and waits for that one. It uses the standard update rate, like the subscriptions it is
// used to check, so their samples are due no later than its own.
void TestSlCap::fence()
{
    if (m_fenceSpy->isEmpty()) {
        QCOMPARE(m_fenceClient->advise(FenceParameter, m_fenceHandle, SlCapData::standardUpdateRate(), 0.0,
                                       SlCapData::standardTimeout(), 0),
                 SL_CAP_OK);
    } else {
        // The value must differ each time, because writing the same value again is not delivered
        // and the wait would run out.
        m_fenceValue += 1;
        QCOMPARE(m_fenceClient->write(FenceParameter, m_fenceValue), SL_CAP_OK);
    }
    // One initial delivery plus one per write: the first call expects 0 + 1 = 1, the second writes
    // 1 and expects 2, the third writes 2 and expects 3.
    const int expected = static_cast<int>(m_fenceValue) + 1;
    QTRY_COMPARE(m_fenceSpy->count(), expected);
}

void TestSlCap::readsAndWritesTypedValues()
{
    SlQCap client("Gleanix");
    QCOMPARE(client.clientName(), QStringLiteral("Gleanix"));
    QCOMPARE(client.write(RParameter, 2.5, SlCapData::standardTimeout(), 0, nullptr), SL_CAP_OK);
    QVariant value;
    SlCapSupplementInfoType supplement;
    QCOMPARE(client.read(RParameter, value, SlCapData::standardTimeout(), 0, &supplement), SL_CAP_OK);
    QCOMPARE(value, QVariant(2.5));
    QVERIFY(supplement.timeStamp > 0);

    QDateTime written;
    // The #3 addresses three consecutive parameters starting at 5, so the value is a list with
    // exactly three entries.
    QCOMPARE(client.write(QStringLiteral("/Channel/Parameter/r[u1,5,#3]"), QVariantList{1.0, 2.0, 3.0},
                          SlCapData::standardTimeout(), 0, &written),
             SL_CAP_OK);
    QVERIFY(written.isValid());
    QCOMPARE(client.read(QStringLiteral("/Channel/Parameter/r[u1,5,#3]"), value), SL_CAP_OK);
    QCOMPARE(value, QVariant(QVariantList{1.0, 2.0, 3.0}));
    QCOMPARE(client.read(QStringLiteral("/Channel/GeometricAxis/type[u1,1,2,#6]"), value), SL_CAP_OK);
    QCOMPARE(value.toList().at(5), QVariant(2));
    QCOMPARE(client.read(QStringLiteral("/NC/_N_NC_TEA_ACX/$MN_SCALING_SYSTEM_IS_METRIC[U1]"), value), SL_CAP_OK);
    // Checks the type itself, since comparing QVariants may convert between bool and numbers and
    // hide a wrong type.
    QCOMPARE(value.userType(), int(QMetaType::Bool));
}

void TestSlCap::reportsReadErrors_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("code");
    QTest::newRow("malformed") << "/Channel/Parameter/r[u1," << int(SL_CAP_ERR_ADDRESS_SYNTAX);
    QTest::newRow("unknown") << "/Channel/Parameter/x[u1,1]" << int(SL_CAP_ERR_UNKNOWN_VARIABLE);
    // The definition file has not been activated in this test, so a well-formed address still
    // names nothing.
    QTest::newRow("undefined GUD") << TvxFile << int(SL_CAP_ERR_UNKNOWN_VARIABLE);
    QTest::newRow("index out of range") << "/Channel/Parameter/r[u1,100]" << int(SL_CAP_ERR_OUT_OF_RANGE);
    // There are six axis entries from this start, as the read with #6 in
    // readsAndWritesTypedValues() shows; a count of 7 goes one past the end.
    QTest::newRow("count past the end") << "/Channel/GeometricAxis/name[u1,1,2,#7]" << int(SL_CAP_ERR_OUT_OF_RANGE);
}

void TestSlCap::reportsReadErrors()
{
    QFETCH(QString, address);
    SlQCap client("Gleanix");
    QVariant value;
    // QTEST compares with the code column of the current row. The cast is needed because that
    // column holds int and not the enum.
    QTEST(int(client.read(address, value)), "code");
}

void TestSlCap::reportsWriteErrors_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("code");
    QTest::newRow("read-only") << "/Channel/State/acProg[u1,1]" << QVariant(2) << int(SL_CAP_ERR_WRITE_PROTECTED);
    QTest::newRow("wrong type") << "/Channel/Parameter/r[u1,1]" << QVariant("abc") << int(SL_CAP_ERR_TYPE_MISMATCH);
    // The address asks for two values and the list has one; the mismatch is reported as a type
    // error.
    QTest::newRow("wrong count") << "/Channel/Parameter/r[u1,1,#2]" << QVariant(QVariantList{1.0})
                                 << int(SL_CAP_ERR_TYPE_MISMATCH);
    // Nine characters for a variable defined as STRING[8].
    QTest::newRow("string too long") << "/NC/_N_NC_GD3_ACX/TVX_TEXT" << QVariant("123456789")
                                     << int(SL_CAP_ERR_STRING_TOO_LONG);
}

void TestSlCap::reportsWriteErrors()
{
    QFETCH(QString, address);
    QFETCH(QVariant, value);
    // Just the row with the long string needs these variables; without them it would report an
    // unknown variable instead.
    activateTvx();
    SlQCap client("Gleanix");
    QTEST(int(client.write(address, value)), "code");
}

void TestSlCap::failsWithoutNc()
{
    // Created while the NC still exists, so the test covers a client that loses its NC and must
    // then answer each call with an error code.
    SlQCap client("Gleanix");
    m_fenceSpy.reset();
    m_fenceClient.reset();
    CVirtualNc::resetInstance();
    QVariant value;
    SlQCapHandle handle;
    QCOMPARE(client.read(RParameter, value), SL_CAP_ERR_NO_NC);
    QCOMPARE(client.write(RParameter, 1.0), SL_CAP_ERR_NO_NC);
    QCOMPARE(client.advise(RParameter, handle, 100, 0.0, 1000, 0), SL_CAP_ERR_NO_NC);
    SlQCapNamespace gud(QStringLiteral("/NC/_N_NC_GD3_ACX"), "");
    QCOMPARE(gud.map(SlCapData::extendedTimeout(), 0), SL_CAP_ERR_NO_NC);
}

void TestSlCap::deliversOnceRightAfterAdvise()
{
    SlQCap client("Gleanix");
    QSignalSpy delivered(&client, &SlQCap::adviseData);
    SlQCapHandle handle;
    QThread* deliveredIn = nullptr;
    connect(&client, &SlQCap::adviseData, this, [&deliveredIn] { deliveredIn = QThread::currentThread(); });
    QCOMPARE(client.advise(RParameter, handle, SlCapData::standardUpdateRate(), 0.0, SlCapData::standardTimeout(), 0),
             SL_CAP_OK);
    // Never from inside advise itself.
    QCOMPARE(delivered.count(), 0);
    QTRY_COMPARE(delivered.count(), 1);
    QCOMPARE(delivered.at(0).at(0).value<SlCapErrorEnum>(), SL_CAP_OK);
    QCOMPARE(deliveredValue(delivered, 0), QVariant(0.0));
    // The trace value ties a delivery to the handle that was passed to advise.
    QCOMPARE(delivered.at(0).at(2).value<SlCapSupplementInfoType>().traceValue, handle.traceValue());
    QCOMPARE(deliveredIn, client.thread());
    // Gives a second, unwanted delivery the time to show up before the count is checked again.
    fence();
    QCOMPARE(delivered.count(), 1);
}

void TestSlCap::deliversOncePerChange()
{
    SlQCap client("Gleanix");
    QSignalSpy delivered(&client, &SlQCap::adviseData);
    SlQCapHandle handle;
    QCOMPARE(client.advise(RParameter, handle, SlCapData::standardUpdateRate(), 0.0, SlCapData::standardTimeout(), 0),
             SL_CAP_OK);
    QTRY_COMPARE(delivered.count(), 1);
    // Sets up the fence's subscription after the tested one has delivered, so that the later calls
    // write and wait in the right order.
    fence();

    QCOMPARE(client.write(RParameter, 5.0), SL_CAP_OK);
    QTRY_COMPARE(delivered.count(), 2);
    QCOMPARE(deliveredValue(delivered, 1), QVariant(5.0));
    fence();
    // The same value again is no change.
    QCOMPARE(client.write(RParameter, 5.0), SL_CAP_OK);
    fence();
    QCOMPARE(delivered.count(), 2);
    // A change of another R parameter is no change of this one.
    QCOMPARE(client.write(QStringLiteral("/Channel/Parameter/r[u1,2]"), 7.0), SL_CAP_OK);
    fence();
    QCOMPARE(delivered.count(), 2);
    // Written on the NC and not through the client: the subscription must report changes whatever
    // their source.
    CVirtualNc::instance()->write(RParameter, 6.0);
    QTRY_COMPARE(delivered.count(), 3);
    QCOMPARE(deliveredValue(delivered, 2), QVariant(6.0));
}

void TestSlCap::coalescesChangesWithinTheUpdateRate()
{
    SlQCap client("Gleanix");
    QSignalSpy delivered(&client, &SlQCap::adviseData);
    SlQCapHandle handle;
    QCOMPARE(client.advise(RParameter, handle, SlCapData::standardUpdateRate(), 0.0, SlCapData::standardTimeout(), 0),
             SL_CAP_OK);
    QTRY_COMPARE(delivered.count(), 1);
    // Three changes before the next sample: one delivery with the last value.
    client.write(RParameter, 1.0);
    client.write(RParameter, 2.0);
    client.write(RParameter, 3.0);
    QTRY_COMPARE(delivered.count(), 2);
    QCOMPARE(deliveredValue(delivered, 1), QVariant(3.0));
    // Rules out a late extra delivery for one of the overwritten values.
    fence();
    QCOMPARE(delivered.count(), 2);
}

void TestSlCap::takesNoSampleWhileTheNcHoldsThem()
{
    // Must be well above five update periods; otherwise the wait below could not see the hold
    // still running after that time.
    constexpr int kHoldMs = 3000;
    SlQCap client("Gleanix");
    QSignalSpy delivered(&client, &SlQCap::adviseData);
    SlQCapHandle handle;
    QCOMPARE(client.advise(RParameter, handle, SlCapData::standardUpdateRate(), 0.0, SlCapData::standardTimeout(), 0),
             SL_CAP_OK);
    QTRY_COMPARE(delivered.count(), 1);
    const QVariant before = deliveredValue(delivered, 0);
    QCOMPARE(CVirtualNc::instance()->holdSamples(kHoldMs), 0L);
    // A change and its way back while the hold lasts, with the event loop running for
    // several update periods in between: the hotlink reports neither.
    QCOMPARE(client.write(RParameter, 5.0), SL_CAP_OK);
    // Waits until more than five update periods of the hold have passed. Any sample taken in that
    // time would have seen 5.0.
    QTRY_VERIFY(CVirtualNc::instance()->sampleHoldLeft() < kHoldMs - 5 * int(SlCapData::standardUpdateRate()));
    QCOMPARE(client.write(RParameter, before), SL_CAP_OK);
    // Zero ends the hold at once instead of letting the rest of the 3000 ms run out.
    QCOMPARE(CVirtualNc::instance()->holdSamples(0), 0L);
    QCOMPARE(client.write(RParameter, 7.0), SL_CAP_OK);
    // Had 5.0 been sampled during the hold, it would be the second delivery in place of 7.0. The
    // limit is 2 * 3000 = 6000 ms, longer than a full hold.
    QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), 2, 2 * kHoldMs);
    QCOMPARE(deliveredValue(delivered, 1), QVariant(7.0));
    // A hold above the maximum is refused with a non-zero result, whereas the accepted calls above
    // return 0.
    QVERIFY(CVirtualNc::instance()->holdSamples(CVirtualNc::MaxSampleHoldMs + 1) != 0);
}

void TestSlCap::ignoresChangesWithinTheHysteresis()
{
    SlQCap client("Gleanix");
    QSignalSpy delivered(&client, &SlQCap::adviseData);
    SlQCapHandle handle;
    const QString positions = QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,2,#6]");
    // The hysteresis is 0.5 and applies to a list of six positions; a sufficient change of one of
    // them delivers the whole list.
    QCOMPARE(client.advise(positions, handle, SlCapData::standardUpdateRate(), 0.5, SlCapData::standardTimeout(), 0),
             SL_CAP_OK);
    QTRY_COMPARE(delivered.count(), 1);
    fence();
    CVirtualNc::instance()->setAxisPosition(0, 0.4);
    fence();
    QCOMPARE(delivered.count(), 1);
    // 0.6 is just 0.2 away from the previous position, which is less than 0.5. That it is
    // delivered shows that the change is measured from the last delivered value and not from the
    // last position.
    CVirtualNc::instance()->setAxisPosition(0, 0.6);
    QTRY_COMPARE(delivered.count(), 2);
    QCOMPARE(deliveredValue(delivered, 1).toList().at(0), QVariant(0.6));
}

void TestSlCap::unadviseStopsDelivery()
{
    SlQCap client("Gleanix");
    QSignalSpy delivered(&client, &SlQCap::adviseData);
    SlQCapHandle handle;
    QCOMPARE(client.advise(RParameter, handle, SlCapData::standardUpdateRate(), 0.0, SlCapData::standardTimeout(), 0),
             SL_CAP_OK);
    QTRY_COMPARE(delivered.count(), 1);
    QCOMPARE(client.unadvise(handle), SL_CAP_OK);
    client.write(RParameter, 9.0);
    fence();
    QCOMPARE(delivered.count(), 1);
    // The first unadvise released the handle, so a second one has no subscription to end.
    QCOMPARE(client.unadvise(handle), SL_CAP_ERR_INVALID_HANDLE);
    // The handle can serve a new subscription afterwards.
    QCOMPARE(client.advise(RParameter, handle, SlCapData::standardUpdateRate(), 0.0, SlCapData::standardTimeout(), 0),
             SL_CAP_OK);
    // The spy keeps counting across both subscriptions. The new one starts with the current value,
    // 9.0, which was written while nothing was subscribed.
    QTRY_COMPARE(delivered.count(), 2);
    QCOMPARE(deliveredValue(delivered, 1), QVariant(9.0));
}

void TestSlCap::refusesBadSubscriptions()
{
    SlQCap client("Gleanix");
    SlQCapHandle handle;
    SlQCapHandle other;
    // A handle has its own non-zero trace value from construction, before any subscription.
    QVERIFY(handle.traceValue() != 0);
    QVERIFY(handle.traceValue() != other.traceValue());
    QCOMPARE(client.advise(QStringLiteral("/Channel/Parameter/r[u1"), handle, 100, 0.0, 1000, 0),
             SL_CAP_ERR_ADDRESS_SYNTAX);
    QVector<SlCapAdviseSpec> none;
    QCOMPARE(client.multiAdvise(none, handle, 1000), SL_CAP_ERR_INVALID_PARAMETER);
    // One malformed address refuses the whole list, including the valid entry before it.
    QVector<SlCapAdviseSpec> oneBad{SlCapAdviseSpec(RParameter, 100, 0.0, 0), SlCapAdviseSpec("x[", 100, 0.0, 0)};
    QCOMPARE(client.multiAdvise(oneBad, handle, 1000), SL_CAP_ERR_ADDRESS_SYNTAX);
    // The same handle went through the three refused calls above. That it is accepted now shows
    // that a refusal leaves it free; once subscribed, it is refused for a second advise.
    QCOMPARE(client.advise(RParameter, handle, 100, 0.0, 1000, 0), SL_CAP_OK);
    QCOMPARE(client.advise(RParameter, handle, 100, 0.0, 1000, 0), SL_CAP_ERR_INVALID_HANDLE);
    QCOMPARE(client.unadvise(other), SL_CAP_ERR_INVALID_HANDLE);
}

void TestSlCap::deliversAllRecordsInSpecOrder()
{
    SlQCap client("Gleanix");
    QSignalSpy delivered(&client, &SlQCap::multiAdviseData);
    SlQCapHandle handle;
    // The middle variable is not defined in this test. Its address is well formed, so the
    // subscription is accepted and the error comes with the delivery.
    QVector<SlCapAdviseSpec> specs{
        SlCapAdviseSpec("/Channel/State/chanStatus[u1,1]", SlCapData::standardUpdateRate(), 0.0, 0),
        SlCapAdviseSpec(TvxFile, SlCapData::standardUpdateRate(), 0.0, 0),
        SlCapAdviseSpec(QStringLiteral("/Channel/State/acProg[u1,1]"), SlCapData::standardUpdateRate(), 0.0, 0)};
    QCOMPARE(client.multiAdvise(specs, handle, SlCapData::standardTimeout()), SL_CAP_OK);
    QTRY_COMPARE(delivered.count(), 1);
    // One failed record sets the code of the whole delivery, so a receiver has to look at each
    // record's own code to use the good values.
    QCOMPARE(delivered.at(0).at(0).value<SlCapErrorEnum>(), SL_CAP_ERR_UNKNOWN_VARIABLE);
    QVector<SlCapAdviseResultType> records = delivered.at(0).at(1).value<QVector<SlCapAdviseResultType>>();
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(0).errorCode, SL_CAP_OK);
    QCOMPARE(records.at(0).flags, SlCapAdviseResultType::HasValue);
    QCOMPARE(records.at(0).value, QVariant(0));
    QCOMPARE(records.at(1).errorCode, SL_CAP_ERR_UNKNOWN_VARIABLE);
    // A failed record carries no HasValue flag and an invalid QVariant, but keeps its place so
    // that positions still match the specs.
    QCOMPARE(records.at(1).flags, static_cast<unsigned char>(0));
    QVERIFY(!records.at(1).value.isValid());
    QCOMPARE(records.at(2).errorCode, SL_CAP_OK);

    // Changes just the third variable, yet the next delivery again holds all three records.
    CVirtualNc::instance()->setProgramState(2);
    QTRY_COMPARE(delivered.count(), 2);
    records = delivered.at(1).at(1).value<QVector<SlCapAdviseResultType>>();
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(0).value, QVariant(0));
    QCOMPARE(records.at(2).value, QVariant(2));
}

void TestSlCap::followsVariablesThatAppearLater()
{
    SlQCap client("Gleanix");
    QSignalSpy delivered(&client, &SlQCap::adviseData);
    SlQCapHandle handle;
    // An unknown variable does not make advise fail, unlike a malformed address: the error arrives
    // as the first delivery and the subscription stays active.
    QCOMPARE(client.advise(TvxFile, handle, SlCapData::standardUpdateRate(), 0.0, SlCapData::standardTimeout(), 0),
             SL_CAP_OK);
    QTRY_COMPARE(delivered.count(), 1);
    QCOMPARE(delivered.at(0).at(0).value<SlCapErrorEnum>(), SL_CAP_ERR_UNKNOWN_VARIABLE);
    // Defining the variable is enough to trigger a delivery with its initial value 0; the client
    // does not subscribe again.
    activateTvx();
    QTRY_COMPARE(delivered.count(), 2);
    QCOMPARE(delivered.at(1).at(0).value<SlCapErrorEnum>(), SL_CAP_OK);
    QCOMPARE(deliveredValue(delivered, 1), QVariant(0));
    QCOMPARE(client.write(TvxFile, 1), SL_CAP_OK);
    QTRY_COMPARE(delivered.count(), 3);
    QCOMPARE(deliveredValue(delivered, 2), QVariant(1));
}

void TestSlCap::mapsNamespaces()
{
    activateTvx();
    SlQCap client("Gleanix");
    QVariant value;
    // The short name means nothing before the namespace is mapped; the same read succeeds after
    // map().
    QCOMPARE(client.read(QStringLiteral("TVX_DIALOG_VINT[1,3]"), value), SL_CAP_ERR_UNKNOWN_VARIABLE);
    SlQCapNamespace gud(QStringLiteral("/NC/_N_NC_GD3_ACX"), "");
    QCOMPARE(gud.map(SlCapData::extendedTimeout(), 0), SL_CAP_OK);
    QCOMPARE(client.read(QStringLiteral("TVX_DIALOG_VINT[1,3]"), value), SL_CAP_OK);
    // Three of the four array elements, all 0 because nothing has been written to them.
    QCOMPARE(value, QVariant(QVariantList{0, 0, 0}));
    SlQCapNamespace machineData(QStringLiteral("/NC/_N_NC_TEA_ACX"), "");
    // Variables below this path can be read by their full address, as readsAndWritesTypedValues()
    // does, but the path cannot be mapped as a namespace.
    QCOMPARE(machineData.map(SlCapData::extendedTimeout(), 0), SL_CAP_ERR_UNKNOWN_NAMESPACE);
}

void TestSlCap::endsSubscriptionsWithTheClient()
{
    // Held by pointer so that the client can be destroyed in the middle of the test, while the spy
    // lives on and keeps its count.
    auto client = std::make_unique<SlQCap>("Gleanix");
    QSignalSpy delivered(client.get(), &SlQCap::adviseData);
    SlQCapHandle handle;
    QCOMPARE(client->advise(RParameter, handle, SlCapData::standardUpdateRate(), 0.0, SlCapData::standardTimeout(), 0),
             SL_CAP_OK);
    // The test has not waited for the initial delivery, so destroying the client must drop that
    // one as well as any for the write below.
    client.reset();
    CVirtualNc::instance()->write(RParameter, 4.0);
    fence();
    QCOMPARE(delivered.count(), 0);
}

// Provides a QCoreApplication without a GUI; the QTRY macros need its event loop for the
// deliveries.
QTEST_GUILESS_MAIN(TestSlCap)
#include "tst_slcap.moc"
