// The callback bridge as the server library meets it: callbacks called on a
// library thread, answered by slots in the GUI thread, and the client registry.

#include "CallbackGate.h"
#include "ClientRegistry.h"
#include "MessagePanel.h"
#include "OrloNetServerCallback.h"
#include "OrloNetServer.h"
#include "../gleanix/LogCapture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The callback of a table position, typed as the server library's header gives it.
template<int Index>
typename OrloCallbackType<Index>::type callback()
{
    // The table starts zeroed, so a position that fillCallbackTable does not set comes back as a
    // null pointer. Going through the table rather than naming the functions means that a callback
    // stored at the wrong index shows up in the cases here.
    void *table[OrloCallbackCount] = {};
    COrloNetServerCallback::fillCallbackTable(table);
    return reinterpret_cast<typename OrloCallbackType<Index>::type>(table[Index]);
}

// Runs a callback on a thread of its own, as the library does, while the GUI
// thread keeps serving the calls the bridge hands to it.
template<typename F>
auto onLibraryThread(F f)
{
    // The call must not run in this thread: a callback that needs a slot waits until this thread
    // processes events, and here it would wait for itself.
    QFuture<decltype(f())> future = QtConcurrent::run(f);
    // Asking for the result straight away would block this thread and leave the callback's request
    // unserved. processEvents returns as soon as nothing is pending, so the loop polls, and 10 ms
    // limits one round when events keep coming.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

// Answers the bridge's signals the way the main component's slots would.
class CFakeSlots : public QObject
{
    Q_OBJECT
public:
    // Handed back by slotReadRVar whatever count was asked for, so a case can answer with too few
    // values.
    QList<double> readValues;
    QString selectedProgram;
    // Stays null until slotReadRVar runs, which also lets a case prove that the slot was never
    // reached.
    QThread *slotThread = nullptr;

public slots:
    // The answer goes through references into the caller's variables, so the slot has to run
    // before the emit returns. The text is set although isOK is true, to show that it reaches the
    // library on success too.
    void slotReadRVar(const QString &, int, int, QList<double> &values, bool &isOK, QString &errInfo)
    {
        slotThread = QThread::currentThread();
        values = readValues;
        isOK = true;
        errInfo = QStringLiteral("note");
    }
    // Answers with the index that was asked for, so that a caller can tell its own answer from one
    // meant for another thread.
    void slotCountRead(const QString &, int index, int, QList<double> &values, bool &isOK, QString &)
    {
        // The counter is a plain int, so it is touched only in the thread this object lives in. A
        // slot run in another thread leaves the count short and fails the case that compares it.
        if (QThread::currentThread() == thread())
            ++readsServed;
        values = {double(index)};
        isOK = true;
    }
    // Refuses with a text longer than the 8 byte buffer its caller offers, which is how the cut is
    // tested.
    void slotSelectProgram(const QString &, const QString &prgFileName, bool &isOK, QString &errInfo)
    {
        selectedProgram = prgFileName;
        isOK = false;
        errInfo = QStringLiteral("Program does not exist");
    }
    void slotSendMsg(const QString &, unsigned long long, int, int, const QString &, const QString &,
                     int &clickedButton, QString &inputValue, bool &isOK, QString &)
    {
        // The button number and the umlauts in the text are what the caller looks for in its own
        // variables, the latter after a conversion to UTF-8.
        clickedButton = 6;
        inputValue = QStringLiteral("12.5 mm äö");
        isOK = true;
    }
    void slotGetMachineConfiguration(const QString &, QString &fileContent, bool &isOK, QString &)
    {
        fileContent = document;
        isOK = true;
    }

public:
    QString document;
    int readsServed = 0;
};

// Library threads that read R parameters back to back until told to stop or until a read
// fails; each counts the reads answered with its own index.
class CReaders final
{
public:
    // With the default of -1 the readers run until stopped, since the loop counter starts at 0 and
    // counts up. The threads start here and hold a pointer to this object, so it must stay in
    // place until they are joined. They touch only the atomics, not the vector that is still
    // growing.
    explicit CReaders(int threads, int readsEach = -1)
    {
        auto onReadRVar = callback<ORLO_CB_READ_R_VAR>();
        // Each reader gets a std::thread, so they all run side by side whatever the size of Qt's
        // thread pool.
        for (int t = 0; t < threads; ++t)
            m_threads.emplace_back([this, t, readsEach, onReadRVar] {
                for (int i = 0; i != readsEach && !m_stop; ++i) {
                    // No reader has the index -1, so a call that reports success without writing a
                    // value is not counted as answered.
                    double value = -1;
                    char errInfo[16];
                    // The callback returns false once the gate is closed. Leaving the loop here
                    // lets readers without a fixed number of reads end without m_stop.
                    if (!onReadRVar("p", t, 1, &value, errInfo, sizeof errInfo))
                        break;
                    // The thread number is both the index asked for and the value expected: reader
                    // 3 counts only answers of 3.0, and an answer delivered to the wrong caller is
                    // missed in the sum.
                    if (value == t)
                        ++m_answered;
                }
                // Counted after a failed read as well, so a loop that waits for all readers to
                // finish ends even when reads went wrong.
                ++m_finished;
            });
    }
    // The threads must be joined before the vector goes, because destroying a joinable std::thread
    // terminates the program. A reader inside a callback sees m_stop only when that call returns,
    // so by then its call must have been served or the gate closed.
    ~CReaders()
    {
        m_stop = true;
        join();
    }
    // The joinable check allows a second call, as when a case joins and the destructor follows.
    void join()
    {
        for (std::thread &thread : m_threads)
            if (thread.joinable())
                thread.join();
    }
    int answered() const { return m_answered; }
    int finished() const { return m_finished; }

private:
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_answered {0};
    std::atomic<int> m_finished {0};
    std::vector<std::thread> m_threads;
};

} // namespace

// The cases run in the order they are declared and share the callback instance, the gate, the
// client registry and the panel of the process. Each case that changes one of these has to put it
// back: disconnect its slots, open the gate, remove its clients, release the panel.
class TestBridge : public QObject
{
    Q_OBJECT

private slots:
    void parsePeer_data();
    void parsePeer();
    // Has to come before any case that registers a client, because it expects the first id to be
    // 1.
    void registryKeepsIdOnReconnect();
    void registryRejectsPeerWithoutColon();
    void clientActionLogsAndSignals();
    void requestBeforeSlotsAreConnected();
    void readRVarCopiesOnlyACompleteList();
    void answersTravelBackIntoTheBuffers();
    void documentThatDoesNotFitIsRefused_data();
    void documentThatDoesNotFitIsRefused();
    void releaseFileKeepsOrDeletes();
    void closedGateLetsCallbacksGoThatWaitForTheGuiThread();
    void closedGateWaitsForAStuckCallbackWithABound();
    void concurrentCallersAreEachAnsweredOnce();
    void closingUnderLoadLetsEveryCallerGo();
    void panelServesMessagesInTurnUntilTheirCallsEnd();
    void receivedReqFileIsRenamed();
};

void TestBridge::parsePeer_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    QTest::newRow("ipv4") << "ipv4:192.168.0.20:512" << true << "ipv4" << "192.168.0.20" << 512;
    // The first colon ends the family and the last one starts the port, so "ipv6:::1:50512" leaves
    // "::1" between them.
    QTest::newRow("ipv6 keeps inner colons") << "ipv6:::1:50512" << true << "ipv6" << "::1" << 50512;
    QTest::newRow("blanks trimmed") << " ipv4 : 10.0.0.1 : 80" << true << "ipv4" << "10.0.0.1" << 80;
    QTest::newRow("empty") << "" << false << "" << "" << 0;
    QTest::newRow("no colon") << "localhost" << false << "" << "" << 0;
    QTest::newRow("one colon") << "ipv4:80" << false << "" << "" << 0;
    QTest::newRow("empty family") << ":1.2.3.4:80" << false << "" << "" << 0;
    QTest::newRow("empty port") << "ipv4:1.2.3.4:" << false << "" << "" << 0;
    // One more than 65535, the largest value a 16 bit port can hold.
    QTest::newRow("port too large") << "ipv4:1.2.3.4:65536" << false << "" << "" << 0;
    QTest::newRow("port not a number") << "ipv4:1.2.3.4:http" << false << "" << "" << 0;
}

// Runs once for each row. For a refused peer only the return value is checked, so nothing is
// promised about what info holds then.
void TestBridge::parsePeer()
{
    QFETCH(QString, peer);
    QFETCH(bool, ok);
    ClientInfo info;
    QCOMPARE(ParsePeer(peer, info), ok);
    if (!ok)
        return;
    // The peer is kept as it came, blanks included, even where the parts taken from it are
    // trimmed.
    QCOMPARE(info.peer, peer);
    QTEST(info.family, "family");
    QTEST(info.address, "address");
    // The cast gives the type of the "port" column, which QTEST needs to compare the two.
    QTEST(int(info.port), "port");
}

void TestBridge::registryKeepsIdOnReconnect()
{
    const QString peer = QStringLiteral("ipv4:192.168.0.20:512");
    QVERIFY(UpdateClientList(peer, QStringLiteral("Subscribe"), false));
    const ClientInfo first = GetClientList().constFirst();
    QCOMPARE(first.id, qint64(1)); // the first client since load
    // Lets the clock move on. Without the pause both calls could fall into the same millisecond
    // and the strict comparison of lastTime below would fail.
    QTest::qWait(5);
    QVERIFY(UpdateClientList(peer, QStringLiteral("ReadRVar"), false));
    const ClientInfo again = GetClientList().constFirst();
    QCOMPARE(again.id, first.id);
    QCOMPARE(again.connectTime, first.connectTime);
    QCOMPARE(again.method, QStringLiteral("ReadRVar"));
    QVERIFY(again.lastTime > first.lastTime);

    QVERIFY(UpdateClientList(QStringLiteral("ipv4:10.0.0.9:1"), QString(), true)); // unknown: no change
    QCOMPARE(GetClientList().size(), 1);
    // The flag true takes the client out. This also leaves the registry empty, which the next case
    // relies on.
    QVERIFY(UpdateClientList(peer, QString(), true));
    QVERIFY(GetClientList().isEmpty());
}

void TestBridge::registryRejectsPeerWithoutColon()
{
    QVERIFY(!UpdateClientList(QStringLiteral("localhost"), QStringLiteral("Subscribe"), false));
    QVERIFY(!UpdateClientList(QString(), QStringLiteral("Subscribe"), false));
    QVERIFY(GetClientList().isEmpty());
}

void TestBridge::clientActionLogsAndSignals()
{
    CLogCapture log;
    QSignalSpy spy(COrloNetServerCallback::instance(), &COrloNetServerCallback::signalClientAction);
    auto onClientAction = callback<ORLO_CB_CLIENT_ACTION>();
    // Called straight from this thread, without the helper: the signals are counted right after
    // the calls, with no event processed in between.
    QVERIFY(onClientAction("ipv4:127.0.0.1:4000", "Subscribe", 2));
    QVERIFY(onClientAction("nocolon", "Subscribe", 2));
    QVERIFY(onClientAction("ipv4:127.0.0.1:4000", "Subscribe", 1));
    // Neither 1 nor 2, to pin down what an action outside the two usual ones does.
    QVERIFY(onClientAction("ipv4:127.0.0.1:4000", "Subscribe", 7));
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy.at(0).at(2).toInt(), 2);
    // Four calls give three lines: the call with action 7 is signalled and registers the client
    // again, but is not logged.
    QCOMPARE(log.takeTexts(), QStringList({
        "INF ORLO Net client connected. Peer=ipv4:127.0.0.1:4000, Method=Subscribe",
        "INF ORLO Net client connected. Peer=nocolon, Method=Subscribe",
        "INF ORLO Net client disconnected. Peer=ipv4:127.0.0.1:4000",
    }));
    // An action other than 1 counts as a connection report; the peer without ":"
    // was never registered.
    QCOMPARE(GetClientList().size(), 1);
    QVERIFY(UpdateClientList(QStringLiteral("ipv4:127.0.0.1:4000"), QString(), true));
}

void TestBridge::requestBeforeSlotsAreConnected()
{
    char errInfo[64];
    // Filled with a visible character, so that the NUL checked below must have been written by the
    // callback.
    std::fill(std::begin(errInfo), std::end(errInfo), 'x');
    auto onSelectProgram = callback<ORLO_CB_SELECT_PROGRAM>();
    // No slot is connected, so nothing sets the answer to true. The call must still return, with a
    // refusal and an empty text, instead of waiting for a reply.
    const bool ok = onLibraryThread([&] { return onSelectProgram("ipv4:1.2.3.4:5", "P.MPF", errInfo, sizeof errInfo); });
    QVERIFY(!ok);
    QCOMPARE(errInfo[0], '\0');
}

void TestBridge::readRVarCopiesOnlyACompleteList()
{
    CFakeSlots fake;
    // A direct connection runs the slot in the thread that emits. The comparison of slotThread
    // below therefore shows that the bridge itself moves the call to the GUI thread, not Qt's
    // connection.
    connect(COrloNetServerCallback::instance(), &COrloNetServerCallback::signalReadRVar, &fake,
            &CFakeSlots::slotReadRVar, Qt::DirectConnection);
    auto onReadRVar = callback<ORLO_CB_READ_R_VAR>();
    double values[3] = {-1, -1, -1};
    char errInfo[16];

    // Two values for a request of three.
    fake.readValues = {1.5, 2.5};
    bool ok = onLibraryThread([&] { return onReadRVar("p", 0, 3, values, errInfo, sizeof errInfo); });
    QVERIFY(ok); // the slot's answer stands ...
    QCOMPARE(values[0], -1.0); // ... but a short list leaves the library's array alone
    QCOMPARE(QString::fromUtf8(errInfo), QStringLiteral("note"));
    QCOMPARE(fake.slotThread, QThread::currentThread());

    fake.readValues = {1.5, 2.5, 3.5};
    ok = onLibraryThread([&] { return onReadRVar("p", 0, 3, values, errInfo, sizeof errInfo); });
    QVERIFY(ok);
    QCOMPARE(values[2], 3.5);
    disconnect(COrloNetServerCallback::instance(), nullptr, &fake, nullptr);
}

void TestBridge::answersTravelBackIntoTheBuffers()
{
    CFakeSlots fake;
    connect(COrloNetServerCallback::instance(), &COrloNetServerCallback::signalSelectProgram, &fake,
            &CFakeSlots::slotSelectProgram, Qt::DirectConnection);
    connect(COrloNetServerCallback::instance(), &COrloNetServerCallback::signalSendMsg, &fake,
            &CFakeSlots::slotSendMsg, Qt::DirectConnection);

    // Room for seven characters and the NUL: "Program does not exist" arrives as "Program".
    char errInfo[8];
    auto onSelectProgram = callback<ORLO_CB_SELECT_PROGRAM>();
    bool ok = onLibraryThread([&] { return onSelectProgram("p", "TEIL\xc3\x9c.MPF", errInfo, sizeof errInfo); });
    QVERIFY(!ok);
    QCOMPARE(fake.selectedProgram, QStringLiteral("TEILÜ.MPF")); // decoded from UTF-8
    QCOMPARE(QByteArray(errInfo), QByteArray("Program")); // cut to the buffer, NUL-terminated

    int clicked = 0;
    char input[64];
    auto onSendMsg = callback<ORLO_CB_SEND_MSG>();
    // The second argument is 2 to the power of 64 minus 1, the largest unsigned 64 bit value. The
    // fake slot ignores it, so the case shows only that the call goes through with it.
    ok = onLibraryThread([&] {
        return onSendMsg("p", 18446744073709551615ull, 0, 4, "Go?", "", &clicked, input, sizeof input,
                         errInfo, sizeof errInfo);
    });
    QVERIFY(ok);
    QCOMPARE(clicked, 6);
    QCOMPARE(QString::fromUtf8(input), QStringLiteral("12.5 mm äö"));

    // Null out-pointers are skipped rather than written through.
    ok = onLibraryThread([&] {
        return onSendMsg("p", 1, 0, 0, "Go?", "", nullptr, nullptr, 0, nullptr, 0);
    });
    QVERIFY(ok);
    disconnect(COrloNetServerCallback::instance(), nullptr, &fake, nullptr);
}

void TestBridge::documentThatDoesNotFitIsRefused_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("errInfo");

    // The buffer has 11 bytes. "<a>123</a>" takes 10, and the NUL fills the last one.
    QTest::newRow("fits with its NUL") << "<a>123</a>" << true << "";
    QTest::newRow("one byte too long") << "<a>1234</a>" << false
                                       << "Document of 11 bytes does not fit the buffer of 11 bytes";
    // Ten characters, which would fit if characters were counted, but each of the three umlauts
    // takes two bytes in UTF-8: 3 + 6 + 4 = 13.
    QTest::newRow("two-byte characters counted as bytes") << QStringLiteral("<a>\u00e4\u00e4\u00e4</a>") << false
                                                          << "Document of 13 bytes does not fit the buffer of 11 bytes";
    // At 8 bytes the size is no obstacle. A reader of the buffer would take the NUL for the end
    // and see only "<a>", so the document is refused rather than cut short.
    QTest::newRow("NUL inside") << QStringLiteral("<a>") + QChar(0) + QStringLiteral("</a>") << false
                                << "Document holds a NUL character";
}

void TestBridge::documentThatDoesNotFitIsRefused()
{
    QFETCH(QString, document);
    QFETCH(bool, sent);
    QFETCH(QString, errInfo);

    CFakeSlots fake;
    fake.document = document;
    connect(COrloNetServerCallback::instance(), &COrloNetServerCallback::signalGetMachineConfiguration, &fake,
            &CFakeSlots::slotGetMachineConfiguration, Qt::DirectConnection);
    // The rows and the sizes in their error texts depend on these 11 bytes, so change them
    // together.
    char content[11];
    char err[128];
    auto onGetMachineConfiguration = callback<ORLO_CB_GET_MACHINE_CONFIGURATION>();
    const bool ok = onLibraryThread(
        [&] { return onGetMachineConfiguration("p", content, sizeof content, err, sizeof err); });
    disconnect(COrloNetServerCallback::instance(), nullptr, &fake, nullptr);
    QCOMPARE(ok, sent);
    QCOMPARE(QString::fromUtf8(err), errInfo);
    // A refused document leaves an empty, terminated string, not the first part of the text.
    QCOMPARE(QString::fromUtf8(content), sent ? document : QString());
}

void TestBridge::closedGateLetsCallbacksGoThatWaitForTheGuiThread()
{
    CFakeSlots fake;
    fake.readValues = {1.5};
    connect(COrloNetServerCallback::instance(), &COrloNetServerCallback::signalReadRVar, &fake,
            &CFakeSlots::slotReadRVar, Qt::DirectConnection);
    auto onReadRVar = callback<ORLO_CB_READ_R_VAR>();
    double value = -1;
    char errInfo[16];
    // This thread serves no events now, as when it has left its event loop to shut down.
    QFuture<bool> waiting = QtConcurrent::run([&] { return onReadRVar("p", 0, 1, &value, errInfo, sizeof errInfo); });
    // Time for the other thread to enter the callback and begin to wait; the check that follows
    // shows that it has not returned.
    QTest::qSleep(100);
    QVERIFY(!waiting.isFinished());
    // Called from the thread the callback is waiting for. Closing has to release the waiting call
    // itself, as nobody will serve its request.
    CCallbackGate::instance().close(COrloNetServerCallback::instance());
    QVERIFY(waiting.isFinished()); // close returns only when no callback is inside
    QVERIFY(!waiting.result());
    QCOMPARE(value, -1.0);
    // The slot was not run on the way out either: the request was dropped, not answered late.
    QVERIFY(fake.slotThread == nullptr);
    // A callback that comes later returns at once, without its signal.
    QVERIFY(!onReadRVar("p", 0, 1, &value, errInfo, sizeof errInfo));
    // The gate is shared by the whole process. The read after this shows that it works again once
    // opened and that the dropped request does not get in the way.
    CCallbackGate::instance().open();
    QVERIFY(onLibraryThread([&] { return onReadRVar("p", 0, 1, &value, errInfo, sizeof errInfo); }));
    QCOMPARE(value, 1.5);
    disconnect(COrloNetServerCallback::instance(), nullptr, &fake, nullptr);
}

// A callback that does not leave (stuck outside the GUI thread and the panel) holds the
// shut-down no longer than the bound, and the log says what it waited for.
void TestBridge::closedGateWaitsForAStuckCallbackWithABound()
{
    CLogCapture log;
    QSemaphore entered;
    QSemaphore leave;
    QFuture<void> stuck = QtConcurrent::run([&] {
        // Counts as one callback inside the gate for as long as the object lives, that is until
        // the semaphore lets the lambda end.
        CCallbackGate::CPass pass(CCallbackGate::instance());
        entered.release();
        leave.acquire();
    });
    // Without this wait the gate could be closed before the pass is taken, and close would find
    // nobody inside.
    entered.acquire();
    // Whatever fails below, the stuck callback leaves and the gate opens for the cases after it.
    const auto reopen = qScopeGuard([&] {
        // On the good path this is a second release, which only raises the semaphore's count. The
        // guard is declared after the semaphores and the future, so it runs before they are
        // destroyed.
        leave.release();
        stuck.waitForFinished();
        CCallbackGate::instance().open();
    });
    QObject receiver;
    // With one callback still inside, close gives up after 50 ms and returns false.
    QVERIFY(!CCallbackGate::instance().close(&receiver, 50));
    const QStringList texts = log.takeTexts().filter(QStringLiteral("Close callback gate failed"));
    QCOMPARE(texts.size(), 1);
    // The time waited varies from run to run, so only its digits are matched.
    QVERIFY2(QRegularExpression(QStringLiteral("^ERR Close callback gate failed\\. Callbacks=1, WaitedMs=\\d+, "
                                               "ErrInfo=1 callbacks still inside$"))
                 .match(texts.first())
                 .hasMatch(),
             qPrintable(texts.first()));
    leave.release();
    stuck.waitForFinished();
    // Closing a gate that is already closed is allowed, and it reports success now that the
    // callback has left.
    QVERIFY(CCallbackGate::instance().close(&receiver, 50));
}

// Many library threads at once keep calls queued behind each other, so that the relay wakes
// most callers: none may be left waiting, and every slot runs once, in the GUI thread.
void TestBridge::concurrentCallersAreEachAnsweredOnce()
{
    constexpr int Threads = 16;
    constexpr int ReadsEach = 300;
    CFakeSlots fake;
    connect(COrloNetServerCallback::instance(), &COrloNetServerCallback::signalReadRVar, &fake,
            &CFakeSlots::slotCountRead, Qt::DirectConnection);
    CCallbackGate::instance().open();
    CReaders readers(Threads, ReadsEach);
    // Waits for finished readers rather than for the number of answers, so a lost read makes the
    // comparisons below fail instead of keeping the loop going.
    while (readers.finished() < Threads)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    readers.join();
    disconnect(COrloNetServerCallback::instance(), nullptr, &fake, nullptr);
    QCOMPARE(readers.answered(), Threads * ReadsEach);
    // 16 threads with 300 reads each make 4800. A slot run twice for one call would push this
    // count above the answers, and one run outside the GUI thread would leave it below.
    QCOMPARE(fake.readsServed, Threads * ReadsEach);
}

// Shut-down under load: the GUI thread stops serving while callers wait and more arrive, some
// of them to be woken by the relay; closing lets every one of them go and stops the relay.
void TestBridge::closingUnderLoadLetsEveryCallerGo()
{
    constexpr int Threads = 16;
    CFakeSlots fake;
    connect(COrloNetServerCallback::instance(), &COrloNetServerCallback::signalReadRVar, &fake,
            &CFakeSlots::slotCountRead, Qt::DirectConnection);
    CCallbackGate::instance().open();
    CReaders readers(Threads);
    // 20 * 16 = 320 served reads, so that the readers are well into their loops when the gate
    // closes.
    while (fake.readsServed < 20 * Threads)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    CCallbackGate::instance().close(COrloNetServerCallback::instance());
    readers.join(); // each reader's next call is refused by the closed gate
    QCOMPARE(readers.finished(), Threads);
    // Only after the join. A reader that found the gate open again would go on reading and wait
    // for this thread, while this thread waited in join for the reader.
    CCallbackGate::instance().open();
    disconnect(COrloNetServerCallback::instance(), nullptr, &fake, nullptr);
}

void TestBridge::panelServesMessagesInTurnUntilTheirCallsEnd()
{
    CMessagePanel &panel = CMessagePanel::instance();
    QString reason;
    // The panel is free, so this returns at once and message 1 of "a" holds it from here on.
    QVERIFY(panel.acquire(QStringLiteral("a"), 1, reason));
    // acquire blocks until the message's turn comes or its call ends, hence a thread for each
    // waiting message. The future gives "shown" or the reason for giving up.
    const auto wait = [&panel](const char *peer, unsigned long long id) {
        return QtConcurrent::run([&panel, peer, id] {
            QString why;
            return panel.acquire(QString::fromLatin1(peer), id, why) ? QStringLiteral("shown") : why;
        });
    };
    QFuture<QString> second = wait("b", 2);
    // Lets "b" begin to wait before "c", so that the order of the two is known.
    QTest::qSleep(20);
    QFuture<QString> third = wait("c", 3);
    QTest::qSleep(50);
    QVERIFY(!second.isFinished() && !third.isFinished());

    // The waiting one whose call ends gives up; the one shown is to be closed.
    QVERIFY(!panel.cancel(QStringLiteral("b"), 2, QStringLiteral("the call's deadline passed")));
    QCOMPARE(second.result(), QStringLiteral("the call's deadline passed"));
    // True tells the caller that this message is the one on show. Cancelling does not free the
    // panel: "c" still waits until release is called.
    QVERIFY(panel.cancel(QStringLiteral("a"), 1, QStringLiteral("the client cancelled the call")));
    QVERIFY(!third.isFinished());
    panel.release();
    QCOMPARE(third.result(), QStringLiteral("shown"));

    // A call that ended before its message began to wait does not wait at all.
    QVERIFY(!panel.cancel(QStringLiteral("d"), 4, QStringLiteral("the client cancelled the call")));
    // "c" holds the panel at this point, so an acquire that did wait would block this thread, the
    // only one that calls release.
    QVERIFY(!panel.acquire(QStringLiteral("d"), 4, reason));
    QCOMPARE(reason, QStringLiteral("the client cancelled the call"));
    // Gives back the turn that "c" was granted, so the shared panel is free again.
    panel.release();
}

void TestBridge::releaseFileKeepsOrDeletes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("download.tmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    char errInfo[8] = "x";
    auto onReleaseFile = callback<ORLO_CB_RELEASE_FILE>();
    // The third argument decides: true keeps the file, false deletes it.
    QVERIFY(onReleaseFile("p", "src", true, path.toUtf8().constData(), errInfo, sizeof errInfo));
    QVERIFY(QFile::exists(path));
    QCOMPARE(errInfo[0], '\0');
    QVERIFY(onReleaseFile("p", "src", false, path.toUtf8().constData(), errInfo, sizeof errInfo));
    QVERIFY(!QFile::exists(path));
    // The file is already gone, so deleting it again is reported as a failure.
    QVERIFY(!onReleaseFile("p", "src", false, path.toUtf8().constData(), errInfo, sizeof errInfo));
}

void TestBridge::receivedReqFileIsRenamed()
{
    CLogCapture log;
    QTemporaryDir dir;
    const QString received = dir.filePath(QStringLiteral("x.tmp"));
    QFile file(received);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QSignalSpy spy(COrloNetServerCallback::instance(), &COrloNetServerCallback::signalReceivedReqFile);
    char errInfo[32] = "x";
    auto onReceivedReqFile = callback<ORLO_CB_RECEIVED_REQ_FILE>();
    QVERIFY(onReceivedReqFile("ipv4:1.2.3.4:5", "TOOL.req", received.toUtf8().constData(), errInfo,
                              sizeof errInfo));
    QCOMPARE(spy.count(), 1);
    // The new name comes from the path of the received file, not from the name the client gave:
    // x.tmp becomes x.req in the same directory, and TOOL.req appears only in the log.
    QCOMPARE(spy.at(0).at(0).toString(), dir.filePath(QStringLiteral("x.req")));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("x.req"))));
    QCOMPARE(errInfo[0], '\0');

    // The same call again: x.tmp was renamed by the first one, so there is nothing left to rename.
    QVERIFY(!onReceivedReqFile("ipv4:1.2.3.4:5", "TOOL.req", received.toUtf8().constData(), errInfo,
                               sizeof errInfo));
    QCOMPARE(QByteArray(errInfo), QByteArray("Cannot rename file"));
    // Lines that earlier cases left in the writer's queue are not this case's.
    QCOMPARE(log.takeTexts().filter(QStringLiteral(" req file ")), QStringList({
        "INF Receive req file succeeded. Peer=ipv4:1.2.3.4:5, ReqFile=TOOL.req",
        "ERR Receive req file failed. Peer=ipv4:1.2.3.4:5, ReqFile=TOOL.req, ErrInfo=Cannot rename file",
    }));
}

// Creates a QCoreApplication, so no display is needed. The GUI thread that the cases speak of is
// the main thread here.
QTEST_GUILESS_MAIN(TestBridge)
#include "tst_bridge.moc"
