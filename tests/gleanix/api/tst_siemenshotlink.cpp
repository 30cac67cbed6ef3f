// Hotlink subscriptions on the virtual NC: what reaches a subscriber when the NC changes a
// value, records of several variables, and the log lines of failures.

#include "LogCapture.h"
#include "NcTestEnvironment.h"

#include "api/SiemensHotlink.h"

#include <VirtualNc.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString kFile = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE");
const QString kRParam = QStringLiteral("/Channel/Parameter/r[u1,1]");
// Well-formed address that the NC does not know. Advising it succeeds, and the failure shows up in
// its own record, unlike the malformed addresses of adviseFailure_data, which fail the whole
// advise.
const QString kUndefined = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_UNDEFINED");

// Keeps the order of the addresses, so position i here is also the index for varName(i) and for
// record i of a delivery.
QVector<SlCapAdviseSpec> specsOf(const QStringList& addresses)
{
    QVector<SlCapAdviseSpec> specs;
    for (const QString& address : addresses)
        specs.append(SlCapAdviseSpec(address, SlCapData::standardUpdateRate(), 0.0, 0));
    return specs;
}

// Argument 0 of the signal is the handle ID, argument 1 the records. The index i must lie below
// spy.count(), and QVariant yields an empty vector if the argument has another type, so check the
// size before reading a record.
QVector<HotlinkResultType> recordsOf(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(1).value<QVector<HotlinkResultType>>();
}

} // namespace

class TestSiemensHotlink final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void varName();
    void eachChangeReachesTheSubscriberOnce();
    void threeVariablesInSpecOrder();
    void deliversToQueuedReceivers();
    void noVariables();
    void adviseFailure_data();
    void adviseFailure();
    void unadviseFailure();

private:
    std::unique_ptr<CNcTestEnvironment> m_env;
    std::unique_ptr<CLogCapture> m_log;
};

void TestSiemensHotlink::init()
{
    m_env = std::make_unique<CNcTestEnvironment>();
    QVERIFY2(m_env->start(), qPrintable(m_env->errorText()));
    m_log = std::make_unique<CLogCapture>();
}

void TestSiemensHotlink::cleanup()
{
    m_log.reset();
    // The tests expect TVX_FILE and r[u1,1] to start at 0 although other tests write to them, so
    // no value may survive from one test to the next.
    CVirtualNc::resetInstance();
    m_env.reset();
}

void TestSiemensHotlink::varName()
{
    const CSiemensHotlink hotlink(specsOf({kFile, kRParam, kUndefined}));
    QCOMPARE(hotlink.varName(0), kFile);
    QCOMPARE(hotlink.varName(2), kUndefined);
    // Three specs make 0 to 2 the valid indexes. The first index past the end, one further out and
    // a negative one all give an empty string.
    QCOMPARE(hotlink.varName(3), QString());
    QCOMPARE(hotlink.varName(5), QString());
    QCOMPARE(hotlink.varName(-1), QString());
}

void TestSiemensHotlink::eachChangeReachesTheSubscriberOnce()
{
    CSiemensHotlink hotlink(specsOf({kFile}));
    // The spy has to be connected before advise(), or it could miss the delivery of the start
    // value.
    QSignalSpy spy(&hotlink, &CSiemensHotlink::signalHotlinkResult);
    QVERIFY(hotlink.advise(SlCapData::standardTimeout()));
    QTRY_COMPARE(spy.count(), 1);  // the value at the start

    // Each change is awaited before the next one, so a second delivery of a change would show
    // up ahead of the delivery of the next.
    const auto lastValue = [&spy] { return recordsOf(spy, spy.count() - 1).first().value; };
    // Each value must differ from the one before it, beginning with the 0 at the start. Otherwise
    // the wait below would be satisfied at once by the previous delivery. The second 1 shows that
    // going back to an earlier value counts as a change too.
    for (int value : {1, 0, 1, 5}) {
        QVERIFY(CNcTestEnvironment::setNcValue(kFile, value));
        QTRY_COMPARE(lastValue(), QVariant(value));
    }
    // Writing the value it already has is no change.
    QVERIFY(CNcTestEnvironment::setNcValue(kFile, 5));
    // Gives the test something to wait for after the repeated 5. A delivery for that repeat would
    // arrive ahead of the 7 and make seven entries instead of six.
    QVERIFY(CNcTestEnvironment::setNcValue(kFile, 7));
    QTRY_COMPARE(lastValue(), QVariant(7));

    // The start value, the four changes of the loop and the final 7; the repeated 5 has no entry
    // of its own.
    const QList<int> expected{0, 1, 0, 1, 5, 7};
    QCOMPARE(spy.count(), expected.size());
    for (int i = 0; i < spy.count(); ++i) {
        QCOMPARE(spy.at(i).at(0).toUInt(), hotlink.handleID());
        const QVector<HotlinkResultType> records = recordsOf(spy, i);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().name, kFile);
        QCOMPARE(records.first().errorCode, 0);
        QVERIFY(records.first().hasValue);
        QCOMPARE(records.first().value, QVariant(expected.at(i)));
    }
    QCOMPARE(m_log->takeTexts(), QStringList());
}

void TestSiemensHotlink::threeVariablesInSpecOrder()
{
    CSiemensHotlink hotlink(specsOf({kFile, kRParam, kUndefined}));
    QSignalSpy spy(&hotlink, &CSiemensHotlink::signalHotlinkResult);
    QVERIFY(hotlink.advise(SlCapData::standardTimeout()));
    QTRY_COMPARE(spy.count(), 1);

    QVERIFY(CNcTestEnvironment::setNcValue(kRParam, 2.5));
    QTRY_COMPARE(spy.count(), 2);
    QVERIFY(CNcTestEnvironment::setNcValue(kFile, 3));
    QTRY_COMPARE(spy.count(), 3);

    // Row i belongs to delivery i, with TVX_FILE first and r[u1,1] second. Every delivery carries
    // all three records, also those that did not change: setting r[u1,1] to 2.5 gives {0, 2.5},
    // and TVX_FILE to 3 then gives {3, 2.5}.
    const QList<QVariantList> values{{0, 0.0}, {0, 2.5}, {3, 2.5}};
    for (int i = 0; i < spy.count(); ++i) {
        QCOMPARE(spy.at(i).at(0).toUInt(), hotlink.handleID());
        const QVector<HotlinkResultType> records = recordsOf(spy, i);
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(0).name, kFile);
        QCOMPARE(records.at(1).name, kRParam);
        QCOMPARE(records.at(2).name, kUndefined);
        QCOMPARE(records.at(0).errorCode, 0);
        QCOMPARE(records.at(1).errorCode, 0);
        QCOMPARE(records.at(2).errorCode, int(SL_CAP_ERR_UNKNOWN_VARIABLE));
        QVERIFY(records.at(0).hasValue);
        QVERIFY(records.at(1).hasValue);
        QVERIFY(!records.at(2).hasValue);
        QCOMPARE(records.at(0).value, values.at(i).at(0));
        QCOMPARE(records.at(1).value, values.at(i).at(1));
    }
}

void TestSiemensHotlink::deliversToQueuedReceivers()
{
    // Only supplies a second handle ID and is never advised. Its destructor therefore logs the
    // failure that unadviseFailure checks, which is why this test makes no claim about the log.
    CSiemensHotlink first(specsOf({kFile}));
    CSiemensHotlink second(specsOf({kRParam}));
    QVERIFY(first.handleID() != second.handleID());

    QVector<HotlinkResultType> received;
    unsigned int receivedId = 0;
    QObject receiver;
    // A queued call stores copies of the arguments, so Qt must know the record vector as a meta
    // type; without that nothing arrives and the wait below times out. The lambda writes to locals
    // by reference, which is sound because receiver is declared after them and is destroyed first,
    // dropping calls still pending.
    connect(&second, &CSiemensHotlink::signalHotlinkResult, &receiver,
            [&](unsigned int handleID, const QVector<HotlinkResultType>& results) {
                receivedId = handleID;
                received = results;
            },
            Qt::QueuedConnection);
    QVERIFY(second.advise(SlCapData::standardTimeout()));
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(receivedId, second.handleID());
    QCOMPARE(received.first().name, kRParam);
}

void TestSiemensHotlink::noVariables()
{
    CSiemensHotlink hotlink({});
    // An empty list is refused with a text of its own, without variable names or an error code.
    QVERIFY(!hotlink.advise(SlCapData::standardTimeout()));
    QCOMPARE(hotlink.varName(0), QString());
    QCOMPARE(m_log->takeTexts(), QStringList{QStringLiteral("ERR Advise hotlink failed. ErrInfo=No variables")});
}

void TestSiemensHotlink::adviseFailure_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("message");

    QTest::newRow("one variable") << QStringList{QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE[")}
                                  << "ERR Advise hotlink failed. VarNames=/NC/_N_NC_GD3_ACX/TVX_FILE[, ErrCode=0x300001";
    // One malformed address fails the whole subscription, and the log line names all its variables
    // joined by semicolons, including the valid one.
    QTest::newRow("several variables")
        << QStringList{kFile, QStringLiteral("bad address!")}
        << "ERR Advise hotlink failed. VarNames=/NC/_N_NC_GD3_ACX/TVX_FILE;bad address!, ErrCode=0x300001";
}

void TestSiemensHotlink::adviseFailure()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, message);

    CSiemensHotlink hotlink(specsOf(addresses));
    QVERIFY(!hotlink.advise(SlCapData::standardTimeout()));
    QCOMPARE(m_log->takeTexts(), QStringList{message});
}

void TestSiemensHotlink::unadviseFailure()
{
    auto hotlink = std::make_unique<CSiemensHotlink>(specsOf({kFile, kRParam}));
    // Read before the reset, since the expected log line contains the ID of an object that is gone
    // by then.
    const unsigned int id = hotlink->handleID();
    hotlink.reset();  // never advised: the data service knows no subscription to end
    // The two-string arg() fills %1 and %2 in one pass, leaving %3 for the ID. Taking the texts
    // also empties the capture, so the check at the end sees only what the second hotlink logs.
    QCOMPARE(m_log->takeTexts(),
             QStringList{QStringLiteral("ERR Unadvise hotlink failed. VarNames=%1;%2, HandleID=%3, ErrCode=0x300009")
                             .arg(kFile, kRParam)
                             .arg(id)});

    // The counterpart: after a successful advise, destruction ends the subscription without a log
    // line.
    auto advised = std::make_unique<CSiemensHotlink>(specsOf({kFile}));
    QVERIFY(advised->advise(SlCapData::standardTimeout()));
    advised.reset();
    QCOMPARE(m_log->takeTexts(), QStringList());
}

// The waits need an event loop but no widgets, so a QCoreApplication is enough and no display is
// required.
QTEST_GUILESS_MAIN(TestSiemensHotlink)
#include "tst_siemenshotlink.moc"
