/*
 * Drives the alarm event sink against a virtual NC and checks which events come out, in which
 * batches and with which attributes. A test raises or clears alarms on the CVirtualNc singleton,
 * lets the event loop turn, and compares what a slot copied out of newEvent into m_batches. That
 * list is the state shared by the helpers and the tests, so it is emptied before each test,
 * together with a fresh installation and NC. A sink has to be initialised before its attributes
 * are set and before it is activated.
 */
#include "NcTestInstallation.h"

#include <SlAeQEventSink.h>

#include <VirtualNc.h>

#include <QtTest>

#include <memory>

namespace {

// What a receiver keeps of an event: the events themselves live only while
// newEvent is emitted.
struct SSeen {
    // 21 stands for an alarm that came and 22 for one that was cleared, as the expected batches
    // below spell out.
    long state = 0;
    unsigned int id = 0;
    unsigned int sourceId = 0;
    // Stays an invalid variant when the text was not asked for; the same goes for clearInfo.
    QVariant text;
    QVariant clearInfo;

    // QCOMPARE on a Batch ends up here for each element, so one comparison checks the number, the
    // order and every field of the events.
    bool operator==(const SSeen& other) const
    {
        return state == other.state && id == other.id && sourceId == other.sourceId && text == other.text
               && clearInfo == other.clearInfo;
    }
};

using Batch = QVector<SSeen>;

// Builds the expected value of attribute -9. The explicit ushort matters because a bare literal
// such as 2 would make an int variant.
QVariant attr9(ushort value)
{
    return QVariant::fromValue<ushort>(value);
}

// An invalid variant: what getAttribute is expected to give for an attribute that was not
// requested.
const QVariant None;

} // namespace

// The alarm service: the virtual NC's alarms reach a sink as events, in
// batches per event-loop turn, with the attributes asked for.
class TestSlAe final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reportsCategories();
    void deliversAlarmsInBatches();
    void deliversOnlyTheAttributesAskedFor();
    void reportsActiveAlarmsOnActivation();
    void startsTheNextBatchFromAReceiver();
    void deliversNothingWhenDeactivated();
    void refusesWrongUse_data();
    void refusesWrongUse();
    void failsWithoutNc();

private:
    // A sink set up as a client does it: -1 and -9 for every category.
    std::unique_ptr<SlAeQEventSink> activeSink();
    // Has to be called before activate(), or the first batch could go out unrecorded.
    void record(SlAeQEventSink& sink);

    std::unique_ptr<CNcTestInstallation> m_installation;
    // One entry per emission of newEvent, in the order of arrival.
    QVector<Batch> m_batches;
};

void TestSlAe::init()
{
    m_installation = std::make_unique<CNcTestInstallation>();
    QVERIFY(m_installation->isValid());
    QVERIFY(m_installation->startInstance());
    // Qt Test runs all test functions on the same object, so batches of the previous test would
    // still be here.
    m_batches.clear();
}

void TestSlAe::cleanup()
{
    // The NC goes first, while the installation it was started from still exists.
    CVirtualNc::resetInstance();
    // Needs the installation object, hence before the reset.
    m_installation->keepOnFailure();
    m_installation.reset();
}

void TestSlAe::record(SlAeQEventSink& sink)
{
    // With this as context object the connection ends with the sink or the test object, whichever
    // goes first. Sink and test object share a thread, so the slot runs inside the emission, while
    // the event pointers are still valid.
    connect(&sink, &SlAeQEventSink::newEvent, this, [this](const QList<SlAeEvent*>& events) {
        Batch batch;
        for (const SlAeEvent* event : events) {
            batch.append(SSeen{event->getAlarmState(), event->getAlarmId(), event->getSourceId(),
                               event->getAttribute(SlAeEvent::AttributeText),
                               event->getAttribute(SlAeEvent::AttributeClearInfo)});
        }
        // Appended even if the batch is empty, so that an empty emission would show up as a wrong
        // count.
        m_batches.append(batch);
    });
}

// Returns null as soon as one step gives a non-zero code, so callers check the pointer before use.
// The QtTest macros cannot be used here: on failure they return without a value.
std::unique_ptr<SlAeQEventSink> TestSlAe::activeSink()
{
    auto sink = std::make_unique<SlAeQEventSink>(this, nullptr);
    QVector<SlAeCategoryInfo> categories;
    if (sink->init(QStringLiteral("eng")) != 0 || sink->queryCategories(categories) != 0)
        return nullptr;
    for (const SlAeCategoryInfo& category : categories) {
        if (sink->setReturnAttributes(category.getCategoryId(), QList<long>{-1, -9}) != 0)
            return nullptr;
    }
    // Connected before activation because activating already triggers a batch when alarms are
    // active.
    record(*sink);
    // On failure the local pointer keeps the sink and destroys it on return, which also ends the
    // recording.
    return sink->activate() == 0 ? std::move(sink) : nullptr;
}

void TestSlAe::reportsCategories()
{
    SlAeQEventSink sink(nullptr, nullptr);
    QCOMPARE(sink.init(QStringLiteral("eng")), 0L);
    // Starts with a stale entry: a size of 2 afterwards shows that the query replaces the content
    // instead of appending to it.
    QVector<SlAeCategoryInfo> categories{SlAeCategoryInfo(99, QStringLiteral("stale"))};
    QCOMPARE(sink.queryCategories(categories), 0L);
    QCOMPARE(categories.size(), 2);
    QCOMPARE(categories.at(0).getCategoryId(), 1L);
    QCOMPARE(categories.at(0).getCategoryName(), QStringLiteral("NCK alarms"));
    QCOMPARE(categories.at(1).getCategoryId(), 2L);
    QCOMPARE(categories.at(1).getCategoryName(), QStringLiteral("Channel alarms"));
}

void TestSlAe::deliversAlarmsInBatches()
{
    auto sink = activeSink();
    QVERIFY(sink);
    CVirtualNc* nc = CVirtualNc::instance();
    // The fields are the alarm number, the text, the source id and the clear info; they come back
    // as id, text, sourceId and clearInfo of the event.
    nc->raiseAlarm(SNcAlarm{10208, QStringLiteral("Continue program with NC start"), 1, 2});
    nc->raiseAlarm(SNcAlarm{2000, QStringLiteral("PLC sign of life"), 0, 65535});
    // Clearing an alarm whose event is still waiting does not take that event back: the batch
    // holds came 10208, came 2000 and cleared 10208, in the order of the calls.
    QCOMPARE(nc->clearAlarm(10208), 0L);
    // Queued: nothing reaches the client while the NC is still acting.
    QVERIFY(m_batches.isEmpty());

    QTRY_COMPARE(m_batches.size(), 1);
    const Batch first{
        {21, 10208, 1, QStringLiteral("Continue program with NC start"), attr9(2)},
        {21, 2000, 0, QStringLiteral("PLC sign of life"), attr9(65535)},
        {22, 10208, 1, QStringLiteral("Continue program with NC start"), attr9(2)},
    };
    QCOMPARE(m_batches.first(), first);
    // 65535 is the largest ushort. Had it passed through a signed 16-bit type, it would come back
    // as -1 and turn into a different unsigned number.
    QCOMPARE(m_batches.first().at(1).clearInfo.toUInt(), 65535u);

    nc->clearAlarm(2000);
    QTRY_COMPARE(m_batches.size(), 2);
    QCOMPARE(m_batches.last(), (Batch{{22, 2000, 0, QStringLiteral("PLC sign of life"), attr9(65535)}}));
    // No empty batches in between or afterwards.
    QCoreApplication::processEvents();
    QCOMPARE(m_batches.size(), 2);
}

void TestSlAe::deliversOnlyTheAttributesAskedFor()
{
    // Set up by hand, since activeSink() would ask for both attributes in every category.
    SlAeQEventSink sink(nullptr, nullptr);
    QCOMPARE(sink.init(QStringLiteral("eng")), 0L);
    // Channel alarms with their text only; NCK alarms with nothing.
    QCOMPARE(sink.setReturnAttributes(2, QList<long>{-1}), 0L);
    record(sink);
    QCOMPARE(sink.activate(), 0L);
    CVirtualNc::instance()->raiseAlarm(SNcAlarm{700, QStringLiteral("Door open"), 1, 2});
    CVirtualNc::instance()->raiseAlarm(SNcAlarm{2000, QStringLiteral("PLC sign of life"), 0, 1});
    QTRY_COMPARE(m_batches.size(), 1);
    // Alarm 700 has source 1 and counts as a channel alarm, alarm 2000 has source 0 and counts as
    // an NCK alarm. The clear infos 2 and 1 given above must not show up in either event.
    QCOMPARE(m_batches.first(),
             (Batch{{21, 700, 1, QStringLiteral("Door open"), None}, {21, 2000, 0, None, None}}));
}

void TestSlAe::reportsActiveAlarmsOnActivation()
{
    CVirtualNc::instance()->raiseAlarm(SNcAlarm{700, QStringLiteral("Door open"), 1, 2});
    CVirtualNc::instance()->raiseAlarm(SNcAlarm{701, QStringLiteral("Coolant low"), 1, 0});
    CVirtualNc::instance()->clearAlarm(701);
    // The sink is created after the alarms. Alarm 701 came and went before that, so the first
    // batch reports 700 alone, with state 21 as if it had just come.
    auto sink = activeSink();
    QVERIFY(sink);
    QTRY_COMPARE(m_batches.size(), 1);
    QCOMPARE(m_batches.first(), (Batch{{21, 700, 1, QStringLiteral("Door open"), attr9(2)}}));
}

void TestSlAe::startsTheNextBatchFromAReceiver()
{
    auto sink = activeSink();
    QVERIFY(sink);
    // A receiver that acts on the NC in its slot: its alarm follows in a batch of its own.
    connect(sink.get(), &SlAeQEventSink::newEvent, this, [](const QList<SlAeEvent*>& events) {
        // Without this check the receiver would answer the cleared event it caused itself with
        // another clear. record() was connected earlier, so each batch is stored before this slot
        // acts on it.
        if (events.first()->getAlarmState() == SlAeEvent::AlarmCame)
            CVirtualNc::instance()->clearAlarm(events.first()->getAlarmId());
    });
    CVirtualNc::instance()->raiseAlarm(SNcAlarm{700, QStringLiteral("Door open"), 1, 2});
    QTRY_COMPARE(m_batches.size(), 2);
    QCOMPARE(m_batches.at(0).first().state, 21L);
    QCOMPARE(m_batches.at(1), (Batch{{22, 700, 1, QStringLiteral("Door open"), attr9(2)}}));
    // The clear issued from within the slot has really reached the NC.
    QCOMPARE(CVirtualNc::instance()->alarms().size(), 0);
}

void TestSlAe::deliversNothingWhenDeactivated()
{
    auto sink = activeSink();
    QVERIFY(sink);
    CVirtualNc::instance()->raiseAlarm(SNcAlarm{700, QStringLiteral("Door open"), 1, 2});
    // Deactivated before the batch went out: it is dropped.
    QCOMPARE(sink->deactivate(), 0L);
    CVirtualNc::instance()->raiseAlarm(SNcAlarm{701, QStringLiteral("Coolant low"), 1, 0});
    QCoreApplication::processEvents();
    QCOMPARE(m_batches.size(), 0);

    // Activated again it starts with what is active now.
    QCOMPARE(sink->activate(), 0L);
    QTRY_COMPARE(m_batches.size(), 1);
    // Both alarms count, although the event of 700 was dropped and 701 was raised while the sink
    // was inactive.
    QCOMPARE(m_batches.first().size(), 2);
    // fini() is accepted on a sink that is still active and ends delivery too: clearing 700
    // afterwards adds no batch.
    QCOMPARE(sink->fini(), 0L);
    CVirtualNc::instance()->clearAlarm(700);
    QCoreApplication::processEvents();
    QCOMPARE(m_batches.size(), 1);
}

void TestSlAe::refusesWrongUse_data()
{
    // A small script: steps separated by a comma and a space, run in turn on one sink. "init deu"
    // is therefore a single step.
    QTest::addColumn<QString>("step");
    // QtTest wants the streamed type to match the column exactly, so the error constants have to
    // be of type long.
    QTest::addColumn<long>("code");

    QTest::newRow("query before init") << "query" << SlAeQEventSink::ErrNotInitialised;
    QTest::newRow("attributes before init") << "attributes" << SlAeQEventSink::ErrNotInitialised;
    QTest::newRow("activate before init") << "activate" << SlAeQEventSink::ErrNotInitialised;
    QTest::newRow("deactivate before init") << "deactivate" << SlAeQEventSink::ErrNotInitialised;
    QTest::newRow("fini before init") << "fini" << SlAeQEventSink::ErrNotInitialised;
    QTest::newRow("other language") << "init deu" << SlAeQEventSink::ErrUnknownLanguage;
    QTest::newRow("init twice") << "init, init" << SlAeQEventSink::ErrAlreadyInitialised;
    QTest::newRow("unknown category") << "init, category 3" << SlAeQEventSink::ErrUnknownCategory;
    QTest::newRow("unknown attribute") << "init, attribute -2" << SlAeQEventSink::ErrUnknownAttribute;
    QTest::newRow("activate twice") << "init, activate, activate" << SlAeQEventSink::ErrWrongActivation;
    QTest::newRow("deactivate inactive") << "init, deactivate" << SlAeQEventSink::ErrWrongActivation;
    QTest::newRow("activate after fini") << "init, fini, activate" << SlAeQEventSink::ErrNotInitialised;
}

void TestSlAe::refusesWrongUse()
{
    QFETCH(QString, step);
    SlAeQEventSink sink(nullptr, nullptr);
    QVector<SlAeCategoryInfo> categories;
    // Holds the code of the latest step. For "init, activate, activate" the third result is the
    // one compared.
    long last = 0;
    for (const QString& part : step.split(QStringLiteral(", "))) {
        if (part == QLatin1String("init"))
            last = sink.init(QStringLiteral("eng"));
        else if (part == QLatin1String("init deu"))
            last = sink.init(QStringLiteral("deu"));
        else if (part == QLatin1String("query"))
            last = sink.queryCategories(categories);
        else if (part == QLatin1String("attributes"))
            last = sink.setReturnAttributes(1, {-1, -9});
        else if (part == QLatin1String("category 3"))
            last = sink.setReturnAttributes(3, {-1});
        else if (part == QLatin1String("attribute -2"))
            last = sink.setReturnAttributes(1, {-1, -2});
        else if (part == QLatin1String("activate"))
            last = sink.activate();
        else if (part == QLatin1String("deactivate"))
            last = sink.deactivate();
        else if (part == QLatin1String("fini"))
            last = sink.fini();
        else
            QFAIL(qPrintable(part));
    }
    QTEST(last, "code");
    // Holds every code in the table to being negative, apart from its exact value.
    QVERIFY(last < 0);
}

void TestSlAe::failsWithoutNc()
{
    SlAeQEventSink early(nullptr, nullptr);
    QCOMPARE(early.init(QStringLiteral("eng")), 0L);
    // cleanup() calls this once more after the test, so it has to cope with the NC already being
    // gone.
    CVirtualNc::resetInstance();
    // The NC went away between init and activate.
    QCOMPARE(early.activate(), SlAeQEventSink::ErrNoAlarmSource);
    SlAeQEventSink late(nullptr, nullptr);
    QCOMPARE(late.init(QStringLiteral("eng")), SlAeQEventSink::ErrNoAlarmSource);
    // The failed init left the sink uninitialised, so this code comes before the one for the
    // lacking NC.
    QCOMPARE(late.activate(), SlAeQEventSink::ErrNotInitialised);
}

QTEST_GUILESS_MAIN(TestSlAe)
#include "tst_slae.moc"
