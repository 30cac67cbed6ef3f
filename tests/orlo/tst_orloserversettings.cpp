// The server library's settings file read on its own: every refused value
// leaves the default in force and the log says which.
#include "ServerLog.h"
#include "ServerSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Every number the settings hold, in one comparable text.
QStringList Numbers(const orlo::CServerSettings& settings)
{
    return {QString::number(settings.uploadMaxBytes()),      QString::number(settings.keepaliveTimeMs()),
            QString::number(settings.keepaliveTimeoutMs()),  QString::number(settings.clientLingerMs()),
            QString::number(settings.subscriberQueueEvents()), QString::number(settings.subscriberQueueBytes()),
            QString::number(settings.historyEvents()),       QString::number(settings.historyBytes()),
            QString::number(settings.maxConcurrentCalls()),  QString::number(settings.maxQueuedCalls()),
            QString::number(settings.maxQueuedBytes()),      QString::number(settings.stopGraceMs()),
            QString::number(settings.answerPollMs()),        QString::number(settings.journalInlineBytes()),
            QString::number(settings.maxWaitingMessages()),  QString::number(settings.tempSpaceBytes()),
            QString::number(settings.tempSpaceClientBytes()), QString::number(settings.requestKeepCount()),
            QString::number(settings.requestKeepDays()),     QString::number(settings.subscribersBytes()),
            QString::number(settings.subscriptionsPerClient())};
}

} // namespace

class TestOrloServerSettings final : public QObject {
    Q_OBJECT

private slots:
    void refusedValueKeepsDefault_data();
    void refusedValueKeepsDefault();
    void validValueIsTaken();
    void writtenDefaultsReadBackUnchanged();
    void keyFileReadableByOthersIsWarned_data();
    void keyFileReadableByOthersIsWarned();

private:
    // Loads settings from a folder whose settings file holds text (none when
    // text is null); the log lines land in logText.
    bool load(const QByteArray& text, orlo::CServerSettings& settings, QString& logText);
};

// Null and empty text differ: a null text writes no settings file, an empty one still writes a
// file with its section line. The result is false when the file cannot be written, the log does
// not open or the settings refuse to load. If writing fails, logText stays as the caller passed
// it.
bool TestOrloServerSettings::load(const QByteArray& text, orlo::CServerSettings& settings, QString& logText)
{
    QTemporaryDir dir;
    if (!text.isNull()) {
        // This file object lives only inside the block. Its destructor closes the file, so the
        // text is on disk before the settings read it.
        QFile ini(dir.filePath("OrloNetServer.ini"));
        if (!ini.open(QIODevice::WriteOnly) || ini.write("[OrloNetServer]\n" + text + "\n") < 0)
            return false;
    }
    bool loaded = false;
    {
        // The log object ends with this inner block, before its file is read back below, so
        // whatever it writes up to its destruction is in logText.
        orlo::CServerLog log;
        std::string errInfo;
        // The settings are loaded only if the log opened, because load needs a log to report to.
        loaded = log.open(dir.filePath("server.log").toStdString(), errInfo)
            && settings.load(dir.path().toStdString(), log, errInfo);
    }
    // The log must be read before the return, as the QTemporaryDir deletes the folder when it goes
    // out of scope. A log that cannot be read gives an empty text and does not change the result.
    QFile log(dir.filePath("server.log"));
    logText = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    return loaded;
}

void TestOrloServerSettings::refusedValueKeepsDefault_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("logged");
    const QList<QByteArray> keys {"upload_max_bytes", "keepalive_time_ms", "keepalive_timeout_ms", "client_linger_ms",
                                  "subscriber_queue_events", "subscriber_queue_bytes", "history_events",
                                  "history_bytes", "max_concurrent_calls", "max_queued_calls", "max_queued_bytes",
                                  "stop_grace_ms", "answer_poll_ms", "journal_inline_bytes"};
    // The first text is what goes into the file, the second what the log must show: a control
    // character such as a vertical tab appears there as \x0b. The last value is 2^64, one more
    // than the largest number upload_max_bytes can take.
    const QList<QPair<QByteArray, QString>> values {
        {"-5", "-5"},
        {"\v-5", "\\x0b-5"},
        {"\f7", "\\x0c7"},
        {"+7", "+7"},
        {"7 8", "7 8"},
        {"12abc", "12abc"},
        {"0x10", "0x10"},
        {"99999999999999999999999", "99999999999999999999999"},
        {"18446744073709551616", "18446744073709551616"},
    };
    // 14 keys times 9 values give 126 rows, and the 7 rows below bring the total to 133. The row
    // name uses the logged form, which keeps control characters out of the test output.
    for (const QByteArray& key : keys) {
        for (const auto& [value, logged] : values)
            QTest::newRow(qPrintable(key + "=" + logged)) << key << value << logged;
    }
    // Past the type or the key's own range.
    QTest::newRow("int overflow") << QByteArray("max_concurrent_calls") << QByteArray("2147483648")
                                  << QStringLiteral("2147483648");
    // 4294967296 is 2^32. Cut to 32 bits it would become 0, a linger time that validValueIsTaken
    // accepts, so the check must come before any narrowing.
    QTest::newRow("int overflow of a time") << QByteArray("client_linger_ms") << QByteArray("4294967296")
                                            << QStringLiteral("4294967296");
    // Zero is refused for this key, while max_queued_calls accepts it.
    QTest::newRow("no calls at all") << QByteArray("max_concurrent_calls") << QByteArray("0") << QStringLiteral("0");
    // 1025 is the first value past the upper bound, as validValueIsTaken has 1024 accepted.
    QTest::newRow("more calls than threads can be") << QByteArray("max_concurrent_calls") << QByteArray("1025")
                                                    << QStringLiteral("1025");
    QTest::newRow("keepalive below a second") << QByteArray("keepalive_time_ms") << QByteArray("999")
                                              << QStringLiteral("999");
    QTest::newRow("queue bytes below a KiB") << QByteArray("subscriber_queue_bytes") << QByteArray("1023")
                                             << QStringLiteral("1023");
    QTest::newRow("poll faster than 10 ms") << QByteArray("answer_poll_ms") << QByteArray("9") << QStringLiteral("9");
}

void TestOrloServerSettings::refusedValueKeepsDefault()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, logged);
    orlo::CServerSettings defaults;
    orlo::CServerSettings settings;
    QString logText;
    // The defaults come from a load without a settings file rather than from numbers written here,
    // so a changed default needs no change in this test.
    QVERIFY(load(QByteArray(), defaults, logText));
    // The load must still succeed: a refused value costs only that one setting, not the server's
    // start.
    QVERIFY(load(key + "=" + value, settings, logText));
    QCOMPARE(Numbers(settings), Numbers(defaults));
    QVERIFY2(logText.contains("Invalid setting ignored, default kept. Key=" + key + ", Value=" + logged),
             qPrintable(logText));
}

void TestOrloServerSettings::validValueIsTaken()
{
    orlo::CServerSettings settings;
    QString logText;
    // Takes values at the edge of their ranges: 0 where zero is allowed, 1024 calls, and 2^64 - 1
    // for the upload limit. The first line also has blanks around the equals sign, which must not
    // count as part of key or value.
    QVERIFY(load("client_linger_ms = 0\nmax_concurrent_calls=1024\nmax_queued_calls=0\nupload_max_bytes=18446744073709551615",
                 settings, logText));
    QCOMPARE(settings.clientLingerMs(), 0);
    QCOMPARE(settings.maxConcurrentCalls(), 1024);
    QCOMPARE(settings.maxQueuedCalls(), std::size_t(0));
    QCOMPARE(settings.uploadMaxBytes(), std::numeric_limits<std::uint64_t>::max());
    QVERIFY2(!logText.contains("Invalid setting"), qPrintable(logText));
}

void TestOrloServerSettings::writtenDefaultsReadBackUnchanged()
{
    QTemporaryDir dir;
    orlo::CServerLog log;
    std::string errInfo;
    // One log serves both loads, so the last check of this test covers the writing and the
    // reading.
    QVERIFY(log.open(dir.filePath("server.log").toStdString(), errInfo));
    orlo::CServerSettings written;
    // The folder holds no settings file yet, so this load has to create it. The file is then
    // opened for reading only, which fails if it is missing.
    QVERIFY(written.load(dir.path().toStdString(), log, errInfo));
    QFile ini(dir.filePath("OrloNetServer.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    // The queue's bound is documented where the operator looks for it.
    QVERIFY(text.contains("max_queued_calls=1024"));
    // 67108864 bytes are 64 MiB.
    QVERIFY(text.contains("max_queued_bytes=67108864"));
    orlo::CServerSettings read;
    QVERIFY(read.load(dir.path().toStdString(), log, errInfo));
    QCOMPARE(Numbers(read), Numbers(written));
    QFile logFile(dir.filePath("server.log"));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    // The word comes from the message for a refused value, so its absence means that the written
    // defaults pass the reader's own checks.
    QVERIFY(!logFile.readAll().contains("ignored"));
}

void TestOrloServerSettings::keyFileReadableByOthersIsWarned_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("warned");
    QTest::newRow("TLS key readable by others") << QByteArray("tls_key_file") << 0644 << true;
    QTest::newRow("TLS key readable by group") << QByteArray("tls_key_file") << 0640 << true;
    QTest::newRow("TLS key of its owner only") << QByteArray("tls_key_file") << 0600 << false;
    QTest::newRow("MQTT client key readable by others") << QByteArray("mqtt_tls_key_file") << 0604 << true;
}

void TestOrloServerSettings::keyFileReadableByOthersIsWarned()
{
    QFETCH(QByteArray, key);
    QFETCH(int, mode);
    QFETCH(bool, warned);
    QTemporaryDir keys;
    const QString keyFile = keys.filePath("server.key");
    QFile file(keyFile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("-----BEGIN PRIVATE KEY-----\n") > 0);
    file.close();
    QCOMPARE(chmod(QFile::encodeName(keyFile).constData(), static_cast<mode_t>(mode)), 0);
    orlo::CServerSettings settings;
    QString logText;
    QVERIFY(load(key + "=" + keyFile.toUtf8(), settings, logText));
    QCOMPARE(logText.contains("TLS key file is readable by group or others; make it readable by its owner only "
                              "(chmod 600). File=" + keyFile),
             warned);
}

QTEST_GUILESS_MAIN(TestOrloServerSettings)
#include "tst_orloserversettings.moc"
