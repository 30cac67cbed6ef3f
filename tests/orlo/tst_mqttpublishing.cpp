// The broker publishing's own rules, without a broker: the bounded queue and
// its gaps, the settings that are refused, the password file's permissions.
#include "MqttQueue.h"
#include "MqttSettings.h"
#include "ServerLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using orlo::CMqttMessage;
using orlo::CMqttQueue;
using orlo::CMqttSettings;

namespace {

// The subtopic is 14 bytes long, so with the default payload a message takes 24 bytes. The
// byte-bound row computes its limit from that sum, so changing the subtopic here shifts which
// events that row keeps.
CMqttMessage Message(std::uint64_t seq, std::size_t payloadBytes = 10)
{
    CMqttMessage message;
    message.subtopic = "axis_positions";
    message.payload = std::string(payloadBytes, 'x');
    message.seq = seq;
    return message;
}

} // namespace

class TestMqttPublishing : public QObject
{
    Q_OBJECT

private slots:
    void queueDropsTheOldestAsOneGap_data();
    void queueDropsTheOldestAsOneGap();
    void queueKeepsOrderAcrossPushFront();
    void sanitisedMachineId_data();
    void sanitisedMachineId();
    void topicPrefix_data();
    void topicPrefix();
    void passwordFilePermissions_data();
    void passwordFilePermissions();

private:
    // Serves as the settings folder handed to apply(), against which a relative password file name
    // is resolved.
    QTemporaryDir m_dir;
};

void TestMqttPublishing::queueDropsTheOldestAsOneGap_data()
{
    QTest::addColumn<int>("maxEvents");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("payloadBytes");
    QTest::addColumn<int>("firstKept");
    // Ten events numbered 1..10, each "axis_positions" (14 bytes) plus its payload.
    QTest::newRow("count bound") << 4 << 100000 << 10 << 7;
    // A bound of 72 bytes holds exactly three messages of 14 + 10 bytes, so events 8, 9 and 10
    // stay and the gap covers 1 to 7.
    QTest::newRow("byte bound") << 100 << 3 * 24 << 10 << 8;
    // One message of 14 + 2000 bytes already exceeds the bound of 1024. Each push displaces the
    // message before it but keeps the new one, so only event 10 is left and the gap covers 1 to 9.
    QTest::newRow("newest kept though larger than the byte bound") << 100 << 1024 << 2000 << 10;
    // A firstKept of 1 means that nothing was dropped: the test then expects no gap and a dropped
    // total of 0.
    QTest::newRow("nothing dropped") << 10 << 100000 << 10 << 1;
}

void TestMqttPublishing::queueDropsTheOldestAsOneGap()
{
    QFETCH(int, maxEvents);
    QFETCH(int, maxBytes);
    QFETCH(int, payloadBytes);
    QFETCH(int, firstKept);
    CMqttQueue queue(static_cast<std::size_t>(maxEvents), static_cast<std::size_t>(maxBytes));
    // The first push goes into an empty queue and must return true. queueKeepsOrderAcrossPushFront
    // holds the counterpart, false when messages are already waiting.
    QVERIFY(queue.push(Message(1, static_cast<std::size_t>(payloadBytes))));
    for (std::uint64_t seq = 2; seq <= 10; ++seq)
        queue.push(Message(seq, static_cast<std::size_t>(payloadBytes)));
    CMqttQueue::Gap gap;
    QCOMPARE(queue.takeGap(gap), firstKept > 1);
    // The drops are consecutive and merge into one range. With firstKept 7 the gap runs from 1 to
    // 6 and counts 6 dropped events.
    if (firstKept > 1) {
        QCOMPARE(gap.firstSeq, std::uint64_t(1));
        QCOMPARE(gap.lastSeq, std::uint64_t(firstKept - 1));
        QCOMPARE(gap.dropped, std::uint64_t(firstKept - 1));
        // Taking the gap clears it, so a second call finds none. The dropped total checked below
        // is not reset by it.
        QVERIFY(!queue.takeGap(gap));
    }
    QCOMPARE(queue.droppedTotal(), std::uint64_t(firstKept - 1));
    CMqttMessage message;
    for (int seq = firstKept; seq <= 10; ++seq) {
        QVERIFY(queue.pop(message));
        QCOMPARE(message.seq, std::uint64_t(seq));
    }
    QVERIFY(!queue.pop(message));
}

// A message that was popped and then put back has to come out ahead of those that were queued
// behind it.
void TestMqttPublishing::queueKeepsOrderAcrossPushFront()
{
    CMqttQueue queue(10, 100000);
    queue.push(Message(1));
    queue.push(Message(2));
    CMqttMessage message;
    QVERIFY(queue.pop(message));
    queue.pushFront(message);
    // Events 1 and 2 are waiting again at this point, so push must return false.
    QVERIFY(!queue.push(Message(3)));
    for (std::uint64_t seq = 1; seq <= 3; ++seq) {
        QVERIFY(queue.pop(message));
        QCOMPARE(message.seq, seq);
    }
}

void TestMqttPublishing::sanitisedMachineId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("id");
    QTest::newRow("plain") << "lathe-1.hall_2" << "lathe-1.hall_2";
    // Each refused character becomes its own underscore: the blank gives one, and the slash, plus
    // and hash give three in a row.
    QTest::newRow("topic characters") << "cell 7/+#x" << "cell_7___x";
    // The replacement works on bytes, and the umlaut takes two bytes in UTF-8, hence two
    // underscores.
    QTest::newRow("non-ASCII bytes") << QString::fromUtf8("Fräse") << "Fr__se";
}

void TestMqttPublishing::sanitisedMachineId()
{
    QFETCH(QString, text);
    QFETCH(QString, id);
    QCOMPARE(QString::fromStdString(CMqttSettings::SanitisedId(text.toStdString())), id);
}

void TestMqttPublishing::topicPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("valid");
    QTest::newRow("default form") << "gleanix/lathe1" << true;
    QTest::newRow("deeper") << "plant/hall2/lathe1" << true;
    QTest::newRow("single-level wildcard") << "plant/+/x" << false;
    QTest::newRow("multi-level wildcard") << "plant/#" << false;
    QTest::newRow("system topic") << "$SYS/x" << false;
    QTest::newRow("leading slash") << "/plant" << false;
    QTest::newRow("trailing slash") << "plant/" << false;
    QTest::newRow("empty level") << "plant//x" << false;
    QTest::newRow("control character") << "plant\nx" << false;
}

// Checks the rule twice: directly through IsValidPrefix, then through apply() and finish(), where
// a refused prefix must not end up in the settings.
void TestMqttPublishing::topicPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(bool, valid);
    QCOMPARE(CMqttSettings::IsValidPrefix(prefix.toStdString()), valid);
    // A refused prefix keeps the default.
    orlo::CServerLog log;
    CMqttSettings settings;
    // The machine id is set because the default prefix is built from it, which makes the expected
    // fallback gleanix/m1.
    settings.apply("mqtt_machine_id", "m1", m_dir.path().toStdString(), log);
    settings.apply("mqtt_topic_prefix", prefix.toStdString(), m_dir.path().toStdString(), log);
    settings.finish(log);
    QCOMPARE(QString::fromStdString(settings.topicPrefix()), valid ? prefix : QStringLiteral("gleanix/m1"));
}

void TestMqttPublishing::passwordFilePermissions_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("owner only") << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner) << true;
    QTest::newRow("group-readable") << int(QFileDevice::ReadOwner | QFileDevice::ReadGroup) << false;
    QTest::newRow("world-readable") << int(QFileDevice::ReadOwner | QFileDevice::ReadOther) << false;
}

void TestMqttPublishing::passwordFilePermissions()
{
    QFETCH(int, permissions);
    QFETCH(bool, enabled);
    QFile file(m_dir.filePath(QStringLiteral("password")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The line end must not become part of the password, while the blank inside it has to survive.
    file.write("pa ss\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::Permissions(permissions)));
    orlo::CServerLog log;
    CMqttSettings settings;
    // The first element is spelled out as a std::pair so that the list's element type can be
    // deduced; the braced ones after it convert to that type.
    for (const auto& [key, value] : {std::pair {"mqtt_enabled", "1"}, {"mqtt_host", "broker"}, {"mqtt_password_file", "password"}})
        settings.apply(key, value, m_dir.path().toStdString(), log);
    // A password file that others can read switches publishing off altogether, although
    // mqtt_enabled is 1, and leaves the password empty.
    QCOMPARE(settings.finish(log), enabled);
    QCOMPARE(settings.enabled(), enabled);
    QCOMPARE(QString::fromStdString(settings.password()), enabled ? QStringLiteral("pa ss") : QString());
}

QTEST_GUILESS_MAIN(TestMqttPublishing)
#include "tst_mqttpublishing.moc"
