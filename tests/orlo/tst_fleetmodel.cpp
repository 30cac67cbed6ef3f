// The fleet's model against the table of recorded broker messages that the
// web page's model (web/test/fleet-model.test.cjs) is held to as well, and
// the terminal view drawn from it: hostile texts stay visible text, every
// line fits the width.
#include "FleetModel.h"
#include "FleetText.h"
#include "FleetView.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

// Reads the file anew on each call. Without GLEANIX_SOURCE_DIR the path starts at /tests, and a
// file that cannot be opened ends the whole run: QFAIL only works in functions that return
// nothing.
QJsonObject Table()
{
    QFile file(qEnvironmentVariable("GLEANIX_SOURCE_DIR") + QStringLiteral("/tests/fleet/fleet-model-cases.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the fleet model's table: %s", qPrintable(file.errorString()));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The step's payload as the broker would hand it: see the table's "about".
QByteArray PayloadText(const QJsonObject& step)
{
    // A raw text goes out unchanged, which lets the table hold payloads that are not valid JSON or
    // lack the usual fields.
    if (step.contains(QStringLiteral("raw")))
        return step.value(QStringLiteral("raw")).toString().toUtf8();
    const QStringList levels = step.value(QStringLiteral("topic")).toString().split(QLatin1Char('/'));
    const QString kind = levels.last();
    // The envelope comes from the topic: gleanix/lathe1/state gives the schema gleanix.state/1,
    // the kind state and the machine_id lathe1. A topic of one level gives an empty machine_id.
    QJsonObject payload {{QStringLiteral("schema"), QStringLiteral("gleanix.%1/1").arg(kind)},
                         {QStringLiteral("kind"), kind},
                         {QStringLiteral("machine_id"), levels.size() >= 2 ? levels.at(levels.size() - 2) : QString()},
                         {QStringLiteral("stream_id"), QStringLiteral("100")},
                         {QStringLiteral("seq"), 0},
                         {QStringLiteral("time_unix_ms"), step.value(QStringLiteral("at"))}};
    // Given fields replace the defaults, so a case can contradict its own topic or choose its own
    // stream and sequence number.
    const QJsonObject given = step.value(QStringLiteral("payload")).toObject();
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        payload.insert(it.key(), it.value());
    // Long values are written as a size: {"program_name": 4} becomes "xxxx", and {"axes_x": 3}
    // becomes an axes array of three equal entries. They are inserted last and win over the given
    // payload.
    const QJsonObject fill = step.value(QStringLiteral("fill")).toObject();
    for (auto it = fill.constBegin(); it != fill.constEnd(); ++it) {
        if (it.key() == QLatin1String("axes_x")) {
            QJsonArray axes;
            for (int i = 0; i < it.value().toInt(); ++i)
                axes.append(QJsonObject {{QStringLiteral("name"), QStringLiteral("X")}, {QStringLiteral("position"), 1.5}});
            payload.insert(QStringLiteral("axes"), axes);
        } else {
            payload.insert(it.key(), QString(it.value().toInt(), QLatin1Char('x')));
        }
    }
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

void Play(CFleetModel& model, const QJsonObject& step)
{
    // Times in milliseconds exceed an int, for which toInt() would return its default, hence the
    // way through QVariant.
    const qint64 at = step.value(QStringLiteral("at")).toVariant().toLongLong();
    const QString broker = step.value(QStringLiteral("broker")).toString();
    if (broker == QLatin1String("connected"))
        return model.brokerConnected(at);
    if (broker == QLatin1String("lost"))
        return model.brokerLost(step.value(QStringLiteral("reason")).toString(), at);
    const QByteArray text = PayloadText(step);
    const QByteArray topic = step.value(QStringLiteral("topic")).toString().toUtf8();
    // One step can stand for many messages: with repeat 3, m{i} becomes m0, m1 and m2 in the topic
    // and the payload alike, all arriving at the same time.
    const int repeat = step.value(QStringLiteral("repeat")).toInt(1);
    for (int i = 0; i < repeat; ++i) {
        const QByteArray n = QByteArray::number(i);
        // replace() changes the array it is called on, so each round starts from a fresh copy that
        // still has its {i}.
        model.apply(QByteArray(topic).replace("{i}", n), QByteArray(text).replace("{i}", n), at);
    }
}

// Every field the table names must be in the state and equal; others are free.
bool Subset(const QJsonValue& actual, const QJsonValue& expected, const QString& where, QString& mismatch)
{
    // Anything but an object is compared whole, so an array must agree in length and order too. A
    // field missing from the state is undefined and equals no value from the table, not even null.
    if (!expected.isObject()) {
        if (actual == expected)
            return true;
        // QJsonDocument takes only objects and arrays, so a plain value is wrapped and shows up as
        // [3] in the message.
        mismatch = QStringLiteral("%1: %2, expected %3").arg(where, QString::fromUtf8(QJsonDocument(QJsonArray {actual}).toJson(QJsonDocument::Compact)),
                                                            QString::fromUtf8(QJsonDocument(QJsonArray {expected}).toJson(QJsonDocument::Compact)));
        return false;
    }
    if (!actual.isObject()) {
        mismatch = where + QStringLiteral(": not an object");
        return false;
    }
    const QJsonObject e = expected.toObject();
    for (auto it = e.constBegin(); it != e.constEnd(); ++it) {
        // The path grows with the depth, so a mismatch reads like lathe1.program.name. The first
        // one ends the comparison.
        if (!Subset(actual.toObject().value(it.key()), it.value(), where + QLatin1Char('.') + it.key(), mismatch))
            return false;
    }
    return true;
}

// Returns an empty object for an unknown id, which the caller must check for.
QJsonObject MachineOf(const QJsonObject& state, const QString& id)
{
    for (const QJsonValue& machine : state.value(QStringLiteral("machines")).toArray()) {
        if (machine.toObject().value(QStringLiteral("id")).toString() == id)
            return machine.toObject();
    }
    return {};
}

} // namespace

// Three of the tests take their rows from a slot with the same name plus _data. Qt Test pairs them
// by that name alone, so both must be renamed together.
class TestFleetModel : public QObject
{
    Q_OBJECT

private slots:
    void recordedMessagesGiveTheRecordedState_data();
    void recordedMessagesGiveTheRecordedState();
    void textsShowAsVisibleEscapes_data();
    void textsShowAsVisibleEscapes();
    void hostileTextsNeverReachTheTerminalRaw();
    void everyLineFitsTheTerminal_data();
    void everyLineFitsTheTerminal();
    void rowsBeyondTheHeightAreCounted();
    void brokerStateInTheHeader();
    void messageLineKeepsTheRealTopic();
};

void TestFleetModel::recordedMessagesGiveTheRecordedState_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<QJsonObject>("expect");
    for (const QJsonValue& c : Table().value(QStringLiteral("cases")).toArray()) {
        const QJsonObject row = c.toObject();
        QTest::newRow(qPrintable(row.value(QStringLiteral("name")).toString()))
            << row.value(QStringLiteral("steps")).toArray() << row.value(QStringLiteral("expect")).toObject();
    }
}

// Each row plays its steps into a fresh model, and only the state after the last step is compared.
// Expectations a case does not name are skipped.
void TestFleetModel::recordedMessagesGiveTheRecordedState()
{
    QFETCH(QJsonArray, steps);
    QFETCH(QJsonObject, expect);
    CFleetModel model(Table().value(QStringLiteral("prefix")).toString());
    for (const QJsonValue& step : steps)
        Play(model, step.toObject());
    const QJsonObject state = model.toJson();
    QStringList ids;
    for (const QJsonValue& machine : state.value(QStringLiteral("machines")).toArray())
        ids << machine.toObject().value(QStringLiteral("id")).toString();
    // The full list, order included. A case with many machines can give machine_count instead, and
    // absent lists ids that must not have got in.
    if (expect.contains(QStringLiteral("machine_ids")))
        QCOMPARE(ids, expect.value(QStringLiteral("machine_ids")).toVariant().toStringList());
    if (expect.contains(QStringLiteral("machine_count")))
        QCOMPARE(ids.size(), expect.value(QStringLiteral("machine_count")).toInt());
    for (const QJsonValue& absent : expect.value(QStringLiteral("absent")).toArray())
        QVERIFY2(!ids.contains(absent.toString()), qPrintable(absent.toString()));
    QString mismatch;
    for (const char* key : {"rejected", "last_rejected", "broker"}) {
        if (expect.contains(QLatin1String(key)))
            QVERIFY2(Subset(state.value(QLatin1String(key)), expect.value(QLatin1String(key)), QLatin1String(key), mismatch), qPrintable(mismatch));
    }
    const QJsonObject machines = expect.value(QStringLiteral("machines")).toObject();
    for (auto it = machines.constBegin(); it != machines.constEnd(); ++it) {
        const QJsonObject machine = MachineOf(state, it.key());
        // Checked on its own because an expectation of {} would also match the empty object that
        // stands for a missing machine.
        QVERIFY2(!machine.isEmpty(), qPrintable(QStringLiteral("no machine ") + it.key()));
        QVERIFY2(Subset(machine, it.value(), it.key(), mismatch), qPrintable(mismatch));
    }
}

void TestFleetModel::textsShowAsVisibleEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // A QJsonValue rather than a QString, so that a row without display_id stays distinct from one
    // that expects an empty text.
    QTest::addColumn<QJsonValue>("shownId");
    for (const QJsonValue& d : Table().value(QStringLiteral("display")).toArray()) {
        const QJsonObject row = d.toObject();
        QTest::newRow(qPrintable(row.value(QStringLiteral("display")).toString()))
            << row.value(QStringLiteral("text")).toString() << row.value(QStringLiteral("display")).toString()
            << row.value(QStringLiteral("display_id"));
    }
}

void TestFleetModel::textsShowAsVisibleEscapes()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QJsonValue, shownId);
    QCOMPARE(CFleetText::display(text), shown);
    if (shownId.isString())
        QCOMPARE(CFleetText::displayId(text), shownId.toString());
}

namespace {

// A machine whose every text is an attack on the terminal.
CFleetModel HostileFleet(qint64 now)
{
    CFleetModel model(QStringLiteral("gleanix"));
    // Holds terminal sequences for the clipboard, clearing the screen, hidden text and the window
    // title, then the one-character form of the sequence introducer, a right-to-left override and
    // a delete character.
    const QString evil = QStringLiteral("\x1b]52;c;cm0gLXJmIH4=\x07\x1b[2J\x1b[8m\x1b]0;owned\x07\u009b1;1H\u202eevil\x7f");
    // Takes the fields by value and completes them with the envelope. The id goes raw into both
    // the topic and the payload, so the two agree.
    auto send = [&](const QString& id, const QString& kind, QJsonObject fields) {
        fields.insert(QStringLiteral("schema"), QStringLiteral("gleanix.%1/1").arg(kind));
        fields.insert(QStringLiteral("kind"), kind);
        fields.insert(QStringLiteral("machine_id"), id);
        fields.insert(QStringLiteral("stream_id"), QStringLiteral("7"));
        fields.insert(QStringLiteral("time_unix_ms"), now - 5000);
        model.apply(QStringLiteral("gleanix/%1/%2").arg(id, kind).toUtf8(), QJsonDocument(fields).toJson(), now);
    };
    // The id itself carries a cursor-up sequence, because it is drawn as a cell of its own.
    const QString id = QStringLiteral("m\x1b[1A");
    send(id, QStringLiteral("program_status"), {{QStringLiteral("seq"), 1}, {QStringLiteral("state"), 1}, {QStringLiteral("program_name"), evil}});
    // Status 3 puts the machine in alarm, which places its row above lathe1. The sequence numbers
    // rise from 1 to 3 within the one stream.
    send(id, QStringLiteral("machine_status"), {{QStringLiteral("seq"), 2}, {QStringLiteral("status"), 3}, {QStringLiteral("alarm_text"), evil}, {QStringLiteral("code"), 700}});
    send(id, QStringLiteral("journal"), {{QStringLiteral("seq"), 3}, {QStringLiteral("name"), evil}, {QStringLiteral("size"), 1}});
    // A harmless second machine, whose plain cells show whether the columns still line up below
    // the hostile row.
    send(QStringLiteral("lathe1"), QStringLiteral("program_status"), {{QStringLiteral("seq"), 1}, {QStringLiteral("state"), 1}, {QStringLiteral("program_name"), QStringLiteral("GAUGE")}});
    // The reason for the loss is drawn in the header, so it has to be escaped like the machines'
    // texts.
    model.brokerLost(evil, now);
    return model;
}

} // namespace

void TestFleetModel::hostileTextsNeverReachTheTerminalRaw()
{
    const qint64 now = 1800000000000;
    const QString table = CFleetView::render(HostileFleet(now).toJson(), QStringLiteral("127.0.0.1:1883"), now, {80, 24});
    for (const QChar c : table) {
        const ushort u = c.unicode();
        // Apart from the line breaks, no control character may remain: none below U+0020, no
        // U+007F and none from U+0080 to U+009F. The other two ranges cover line separators and
        // the characters that change the writing direction.
        QVERIFY2(u == '\n' || (u >= 0x20 && u != 0x7f && !(u >= 0x80 && u <= 0x9f) && !(u >= 0x2028 && u <= 0x202e)
                               && !(u >= 0x2066 && u <= 0x2069)),
                 qPrintable(QStringLiteral("U+%1 in the table").arg(u, 4, 16, QLatin1Char('0'))));
    }
    // In an id the bracket is escaped as well, as \x5b. In the alarm text checked below, the
    // closing bracket after \x1b stays as it is.
    QVERIFY2(table.contains(QStringLiteral("m\\x1b\\x5b1A ")), qPrintable(table));
    QVERIFY2(table.contains(QStringLiteral("ALARM")), qPrintable(table));
    QVERIFY2(table.contains(QStringLiteral("700 \\x1b]52")), qPrintable(table));
    // The redraw starts with an attribute reset, so a hidden or coloured text cannot outlive it.
    QVERIFY(CFleetView::redrawPrefix().startsWith(QStringLiteral("\x1b[0m")));
}

void TestFleetModel::everyLineFitsTheTerminal_data()
{
    QTest::addColumn<int>("columns");
    QTest::newRow("80") << 80;
    // Widths below 80 are drawn as 80, which the std::max in the test allows for.
    QTest::newRow("narrower: 80 still") << 50;
    QTest::newRow("132") << 132;
    QTest::newRow("250") << 250;
}

void TestFleetModel::everyLineFitsTheTerminal()
{
    QFETCH(int, columns);
    const qint64 now = 1800000000000;
    CFleetModel model = HostileFleet(now);
    // A height of 0 sets no limit, so each machine gets its row.
    const QString table = CFleetView::render(model.toJson(), QStringLiteral("127.0.0.1:1883"), now, {columns, 0});
    const QStringList lines = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The broker line and the column headings come before the machines.
    QCOMPARE(lines.size(), 2 + model.machineCount());
    for (const QString& line : lines)
        QVERIFY2(line.size() <= std::max(80, columns), qPrintable(line));
    // The columns line up: every cell starts where its heading does.
    const int alarmColumn = lines.at(1).indexOf(QStringLiteral("ALARM"));
    const QString lathe = lines.at(3);
    QVERIFY2(lathe.startsWith(QStringLiteral("lathe1 ")), qPrintable(table));
    QVERIFY2(lathe.indexOf(QStringLiteral("GAUGE")) == lines.at(1).indexOf(QStringLiteral("PROGRAM")), qPrintable(table));
    QVERIFY2(lines.at(2).mid(alarmColumn).startsWith(QStringLiteral("700 ")), qPrintable(table));
    // The upper limit alone would also accept a layout fixed at 80 columns. The long alarm text
    // has to make use of the extra width.
    if (columns > 80)
        QVERIFY2(lines.at(2).size() > 80, "a wider terminal gets wider text columns");
}

void TestFleetModel::rowsBeyondTheHeightAreCounted()
{
    CFleetModel model(QStringLiteral("gleanix"));
    const qint64 now = 1800000000000;
    for (int i = 0; i < 50; ++i) {
        const QString id = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
        // Only m42 is in alarm. All machines carry the same alarm text, so the status alone must
        // move it to the top.
        const int status = i == 42 ? 3 : 1;
        model.apply(QStringLiteral("gleanix/%1/machine_status").arg(id).toUtf8(),
                    QStringLiteral(R"({"schema":"gleanix.machine_status/1","kind":"machine_status","machine_id":"%1","stream_id":"1","seq":1,"time_unix_ms":%2,"status":%3,"alarm_text":"Door open"})")
                        .arg(id).arg(now).arg(status).toUtf8(), now);
    }
    const QStringList lines = CFleetView::render(model.toJson(), QStringLiteral("b:1"), now, {80, 24}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The 24 lines are two of heading, 21 machines and the closing count, which leaves 50 - 21 =
    // 29 machines for that count.
    QCOMPARE(lines.size(), 24);
    // The machine in alarm comes first, whatever its name.
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("m42 ")), qPrintable(lines.at(2)));
    QVERIFY2(lines.last().startsWith(QStringLiteral("... 29 more machines")), qPrintable(lines.last()));
}

void TestFleetModel::brokerStateInTheHeader()
{
    CFleetModel model(QStringLiteral("gleanix"));
    const qint64 now = 1800000000000;
    // A model that has heard nothing from the broker yet counts as connecting, not as lost.
    QVERIFY(CFleetView::render(model.toJson(), QStringLiteral("b:1"), now, {}).startsWith(QStringLiteral("broker b:1 connecting")));
    model.brokerConnected(now);
    QVERIFY(CFleetView::render(model.toJson(), QStringLiteral("b:1"), now, {}).startsWith(QStringLiteral("broker b:1 connected since ")));
    model.brokerLost(QStringLiteral("connection refused: no broker listens there"), now);
    const QString header = CFleetView::render(model.toJson(), QStringLiteral("b:1"), now, {}).section(QLatin1Char('\n'), 0, 0);
    // The time is matched by its shape only, so the test does not depend on how the instant is
    // turned into a clock time.
    QVERIFY2(header.contains(QRegularExpression(QStringLiteral("^broker b:1 LOST since \\d\\d:\\d\\d:\\d\\d \\(connection refused"))), qPrintable(header));
}

void TestFleetModel::messageLineKeepsTheRealTopic()
{
    // The payload brings a topic field of its own. The topic the message arrived under must win,
    // while the other fields are kept.
    const QJsonObject line = QJsonDocument::fromJson(CFleetView::messageLine("gleanix/lathe1/state", R"({"topic":"gleanix/mill2/state","online":true})")).object();
    QCOMPARE(line.value(QStringLiteral("topic")).toString(), QStringLiteral("gleanix/lathe1/state"));
    QCOMPARE(line.value(QStringLiteral("online")).toBool(), true);
    // A payload that is not JSON is carried as a string, so the line itself remains a valid JSON
    // object.
    const QJsonObject text = QJsonDocument::fromJson(CFleetView::messageLine("t/x/y", "not json")).object();
    QCOMPARE(text.value(QStringLiteral("payload")).toString(), QStringLiteral("not json"));
    // One byte over the limit is enough: the line then gives the payload's size instead of its
    // content and stays short.
    const QByteArray large(CFleetModel::kMaxPayloadBytes + 1, 'x');
    const QByteArray summary = CFleetView::messageLine("t/x/y", large);
    QVERIFY(summary.size() < 200);
    QCOMPARE(QJsonDocument::fromJson(summary).object().value(QStringLiteral("payload_bytes")).toInt(), large.size());
}

// Runs without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestFleetModel)
#include "tst_fleetmodel.moc"
