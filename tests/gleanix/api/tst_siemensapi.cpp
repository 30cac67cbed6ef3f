// The NC access layer on the virtual NC: typed conversions, list reads, addresses of the TVX_*
// accessors, tools, work offsets, axes, R parameters, programs and the file-service wrappers.

#include "NcTestEnvironment.h"
#include "ScriptedApi.h"

#include "api/NcStatus.h"

#include <VirtualNc.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <functional>
#include <memory>

using ApiCall = std::function<int(CSiemensAPI&)>;
// Lets a test table hold a callable in a column, as addColumn() and QFETCH go through the meta
// type system. The macro has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(ApiCall)

namespace {

const QString kGud = QStringLiteral("/NC/_N_NC_GD3_ACX/");

// Takes the name together with its index, so gud("TVX_VAR[1]") gives
// "/NC/_N_NC_GD3_ACX/TVX_VAR[1]". Indexes in such addresses count from 1.
QString gud(const char* name)
{
    return kGud + QLatin1String(name);
}

// The tables store these values as int, and the tests cast them back with EOp(op), so the enum
// itself needs no registration as a meta type.
enum EOp { ReadInt, ReadDouble, ReadString, ReadIntList, ReadDoubleList, ReadStringList };

// Runs one typed read and hands back what it delivered, the list reads onto a list that
// already holds one entry.
int runRead(CSiemensAPI& api, EOp op, const QString& path, QVariantList& out)
{
    // The caller has to pass an empty list in out: the scalar cases replace its content, but the
    // list cases append to it.
    int rc = 0;
    switch (op) {
    case ReadInt: {
        // This start value, like those of the other scalar cases, is one that no row expects from
        // a successful read. Finding it afterwards proves that a failed read left the variable
        // alone.
        int v = -12345;
        rc = api.readInt(path, v);
        out = {v};
        break;
    }
    case ReadDouble: {
        double v = -12345.0;
        rc = api.readDouble(path, v);
        out = {v};
        break;
    }
    case ReadString: {
        QString v = QStringLiteral("untouched");
        rc = api.readString(path, v);
        out = {v};
        break;
    }
    case ReadIntList: {
        // The entry -1 is there before the read. It shows that values are added behind existing
        // ones, and what is left after a failure in mid-list.
        QList<int> v{-1};
        rc = api.readIntList(path, v);
        for (int e : v)
            out.append(e);
        break;
    }
    case ReadDoubleList: {
        QList<double> v{-1.0};
        rc = api.readDoubleList(path, v);
        for (double e : v)
            out.append(e);
        break;
    }
    case ReadStringList: {
        QStringList v{QStringLiteral("before")};
        rc = api.readStringList(path, v);
        for (const QString& e : v)
            out.append(e);
        break;
    }
    }
    return rc;
}

QJsonObject modelWithTools(int count)
{
    QJsonObject model = CNcTestEnvironment::defaultModel();
    QJsonArray tools;
    for (int i = 1; i <= count; ++i) {
        // Tool 7 gets a name of its own, so a search for it has to pass six other entries first.
        const QString ident = i == 7 ? QStringLiteral("PROBE_7") : QStringLiteral("TOOL_%1").arg(i);
        // T numbers start at 101 while catalogue positions start at 1, so confusing the two shows
        // at once. PROBE_7 sits at position 7, has T number 107 and holds 0.5 * 7 = 3.5 in edge
        // parameter 12.
        tools.append(QJsonObject{{QStringLiteral("ident"), ident},
                                 {QStringLiteral("tNo"), 100 + i},
                                 {QStringLiteral("edge"), QJsonObject{{QStringLiteral("12"), 0.5 * i}}}});
    }
    model[QStringLiteral("tools")] = tools;
    return model;
}

QJsonObject modelWithAxes(const QJsonArray& axes)
{
    QJsonObject model = CNcTestEnvironment::defaultModel();
    // toObject() returns a copy, so the changed channel has to be stored back into the model
    // before it is returned.
    QJsonObject channel = model.value(QStringLiteral("channel")).toObject();
    channel[QStringLiteral("axes")] = axes;
    model[QStringLiteral("channel")] = channel;
    return model;
}

// The type is a QJsonValue, as a test may give it as a name such as "linear" or as a bare number.
QJsonObject axis(const char* name, const QJsonValue& type)
{
    return {{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("type"), type}};
}

} // namespace

// Tests CSiemensAPI through CScriptedApi, which passes reads and writes on to a virtual NC unless
// a test scripts them. An entry in answers replaces the result for its address, one in refused
// makes the access fail, and reads, writes and accessed() record the addresses used. Tests that
// need another machine start the environment again with their own model and then make a new API
// object.
class TestSiemensAPI final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typedReads_data();
    void typedReads();
    void listReads_data();
    void listReads();
    void typedWrites();

    void addresses_data();
    void addresses();
    void tvxIndexesOnTheNc();

    void dialogRequest();
    void dialogRequestTooFewTexts();
    void dialogAnswer();
    void dialogAnswerStopsAtFirstError();
    void findSphere();

    void findToolNumber_data();
    void findToolNumber();
    void toolEdgeData();

    void workOffsets();
    void workOffsetActivationFails();

    void axisList_data();
    void axisList();
    void axisListErrors_data();
    void axisListErrors();
    void axisPositionsAfterAFailedFirstRead();
    void axisPositions();

    void rParameters();
    void valuesSurviveARestart();
    void selectedProgram();

    void changeSuffix_data();
    void changeSuffix();
    void listFolder();
    void fileServiceCodes();

private:
    // Gives the tests the interface under test without the scripting members. The reference must
    // not be kept across a test's replacement of m_api, so it is fetched for each call.
    CSiemensAPI& api() { return *m_api; }

    std::unique_ptr<CNcTestEnvironment> m_env;
    std::unique_ptr<CScriptedApi> m_api;
};

void TestSiemensAPI::init()
{
    // The environment has to run before the API object is made; tests that change the model repeat
    // these two steps in the same order.
    m_env = std::make_unique<CNcTestEnvironment>();
    QVERIFY2(m_env->start(), qPrintable(m_env->errorText()));
    m_api = std::make_unique<CScriptedApi>();
}

void TestSiemensAPI::cleanup()
{
    // The API object goes before the NC it talks to. The NC is a static instance, so without the
    // reset its values would still be there for the next row.
    m_api.reset();
    CVirtualNc::resetInstance();
    m_env.reset();
}

void TestSiemensAPI::typedReads_data()
{
    // A row uses ncValue to send a value through the virtual NC, or answer for a result the NC
    // would not give at that address. The last column is the variable after the read, which for a
    // failed read is its start value.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("ncValue");   // set on the NC first, when valid
    QTest::addColumn<QVariant>("answer");    // the data service's answer instead of the NC's
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QVariant>("value");

    const QString file = gud("TVX_FILE");
    const QString flag = gud("TVX_PRGISMETRIC");
    const QString var = gud("TVX_VAR[1]");
    const QString text = gud("TVX_PROGRAM");
    QTest::newRow("int") << file << QVariant(5) << QVariant() << int(ReadInt) << 0 << QVariant(5);
    // readInt() takes bool and unsigned values too and turns true into 1 and false into 0.
    QTest::newRow("bool true as 1") << flag << QVariant(true) << QVariant() << int(ReadInt) << 0 << QVariant(1);
    QTest::newRow("bool false as 0") << flag << QVariant(false) << QVariant() << int(ReadInt) << 0 << QVariant(0);
    QTest::newRow("uint of the NC") << QStringLiteral("/Channel/State/ncProgEndCounter[u1,1]") << QVariant()
                                    << QVariant() << int(ReadInt) << 0 << QVariant(0);
    QTest::newRow("uint as int") << QStringLiteral("/answer/uint") << QVariant() << QVariant(7u) << int(ReadInt)
                                 << 0 << QVariant(7);
    // There is no widening: an integer read as double is a type mismatch, -110, although the value
    // would fit. The opposite direction is refused in the same way, so 2.5 is never cut down to 2.
    QTest::newRow("int into readDouble") << file << QVariant(5) << QVariant() << int(ReadDouble) << -110
                                         << QVariant(-12345.0);
    QTest::newRow("double") << var << QVariant(2.5) << QVariant() << int(ReadDouble) << 0 << QVariant(2.5);
    QTest::newRow("r parameter") << QStringLiteral("/Channel/Parameter/r[u1,3]") << QVariant(1.25) << QVariant()
                                 << int(ReadDouble) << 0 << QVariant(1.25);
    QTest::newRow("double into readInt") << var << QVariant(2.5) << QVariant() << int(ReadInt) << -110
                                         << QVariant(-12345);
    // A list with a single element is still a list and is not unpacked for a scalar read.
    QTest::newRow("list into readInt") << QStringLiteral("/answer/list") << QVariant()
                                       << QVariant(QVariantList{1}) << int(ReadInt) << -110 << QVariant(-12345);
    QTest::newRow("string") << text << QVariant(QStringLiteral("MAIN")) << QVariant() << int(ReadString) << 0
                            << QVariant(QStringLiteral("MAIN"));
    QTest::newRow("int into readString") << file << QVariant(5) << QVariant() << int(ReadString) << -110
                                         << QVariant(QStringLiteral("untouched"));
    QTest::newRow("string into readInt") << text << QVariant(QStringLiteral("MAIN")) << QVariant() << int(ReadInt)
                                         << -110 << QVariant(-12345);
    // A read that the data service refuses gives -78. The code -110 is for values that arrived but
    // have the wrong type.
    QTest::newRow("undefined variable as int") << gud("TVX_UNDEFINED") << QVariant() << QVariant() << int(ReadInt)
                                               << -78 << QVariant(-12345);
    QTest::newRow("undefined variable as double") << gud("TVX_UNDEFINED") << QVariant() << QVariant()
                                                  << int(ReadDouble) << -78 << QVariant(-12345.0);
    // An index past the end of an array is refused like an unknown name and has no code of its
    // own.
    QTest::newRow("out of range as string") << gud("TVX_DIALOG_VSTR[4]") << QVariant() << QVariant()
                                            << int(ReadString) << -78 << QVariant(QStringLiteral("untouched"));
}

void TestSiemensAPI::typedReads()
{
    QFETCH(QString, path);
    QFETCH(QVariant, ncValue);
    QFETCH(QVariant, answer);
    QFETCH(int, op);
    QFETCH(int, rc);
    QFETCH(QVariant, value);

    // The value has to be on the NC before the read; the check stops a row whose set-up already
    // failed from looking like a read error.
    if (ncValue.isValid())
        QVERIFY(CNcTestEnvironment::setNcValue(path, ncValue));
    if (answer.isValid())
        m_api->answers.insert(path, answer);
    QVariantList out;
    QCOMPARE(runRead(api(), EOp(op), path, out), rc);
    // Compares the output after failures as well, so a read that returned the right code but
    // overwrote the variable would still fail.
    QCOMPARE(out, QVariantList{value});
}

void TestSiemensAPI::listReads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("ncValue");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QVariantList>("list");  // the list after the read, its first entry was there before

    const QString before = QStringLiteral("before");
    // A scalar answer counts as a list of one, so the list reads also work on an address without a
    // range.
    QTest::newRow("single int appends one") << gud("TVX_FILE") << QVariant(3) << QVariant() << int(ReadIntList) << 0
                                            << QVariantList{-1, 3};
    QTest::newRow("int range") << gud("TVX_VINT[1,3]") << QVariant(QVariantList{4, 5, 6}) << QVariant()
                               << int(ReadIntList) << 0 << QVariantList{-1, 4, 5, 6};
    // The elements may be of mixed type as long as each is a whole number or a bool: true, false,
    // 9u become 1, 0, 9.
    QTest::newRow("bool and uint elements") << QStringLiteral("/answer") << QVariant()
                                            << QVariant(QVariantList{true, false, 9u}) << int(ReadIntList) << 0
                                            << QVariantList{-1, 1, 0, 9};
    QTest::newRow("double range") << gud("TVX_VAR[1,3]") << QVariant(QVariantList{1.5, 2.5, 3.5}) << QVariant()
                                  << int(ReadDoubleList) << 0 << QVariantList{-1.0, 1.5, 2.5, 3.5};
    QTest::newRow("single double appends one") << gud("TVX_VAR[2]") << QVariant(8.25) << QVariant()
                                               << int(ReadDoubleList) << 0 << QVariantList{-1.0, 8.25};
    // Elements are converted and appended one by one. The string in third place stops the loop
    // with -110, the two doubles before it stay in the list, and 4.5 is never reached. Callers
    // cannot take a failed list read as having changed nothing.
    QTest::newRow("third element is a string")
        << QStringLiteral("/answer") << QVariant()
        << QVariant(QVariantList{1.5, 2.5, QStringLiteral("x"), 4.5}) << int(ReadDoubleList) << -110
        << QVariantList{-1.0, 1.5, 2.5};
    // The first element already has the wrong type, so here nothing is appended. The row after
    // this fails at its second element and keeps the 1 before it.
    QTest::newRow("int among doubles") << gud("TVX_VINT[1,3]") << QVariant() << QVariant() << int(ReadDoubleList)
                                       << -110 << QVariantList{-1.0};
    QTest::newRow("double among ints") << QStringLiteral("/answer") << QVariant() << QVariant(QVariantList{1, 2.0})
                                       << int(ReadIntList) << -110 << QVariantList{-1, 1};
    // An empty answer is a success that adds nothing, so callers that need a certain count have to
    // check the size themselves.
    QTest::newRow("empty list") << QStringLiteral("/answer") << QVariant() << QVariant(QVariantList{})
                                << int(ReadIntList) << 0 << QVariantList{-1};
    QTest::newRow("string range") << gud("TVX_DIALOG_VSTR[1,2]")
                                  << QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")}) << QVariant()
                                  << int(ReadStringList) << 0
                                  << QVariantList{before, QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("single string appends one") << gud("TVX_PROGRAM") << QVariant(QStringLiteral("P")) << QVariant()
                                               << int(ReadStringList) << 0
                                               << QVariantList{before, QStringLiteral("P")};
    QTest::newRow("read refused") << gud("TVX_UNDEFINED[1,3]") << QVariant() << QVariant() << int(ReadDoubleList)
                                  << -78 << QVariantList{-1.0};
    // The range is given as start and count, so [4,3] asks for elements 4, 5 and 6. The NC refuses
    // the read as a whole rather than delivering the elements that exist.
    QTest::newRow("count past the end") << gud("TVX_VINT[4,3]") << QVariant() << QVariant() << int(ReadIntList)
                                        << -78 << QVariantList{-1};
}

void TestSiemensAPI::listReads()
{
    QFETCH(QString, path);
    QFETCH(QVariant, ncValue);
    QFETCH(QVariant, answer);
    QFETCH(int, op);
    QFETCH(int, rc);
    QFETCH(QVariantList, list);

    if (ncValue.isValid())
        QVERIFY(CNcTestEnvironment::setNcValue(path, ncValue));
    if (answer.isValid())
        m_api->answers.insert(path, answer);
    QVariantList out;
    QCOMPARE(runRead(api(), EOp(op), path, out), rc);
    // The list has to match for the failing rows too, which pins what is left in it when a
    // conversion stops halfway.
    QCOMPARE(out, list);
}

void TestSiemensAPI::typedWrites()
{
    QCOMPARE(api().writeInt(gud("TVX_FILE"), 4), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_FILE")), QVariant(4));
    QCOMPARE(api().writeDouble(gud("TVX_VAR[3]"), 0.125), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_VAR[3]")), QVariant(0.125));
    QCOMPARE(api().writeString(gud("TVX_PROGRAM"), QStringLiteral("PART_1")), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_PROGRAM")), QVariant(QStringLiteral("PART_1")));

    // Start 2 and count 3 cover elements 2 to 4. Reading back 1 to 5 shows 0, 7, 8, 9, 0, so the
    // neighbours on both sides were not touched.
    QCOMPARE(api().writeIntList(gud("TVX_VINT[2,3]"), {7, 8, 9}), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_VINT[1,5]")), QVariant(QVariantList{0, 7, 8, 9, 0}));
    QCOMPARE(api().writeDoubleList(gud("TVX_VAR[1,2]"), {1.5, -2.5}), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_VAR[1,2]")), QVariant(QVariantList{1.5, -2.5}));
    QCOMPARE(api().writeStringList(gud("TVX_DIALOG_VSTR[1,2]"), {QStringLiteral("q"), QStringLiteral("r")}), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_DIALOG_VSTR[1,2]")),
             QVariant(QVariantList{QStringLiteral("q"), QStringLiteral("r")}));

    // Every refusal of the data service is -77, whatever its reason.
    QCOMPARE(api().writeInt(gud("TVX_UNDEFINED"), 1), -77);
    // The three refusals from here on have different causes: a text of 65 characters, two values
    // for a range of three, and a write to a configuration value.
    QCOMPARE(api().writeString(gud("TVX_PROGRAM"), QString(65, QLatin1Char('x'))), -77);
    QCOMPARE(api().writeIntList(gud("TVX_VINT[1,3]"), {1, 2}), -77);
    QCOMPARE(api().writeInt(QStringLiteral("/Channel/Configuration/numRParams[u1,1]"), 5), -77);
}

void TestSiemensAPI::addresses_data()
{
    QTest::addColumn<ApiCall>("call");
    QTest::addColumn<QString>("address");

    // The parameter type turns each lambda into an ApiCall, which is the type of the column.
    // Streaming a lambda straight into the row would not compile.
    auto row = [](const char* name, ApiCall call, const QString& address) {
        QTest::newRow(name) << call << address;
    };
    row("readTvxFile", [](CSiemensAPI& a) { int i = 0; return a.readTvxFile(i); }, gud("TVX_FILE"));
    row("writeTvxFile", [](CSiemensAPI& a) { return a.writeTvxFile(1); }, gud("TVX_FILE"));
    row("readTvxControl", [](CSiemensAPI& a) { int i = 0; return a.readTvxControl(i); }, gud("TVX_CONTROL"));
    row("writeTvxState", [](CSiemensAPI& a) { return a.writeTvxState(1); }, gud("TVX_STATE"));
    row("readTvxError", [](CSiemensAPI& a) { int i = 0; return a.readTvxError(i); }, gud("TVX_ERROR"));
    row("writeTvxResult", [](CSiemensAPI& a) { return a.writeTvxResult(1); }, gud("TVX_RESULT"));
    row("readTvxOp", [](CSiemensAPI& a) { int i = 0; return a.readTvxOp(i); }, gud("TVX_OP"));
    row("readTvxProgram", [](CSiemensAPI& a) { QString s; return a.readTvxProgram(s); }, gud("TVX_PROGRAM"));
    // The TVX_ array accessors count from 0 and the NC from 1, so index 0 becomes [1], here and in
    // the rows below up to writeTvxCmdax.
    row("readTvxVint(0)", [](CSiemensAPI& a) { int i = 0; return a.readTvxVint(0, i); }, gud("TVX_VINT[1]"));
    row("writeTvxVint(1)", [](CSiemensAPI& a) { return a.writeTvxVint(1, 3); }, gud("TVX_VINT[2]"));
    row("readTvxVar(0)", [](CSiemensAPI& a) { double d = 0; return a.readTvxVar(0, d); }, gud("TVX_VAR[1]"));
    row("writeTvxVar(999)", [](CSiemensAPI& a) { return a.writeTvxVar(999, 1.0); }, gud("TVX_VAR[1000]"));
    // Only the start index is shifted; the second number is a count and stays 10.
    row("readTvxVarRange(4, 10)", [](CSiemensAPI& a) { QList<double> list; return a.readTvxVarRange(4, 10, list); },
        gud("TVX_VAR[5,10]"));
    row("writeTvxVarRange(0, 2)", [](CSiemensAPI& a) { return a.writeTvxVarRange(0, 2, {1.0, 2.0}); },
        gud("TVX_VAR[1,2]"));
    row("readTvxData(2)", [](CSiemensAPI& a) { double d = 0; return a.readTvxData(2, d); }, gud("TVX_DATA[3]"));
    row("writeTvxData(0)", [](CSiemensAPI& a) { return a.writeTvxData(0, 1.0); }, gud("TVX_DATA[1]"));
    row("readTvxDataRange(1, 3)", [](CSiemensAPI& a) { QList<double> list; return a.readTvxDataRange(1, 3, list); },
        gud("TVX_DATA[2,3]"));
    row("writeTvxDataRange(3, 1)", [](CSiemensAPI& a) { return a.writeTvxDataRange(3, 1, {1.0}); },
        gud("TVX_DATA[4,1]"));
    row("writeTvxCmds(0, 2)", [](CSiemensAPI& a) { return a.writeTvxCmds(0, 2, {1.0, 2.0}); },
        gud("TVX_CMDS[c1,u1,1,2]"));
    // The count in the address comes from the argument, not from the length of the list: one value
    // is passed, and the address still says 6.
    row("writeTvxCmdax(4, 6)", [](CSiemensAPI& a) { return a.writeTvxCmdax(4, 6, {1.0}); },
        gud("TVX_CMDAX[c1,u1,5,6]"));
    // R parameters keep their number, as they start at R0 on the NC. Shifting them like the TVX_
    // arrays would hit the neighbouring parameter. Their ranges write the count with a "#".
    row("readRParam(5) as is", [](CSiemensAPI& a) { double d = 0; return a.readRParam(5, d); },
        QStringLiteral("/Channel/Parameter/r[u1,5]"));
    row("readRParams(5, 10) as is", [](CSiemensAPI& a) { QList<double> list; return a.readRParams(5, 10, list); },
        QStringLiteral("/Channel/Parameter/r[u1,5,#10]"));
    row("writeRParams(0, 2) as is", [](CSiemensAPI& a) { return a.writeRParams(0, 2, {1.0, 2.0}); },
        QStringLiteral("/Channel/Parameter/r[u1,0,#2]"));
    // The number goes into the address unchanged as c3. It is the T number, not the position in
    // the tool catalogue that findToolNumber() searches.
    row("readToolEdgeParam12 by T number", [](CSiemensAPI& a) { double d = 0; return a.readToolEdgeParam12(3, d); },
        QStringLiteral("/Tool/Compensation/edgeData[u1,c3,12]"));
    row("writeToolEdgeParam15 by T number", [](CSiemensAPI& a) { return a.writeToolEdgeParam15(12, 1.0); },
        QStringLiteral("/Tool/Compensation/edgeData[u1,c12,15]"));
    // The first argument picks the variable: 0 the coarse shift, 1 the fine shift, 2 the rotation.
    // The second is the axis, which counts from 1 here and is not shifted.
    row("coarse shift", [](CSiemensAPI& a) { double d = 0; return a.readWorkOffset(0, 2, d); },
        QStringLiteral("/Channel/UserFrame/linShift[u1,2]"));
    row("fine shift", [](CSiemensAPI& a) { double d = 0; return a.readWorkOffset(1, 2, d); },
        QStringLiteral("/Channel/UserFrame/linShiftFine[u1,2]"));
    row("rotation", [](CSiemensAPI& a) { double d = 0; return a.readWorkOffset(2, 7, d); },
        QStringLiteral("/Channel/UserFrame/rotation[u1,7]"));
    row("readAcProg", [](CSiemensAPI& a) { int i = 0; return a.readAcProg(i); },
        QStringLiteral("/Channel/State/acProg[u1,1]"));
    row("readStopCond", [](CSiemensAPI& a) { int i = 0; return a.readStopCond(i); },
        QStringLiteral("/Channel/State/stopCond[u1,1]"));
    row("readOpMode", [](CSiemensAPI& a) { int i = 0; return a.readOpMode(i); }, QStringLiteral("/Bag/State/opMode[u1,1]"));
    row("readNcProgEndCounter", [](CSiemensAPI& a) { int i = 0; return a.readNcProgEndCounter(i); },
        QStringLiteral("/Channel/State/ncProgEndCounter[u1,1]"));
    row("getNumGeoAxes", [](CSiemensAPI& a) { int i = 0; return a.getNumGeoAxes(i); },
        QStringLiteral("/Channel/Configuration/numGeoAxes[u1]"));
    row("getNumAuxAxes", [](CSiemensAPI& a) { int i = 0; return a.getNumAuxAxes(i); },
        QStringLiteral("/Channel/Configuration/numAuxAxes[u1]"));
    row("getNumGlobMachAxes", [](CSiemensAPI& a) { int i = 0; return a.getNumGlobMachAxes(i); },
        QStringLiteral("/Nck/Configuration/numGlobMachAxes"));
}

void TestSiemensAPI::addresses()
{
    QFETCH(ApiCall, call);
    QFETCH(QString, address);
    // The return code is not compared, because just the address matters here: a call may be
    // refused by the default machine and its row still holds.
    call(api());
    // The comparison is with the whole list, so an extra access, or a second one to the same
    // address, fails the row as well.
    QCOMPARE(m_api->accessed(), QStringList{address});
}

void TestSiemensAPI::tvxIndexesOnTheNc()
{
    QCOMPARE(api().writeTvxVint(1, 42), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_VINT[2]")), QVariant(42));
    // The value is read back through the accessor as well as by address. A pair of accessors that
    // shifted the index wrongly in the same way would pass the first check alone.
    int vint = 0;
    QCOMPARE(api().readTvxVint(1, vint), 0);
    QCOMPARE(vint, 42);

    QVariantList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(0.5 + i);
    // The ten values 0.5 to 9.5 go to elements 5 to 14, which is where start index 4 has to lead.
    // A shift by one would show in the first or the last value.
    QVERIFY(CNcTestEnvironment::setNcValue(gud("TVX_VAR[5,10]"), ten));
    QList<double> values;
    QCOMPARE(api().readTvxVarRange(4, 10, values), 0);
    QCOMPARE(values.size(), 10);
    QCOMPARE(values.first(), 0.5);
    QCOMPARE(values.last(), 9.5);

    QCOMPARE(api().writeTvxVar(999, 7.5), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_VAR[1000]")), QVariant(7.5));
    double last = 0;
    QCOMPARE(api().readTvxVar(999, last), 0);
    QCOMPARE(last, 7.5);
    // Index 1000 would be element 1001, past the end. The accessor does not check the range
    // itself; the refused read gives -78.
    QCOMPARE(api().readTvxVar(1000, last), -78);

    QCOMPARE(api().writeTvxProgram(QStringLiteral("MAIN")), 0);
    QString program;
    QCOMPARE(api().readTvxProgram(program), 0);
    QCOMPARE(program, QStringLiteral("MAIN"));
    QCOMPARE(api().tvxFileVarPath(), gud("TVX_FILE"));
    QCOMPARE(api().actProgPosPath(1, 6), QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,1,#6]"));
}

void TestSiemensAPI::dialogRequest()
{
    QVERIFY(CNcTestEnvironment::setNcValue(gud("TVX_DIALOG_VSTR[1,2]"),
                                           QVariantList{QStringLiteral("Probe broken?"), QStringLiteral("Check")}));
    // The three numbers differ, so a mix-up shows: the second and third come back as value2 and
    // value3. The first, which the answer later sets to 2, is not handed out.
    QVERIFY(CNcTestEnvironment::setNcValue(gud("TVX_DIALOG_VINT[1,3]"), QVariantList{1, 5, 3}));
    int value2 = 0;
    int value3 = 0;
    QString text1;
    QString text2;
    QCOMPARE(api().readDialogRequest(value2, value3, text1, text2), 0);
    QCOMPARE(value2, 5);
    QCOMPARE(value3, 3);
    QCOMPARE(text1, QStringLiteral("Probe broken?"));
    QCOMPARE(text2, QStringLiteral("Check"));
}

void TestSiemensAPI::dialogRequestTooFewTexts()
{
    // One text is delivered where two were asked for. The read itself succeeds, so the shortage
    // has to be noticed by counting, and it is reported as -78.
    m_api->answers.insert(gud("TVX_DIALOG_VSTR[1,2]"), QVariantList{QStringLiteral("only")});
    int value2 = -1;
    int value3 = -1;
    QString text1;
    QString text2;
    QCOMPARE(api().readDialogRequest(value2, value3, text1, text2), -78);
    QCOMPARE(value2, -1);
    QCOMPARE(value3, -1);
    // The texts are read first. When they are incomplete the numbers are not read at all, which is
    // why both values still hold -1.
    QCOMPARE(m_api->reads, QStringList{gud("TVX_DIALOG_VSTR[1,2]")});
}

void TestSiemensAPI::dialogAnswer()
{
    QVERIFY(CNcTestEnvironment::setNcValue(gud("TVX_DIALOG_VINT[1]"), 1));
    QCOMPARE(api().writeDialogAnswer(4, QStringLiteral("12.5")), 0);
    // The order is part of the contract: the text, then the value, and element 1 last. Whoever
    // waits for element 1 to change finds the complete answer already in place.
    QCOMPARE(m_api->writes, (QStringList{gud("TVX_DIALOG_VSTR[3]"), gud("TVX_DIALOG_VINT[4]"),
                                         gud("TVX_DIALOG_VINT[1]")}));
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_DIALOG_VSTR[3]")), QVariant(QStringLiteral("12.5")));
    // Element 1 went from 1 to 2 and element 4 holds the answer value, while elements 2 and 3, the
    // numbers of the request, are left alone.
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_DIALOG_VINT[1,4]")), QVariant(QVariantList{2, 0, 0, 4}));
}

void TestSiemensAPI::dialogAnswerStopsAtFirstError()
{
    m_api->refused.insert(gud("TVX_DIALOG_VSTR[3]"));
    QVERIFY(CNcTestEnvironment::setNcValue(gud("TVX_DIALOG_VINT[1]"), 1));
    QCOMPARE(api().writeDialogAnswer(4, QStringLiteral("x")), -77);
    // The refused write is recorded too, so the list shows attempts. No further entry means that
    // the method stopped at the first error.
    QCOMPARE(m_api->writes, QStringList{gud("TVX_DIALOG_VSTR[3]")});
    // Element 1 still holds 1, so the request stays open and is not marked as answered without its
    // text.
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_DIALOG_VINT[1,4]")), QVariant(QVariantList{1, 0, 0, 0}));
}

void TestSiemensAPI::findSphere()
{
    // The three parameters and the state share one array of doubles, so the whole number 3 arrives
    // as 3.0. The parameters take elements 1 to 3, the state element 4.
    QCOMPARE(api().writeFindSphereParams(10.5, 2.0, 3), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_FINDSPHERE[1,3]")), QVariant(QVariantList{10.5, 2.0, 3.0}));
    QCOMPARE(api().writeFindSphereState(2), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(gud("TVX_FINDSPHERE[4]")), QVariant(2.0));

    // The result lies in elements 5 to 7, behind the parameters and the state.
    QVERIFY(CNcTestEnvironment::setNcValue(gud("TVX_FINDSPHERE[5,3]"), QVariantList{1.25, -2.5, 30.0}));
    double x = 0;
    double y = 0;
    double z = 0;
    QCOMPARE(api().readFindSphereResult(x, y, z), 0);
    QCOMPARE(x, 1.25);
    QCOMPARE(y, -2.5);
    QCOMPARE(z, 30.0);

    // readFindSphereResult() reads all seven elements at once, so the scripted answer is set for
    // [1,7] and not for [5,3]. Six values are one too few and give -78.
    m_api->answers.insert(gud("TVX_FINDSPHERE[1,7]"), QVariantList{1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    x = -1;
    QCOMPARE(api().readFindSphereResult(x, y, z), -78);
    // The length is checked before anything is assigned, so x keeps its value.
    QCOMPARE(x, -1.0);
}

void TestSiemensAPI::findToolNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QVariant>("count");  // the answer for the catalogue size, when valid
    QTest::addColumn<int>("rc");
    QTest::addColumn<int>("toolNo");

    // Catalogue addresses count from 1, so entry 7 is toolIdent[u1,7].
    const auto ident = [](int i) { return QStringLiteral("/Tool/Catalogue/toolIdent[u1,%1]").arg(i); };
    // The search goes by name to a position and from there to the T number: PROBE_7 is entry 7,
    // and its T number is 107.
    QTest::newRow("exact match") << "PROBE_7" << QStringList() << QVariant() << 0 << 107;
    QTest::newRow("first entry") << "TOOL_1" << QStringList() << QVariant() << 0 << 101;
    QTest::newRow("last entry") << "TOOL_10" << QStringList() << QVariant() << 0 << 110;
    // The name has to match in full and in letter case. "PROBE" in the next row is the beginning
    // of PROBE_7 and still not found.
    QTest::newRow("case differs") << "probe_7" << QStringList() << QVariant() << -104 << -1;
    QTest::newRow("unknown name") << "PROBE" << QStringList() << QVariant() << -104 << -1;
    // A name that cannot be read is skipped and the search goes on. If it was the wanted one, as
    // in the next row, the result is the same -104 as for an unknown name.
    QTest::newRow("unreadable entry before the match") << "PROBE_7" << QStringList{ident(3)} << QVariant() << 0 << 107;
    QTest::newRow("unreadable matching entry") << "PROBE_7" << QStringList{ident(7)} << QVariant() << -104 << -1;
    // The codes tell where the search failed: -101 for the catalogue size, -103 for the T number
    // of an entry that was found, -104 for no match.
    QTest::newRow("count unreadable") << "PROBE_7" << QStringList{QStringLiteral("/Tool/Catalogue/numTools[u1]")}
                                      << QVariant() << -101 << -1;
    QTest::newRow("empty catalogue") << "PROBE_7" << QStringList() << QVariant(0) << -104 << -1;
    // The catalogue size bounds the search. With 6 reported, entry 7 is not looked at although the
    // NC has it.
    QTest::newRow("count below the match") << "PROBE_7" << QStringList() << QVariant(6) << -104 << -1;
    QTest::newRow("T number unreadable") << "PROBE_7"
                                         << QStringList{QStringLiteral("/Tool/Catalogue/toolNo[u1,7]")} << QVariant()
                                         << -103 << -1;
}

void TestSiemensAPI::findToolNumber()
{
    QFETCH(QString, name);
    QFETCH(QStringList, refused);
    QFETCH(QVariant, count);
    QFETCH(int, rc);
    QFETCH(int, toolNo);

    // The tools are part of the start model, so the NC is started again with them. The API object
    // of init() is replaced afterwards, and the refusals have to go into the new one.
    QVERIFY2(m_env->start(modelWithTools(10)), qPrintable(m_env->errorText()));
    m_api = std::make_unique<CScriptedApi>();
    for (const QString& path : refused)
        m_api->refused.insert(path);
    if (count.isValid())
        m_api->answers.insert(QStringLiteral("/Tool/Catalogue/numTools[u1]"), count);
    int found = -1;
    QCOMPARE(api().findToolNumber(name, found), rc);
    // In the failing rows this is still the -1 set above, so a failed search does not deliver a
    // number.
    QCOMPARE(found, toolNo);
}

void TestSiemensAPI::toolEdgeData()
{
    QVERIFY2(m_env->start(modelWithTools(10)), qPrintable(m_env->errorText()));
    m_api = std::make_unique<CScriptedApi>();
    double value = 0;
    // Tool 107 was given 0.5 * 7 = 3.5 by modelWithTools(), which proves that the T number and not
    // a position reaches the address.
    QCOMPARE(api().readToolEdgeParam12(107, value), 0);
    QCOMPARE(value, 3.5);
    QCOMPARE(api().writeToolEdgeParam12(107, 1.75), 0);
    QCOMPARE(api().writeToolEdgeParam15(107, -0.5), 0);
    QCOMPARE(api().readToolEdgeParam12(107, value), 0);
    QCOMPARE(value, 1.75);
    // Both parameters are read again after both writes, so a mix-up of 12 and 15 would show.
    QCOMPARE(api().readToolEdgeParam15(107, value), 0);
    QCOMPARE(value, -0.5);
    QCOMPARE(api().readToolEdgeParam12(999, value), -78);
}

void TestSiemensAPI::workOffsets()
{
    double value = 123.0;
    // A kind other than 0, 1 or 2 is ignored: the call returns 0 without any access and leaves the
    // value as it was. Callers cannot tell this from a successful read by the code.
    QCOMPARE(api().readWorkOffset(3, 1, value), 0);
    QCOMPARE(value, 123.0);
    QCOMPARE(api().writeWorkOffset(3, 1, 5.0), 0);
    QVERIFY(m_api->accessed().isEmpty());

    // A write stores the offset and then activates it, so it can be checked in the active frame of
    // the NC. The axis counts from 1 in the call and from 0 in activeFrame(), so axis 1 is found
    // at index 0.
    QCOMPARE(api().writeWorkOffset(0, 1, 5.5), 0);
    QCOMPARE(api().writeWorkOffset(1, 2, 0.25), 0);
    QCOMPARE(api().writeWorkOffset(2, 3, 90.0), 0);
    QCOMPARE(CVirtualNc::instance()->activeFrame(0, 0).coarse, 5.5);
    QCOMPARE(CVirtualNc::instance()->activeFrame(0, 1).fine, 0.25);
    QCOMPARE(CVirtualNc::instance()->activeFrame(0, 2).rotation, 90.0);
    QCOMPARE(api().readWorkOffset(0, 1, value), 0);
    QCOMPARE(value, 5.5);
    QCOMPARE(api().readWorkOffset(1, 2, value), 0);
    QCOMPARE(value, 0.25);

    // A refused write does not activate anything.
    m_api->refused.insert(QStringLiteral("/Channel/UserFrame/linShift[u1,1]"));
    QCOMPARE(api().writeWorkOffset(0, 1, 7.0), -77);
    // The active frame still holds 5.5 from the first write, not the refused 7.
    QCOMPARE(CVirtualNc::instance()->activeFrame(0, 0).coarse, 5.5);
}

void TestSiemensAPI::workOffsetActivationFails()
{
    // Makes just the second step fail: the offset can be written, but activating the user frames
    // reports an error.
    m_api->userFramesResult = NcStatus::SetUserFramesFailed;
    QCOMPARE(api().writeWorkOffset(0, 1, 5.5), -81);
    // The written value is not taken back. After -81 the stored offset reads 5.5 while the active
    // frame is still 0, so the two differ until an activation succeeds.
    double value = 0;
    QCOMPARE(api().readWorkOffset(0, 1, value), 0);
    QCOMPARE(value, 5.5);
    QCOMPARE(CVirtualNc::instance()->activeFrame(0, 0).coarse, 0.0);
}

void TestSiemensAPI::axisList_data()
{
    QTest::addColumn<bool>("includeAll");
    QTest::addColumn<QList<AxisInfoType>>("axes");

    // This entry is in the list before the call and has to stay first, as the axes are appended.
    const AxisInfoType before{9, 0, QStringLiteral("BEFORE"), 0.0};
    // Without includeAll, spindles and axes of other types are left out; types 0 and 1, linear and
    // rotary, remain.
    QTest::newRow("linear and rotary only")
        << false
        << QList<AxisInfoType>{before, {0, 0, QStringLiteral("X"), 0.0}, {1, 1, QStringLiteral("B"), 0.0}};
    // The spindle has type 2, and a type the layer does not know becomes -1. The first field is
    // the position of the axis on the NC, counted from 0.
    QTest::newRow("all axes")
        << true
        << QList<AxisInfoType>{before,
                               {0, 0, QStringLiteral("X"), 0.0},
                               {1, 1, QStringLiteral("B"), 0.0},
                               {2, 2, QStringLiteral("S1"), 0.0},
                               {3, -1, QStringLiteral("W"), 0.0}};
}

void TestSiemensAPI::axisList()
{
    QFETCH(bool, includeAll);
    QFETCH(QList<AxisInfoType>, axes);

    // The order matters: the two axes that the short list leaves out come last, so the indexes of
    // the first two are the same in both rows.
    const QJsonArray model{axis("X", QStringLiteral("linear")), axis("B", QStringLiteral("rotary")),
                           axis("S1", QStringLiteral("spindle")), axis("W", 5)};
    QVERIFY2(m_env->start(modelWithAxes(model)), qPrintable(m_env->errorText()));
    m_api = std::make_unique<CScriptedApi>();
    // Starts with the entry the expected list begins with, so the comparison covers the appending
    // too.
    QList<AxisInfoType> list{axes.first()};
    QCOMPARE(api().getAxisList(list, includeAll), 0);
    QCOMPARE(list, axes);
}

void TestSiemensAPI::axisListErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("answer");  // refused when invalid
    QTest::addColumn<int>("rc");

    QTest::newRow("count unreadable") << QStringLiteral("/Channel/Configuration/numMachAxes[u1,1]") << QVariant()
                                      << -107;
    // A count of 0 is treated like a count that could not be read, so an empty machine is an error
    // and not an empty list.
    QTest::newRow("no axes") << QStringLiteral("/Channel/Configuration/numMachAxes[u1,1]") << QVariant(0) << -107;
    QTest::newRow("names unreadable") << QStringLiteral("/Channel/GeometricAxis/name[u1,1,2,#6]") << QVariant()
                                      << -106;
    // The number of names has to equal the axis count that went into the address as #6: one name
    // is too few. For the types, seven are turned down just as well, with -105.
    QTest::newRow("too few names") << QStringLiteral("/Channel/GeometricAxis/name[u1,1,2,#6]")
                                   << QVariant(QVariantList{QStringLiteral("X")}) << -106;
    QTest::newRow("types unreadable") << QStringLiteral("/Channel/GeometricAxis/type[u1,1,2,#6]") << QVariant()
                                      << -105;
    QTest::newRow("too many types") << QStringLiteral("/Channel/GeometricAxis/type[u1,1,2,#6]")
                                    << QVariant(QVariantList{0, 0, 0, 0, 0, 0, 0}) << -105;
}

void TestSiemensAPI::axisListErrors()
{
    QFETCH(QString, path);
    QFETCH(QVariant, answer);
    QFETCH(int, rc);

    int count = 0;
    // Asked before the failure is scripted. It makes sure that the machine has the six axes which
    // the #6 in the addresses of the table relies on.
    QCOMPARE(api().getNumMachAxes(count), 0);
    QCOMPARE(count, 6);  // the default machine: X, Y, Z, B, C and a spindle
    if (answer.isValid())
        m_api->answers.insert(path, answer);
    else
        m_api->refused.insert(path);
    QList<AxisInfoType> list;
    QCOMPARE(api().getAxisList(list, true), rc);
    // The list stays empty even when the names were read and only the types failed, so entries are
    // added after all the reads have succeeded.
    QVERIFY(list.isEmpty());
}

// One failed read of the axes (the NC still starting) does not leave the positions
// unreadable for the life of the process.
void TestSiemensAPI::axisPositionsAfterAFailedFirstRead()
{
    const QString names = QStringLiteral("/Channel/GeometricAxis/name[u1,1,2,#6]");
    m_api->refused.insert(names);
    QList<AxisInfoType> axes;
    QCOMPARE(api().getAxisPositions(axes, true), -106);
    QVERIFY(axes.isEmpty());
    // From here on the NC answers again. The same API object has to recover, so a failed read must
    // not be remembered as if it were the axis list.
    m_api->refused.remove(names);
    QCOMPARE(api().getAxisPositions(axes, true), 0);
    QCOMPARE(axes.size(), 6);
}

void TestSiemensAPI::axisPositions()
{
    CVirtualNc* nc = CVirtualNc::instance();
    // The NC counts axes from 0 here. The positions are set on X and C, the first and the fifth
    // axis, so a shifted assignment would show.
    QCOMPARE(nc->setAxisPosition(0, 10.5), 0L);
    QCOMPARE(nc->setAxisPosition(4, -45.0), 0L);
    QList<AxisInfoType> all;
    QCOMPARE(api().getAxisPositions(all, true), 0);
    QCOMPARE(all.size(), 6);
    QCOMPARE(all.at(0).name, QStringLiteral("X"));
    QCOMPARE(all.at(0).position, 10.5);
    QCOMPARE(all.at(4).position, -45.0);
    QCOMPARE(all.at(5).type, 2);

    // The axes are read once; only the positions are read again.
    m_api->reads.clear();
    QCOMPARE(nc->setAxisPosition(1, 2.0), 0L);
    QList<AxisInfoType> withoutSpindle;
    QCOMPARE(api().getAxisPositions(withoutSpindle, false), 0);
    // All six positions are read even though the spindle is not wanted, because the positions are
    // matched to the axes by index. Filtering comes after that, which leaves five.
    QCOMPARE(m_api->reads, QStringList{QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,2,#6]")});
    QCOMPARE(withoutSpindle.size(), 5);
    QCOMPARE(withoutSpindle.at(1).position, 2.0);
    QCOMPARE(withoutSpindle.at(4).name, QStringLiteral("C"));

    m_api->refused.insert(QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,2,#6]"));
    QList<AxisInfoType> none;
    // Failed positions have a code of their own, -109. No axis is delivered with an old or empty
    // position.
    QCOMPARE(api().getAxisPositions(none, true), -109);
    QVERIFY(none.isEmpty());
}

void TestSiemensAPI::rParameters()
{
    int count = 0;
    QCOMPARE(api().getNumRParams(count), 0);
    QVERIFY(count >= 100);
    QList<double> values;
    for (int i = 0; i < 10; ++i)
        values.append(i * 1.5);
    // R5 to R14 get 0, 1.5, 3 and so on up to 13.5, so R6, which is read on its own below, has to
    // hold 1.5.
    QCOMPARE(api().writeRParams(5, 10, values), 0);
    QList<double> read{-1.0};
    QCOMPARE(api().readRParams(5, 10, read), 0);
    QCOMPARE(read, QList<double>{-1.0} + values);
    double single = 0;
    QCOMPARE(api().readRParam(6, single), 0);
    QCOMPARE(single, 1.5);
    // R0 is a valid parameter, so zero must not be turned down as a missing number.
    QCOMPARE(api().writeRParam(0, -3.25), 0);
    QCOMPARE(CNcTestEnvironment::ncValue(QStringLiteral("/Channel/Parameter/r[u1,0]")), QVariant(-3.25));
    QList<double> past;
    // Starts 5 below the count and asks for 10, which runs past the last parameter. The read fails
    // as a whole and does not deliver the parameters that exist.
    QCOMPARE(api().readRParams(count - 5, 10, past), -78);
    QVERIFY(past.isEmpty());
}

void TestSiemensAPI::valuesSurviveARestart()
{
    QCOMPARE(api().writeRParam(7, 12.5), 0);
    QCOMPARE(api().writeTvxVar(9, -4.25), 0);
    // The API object is dropped before the NC goes down, and a new one is made once it runs again,
    // so the values can come only from the NC and not from the old object.
    m_api.reset();
    QVERIFY2(m_env->restartNc(), qPrintable(m_env->errorText()));
    m_api = std::make_unique<CScriptedApi>();
    double value = 0;
    QCOMPARE(api().readRParam(7, value), 0);
    QCOMPARE(value, 12.5);
    QCOMPARE(api().readTvxVar(9, value), 0);
    QCOMPARE(value, -4.25);
}

void TestSiemensAPI::selectedProgram()
{
    const QString program = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/PART_1.MPF");
    // The folder has to be there before the file is created in it, and the file before it can be
    // selected.
    QCOMPARE(api().createFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD")), 0L);
    QCOMPARE(api().createFile(program), 0L);
    QCOMPARE(api().selectProgram(program, 1), 0L);

    QString text;
    // The flag chooses the form: false gives the internal path with its _N_ prefixes and
    // underscores, true the logical one that selectProgram() was called with.
    QCOMPARE(api().getSelectedProgram(text, false), 0L);
    QCOMPARE(text, QStringLiteral("/_N_WKS_DIR/_N_TARVEX_WPD/_N_PART_1_MPF"));
    QCOMPARE(api().getSelectedProgram(text, true), 0L);
    QCOMPARE(text, program);
    QCOMPARE(api().getSelectedProgramName(text, false), 0L);
    QCOMPARE(text, QStringLiteral("_N_PART_1_MPF"));
    // The logical name comes without its suffix, while the internal name above keeps _MPF. Name
    // and folder together therefore do not give back the full logical path.
    QCOMPARE(api().getSelectedProgramName(text, true), 0L);
    QCOMPARE(text, QStringLiteral("PART_1"));
    // Both forms of the folder end with a slash, so a file name can be appended directly.
    QCOMPARE(api().getSelectedProgramFolder(text, false), 0L);
    QCOMPARE(text, QStringLiteral("/_N_WKS_DIR/_N_TARVEX_WPD/"));
    QCOMPARE(api().getSelectedProgramFolder(text, true), 0L);
    QCOMPARE(text, QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/"));

    // The getters rely on this one variable. When it cannot be read, the code of the read is
    // returned and the text of the caller stays.
    m_api->refused.insert(QStringLiteral("/Channel/ProgramInfo/selectedWorkPProg[u1,1]"));
    text = QStringLiteral("kept");
    QCOMPARE(api().getSelectedProgramName(text, true), -78L);
    QCOMPARE(text, QStringLiteral("kept"));
}

void TestSiemensAPI::changeSuffix_data()
{
    QTest::addColumn<QString>("name");       // relative to the test folder
    QTest::addColumn<QString>("newSuffix");
    QTest::addColumn<QString>("renamed");

    QTest::newRow("request answered") << "req/M1.req" << ".REC" << "req/M1.REC";
    // Just the part after the last dot is replaced, so "a.b" survives.
    QTest::newRow("last suffix only") << "req/a.b.req" << ".REP" << "req/a.b.REP";
    QTest::newRow("no dot appends") << "req/M2" << ".REP" << "req/M2.REP";
    // The dot in "req.d" belongs to the folder. Searching the whole path for the last dot would
    // cut it down to "req" and rename the file to somewhere else.
    QTest::newRow("no dot in the name, dot in the folder") << "req.d/M3" << ".REP" << "req.d/M3.REP";
    QTest::newRow("name is only a suffix") << "req/.tmp" << ".REC" << "req/.REC";
    QTest::newRow("bare suffix") << ".tmp" << ".REC" << ".REC";
}

void TestSiemensAPI::changeSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, newSuffix);
    QFETCH(QString, renamed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString workDir = QDir::currentPath();
    // A bare name such as ".tmp" is resolved against the working directory, so that has to be the
    // test folder while the files are written and renamed.
    QVERIFY(QDir::setCurrent(dir.path()));
    // An answer of an earlier run is in the way every time: it is overwritten.
    for (const QString& file : {name, renamed}) {
        // For a bare name the path is "." and nothing has to be made; otherwise this creates "req"
        // or "req.d".
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The two contents tell the files apart afterwards. The file object closes at the end of
        // each pass, so the text is on disk before the rename.
        out.write(file == name ? "request" : "old answer");
    }
    // A bare relative name goes to the file service as written; the others as full paths.
    const bool bare = !name.contains(QLatin1Char('/'));
    const long rc = api().changeSuffix(bare ? name : dir.filePath(name), newSuffix);
    // The working directory belongs to the whole process, so it is put back before the result is
    // compared; a failing comparison ends the function at once.
    QVERIFY(QDir::setCurrent(workDir));
    QCOMPARE(rc, 0L);
    QVERIFY(!QFile::exists(dir.filePath(name)));
    QFile result(dir.filePath(renamed));
    QVERIFY(result.open(QIODevice::ReadOnly));
    // Finding "request" under the new name proves that the file was renamed over the old answer
    // and that the old content is gone.
    QCOMPARE(result.readAll(), QByteArray("request"));
}

void TestSiemensAPI::listFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* file : {"b.req", "a.REQ", "c.txt", "noext"}) {
        QFile out(dir.filePath(QLatin1String(file)));
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    // A folder whose name ends in the wanted suffix: both listings below have to leave it out.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("d.req")));

    QStringList names{QStringLiteral("before")};
    QCOMPARE(api().listFolder(dir.path(), QStringLiteral(".req"), names), 0L);
    // The earlier entry stays and two files are added, as the suffix is compared without regard to
    // case. The order of the files is not fixed, so they are looked up with contains().
    QCOMPARE(names.size(), 3);
    QCOMPARE(names.first(), QStringLiteral("before"));
    QVERIFY(names.contains(QStringLiteral("a.REQ")));
    QVERIFY(names.contains(QStringLiteral("b.req")));

    QStringList all;
    // An empty suffix switches the filter off, so the file without an extension is listed as well.
    QCOMPARE(api().listFolder(dir.path(), QString(), all), 0L);
    QCOMPARE(all.size(), 4);
    QVERIFY(!all.contains(QStringLiteral("d.req")));

    QStringList missing;
    // Only the failure itself is checked and not its code. The list has to stay empty.
    QVERIFY(api().listFolder(dir.filePath(QStringLiteral("missing")), QString(), missing) != 0L);
    QVERIFY(missing.isEmpty());
}

void TestSiemensAPI::fileServiceCodes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = dir.filePath(QStringLiteral("PROG.MPF"));
    QFile out(local);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("G0 X0\nM30\n");
    // Closed by hand, because the file is copied while the object still exists and buffered text
    // might not be on disk yet.
    out.close();

    bool flag = false;
    // The answer is in the flag and the return value tells only whether the question could be
    // asked. A local path is therefore 0 with false, not an error.
    QCOMPARE(api().isPathNC(QStringLiteral("//NC/MPF.DIR/PROG.MPF"), flag), 0L);
    QVERIFY(flag);
    QCOMPARE(api().isPathNC(local, flag), 0L);
    QVERIFY(!flag);
    // A file that is not there is also a success with the flag at false, so callers have to check
    // both.
    QCOMPARE(api().exists(QStringLiteral("//NC/MPF.DIR/PROG.MPF"), flag), 0L);
    QVERIFY(!flag);
    QCOMPARE(api().copyFile(local, QStringLiteral("//NC/MPF.DIR/PROG.MPF")), 0L);
    QCOMPARE(api().copyFile(local, QStringLiteral("//NC/MPF.DIR/PROG.MPF")), 0L);  // overwrites
    QCOMPARE(api().exists(QStringLiteral("//NC/MPF.DIR/PROG.MPF"), flag), 0L);
    QVERIFY(flag);
    QString real;
    // The real path is the internal form: //NC falls away, and MPF.DIR becomes _N_MPF_DIR. The
    // next call turns it back and has to give exactly the path it came from.
    QCOMPARE(api().getRealPath(QStringLiteral("//NC/MPF.DIR/PROG.MPF"), real), 0L);
    QCOMPARE(real, QStringLiteral("/_N_MPF_DIR/_N_PROG_MPF"));
    QString logical;
    QCOMPARE(api().getLogicalPath(real, logical), 0L);
    QCOMPARE(logical, QStringLiteral("//NC/MPF.DIR/PROG.MPF"));
    QCOMPARE(api().moveFile(QStringLiteral("//NC/MPF.DIR/PROG.MPF"), QStringLiteral("//NC/MPF.DIR/MOVED.MPF")), 0L);
    QCOMPARE(api().removeFile(QStringLiteral("//NC/MPF.DIR/MOVED.MPF")), 0L);
    QCOMPARE(api().exists(QStringLiteral("//NC/MPF.DIR/MOVED.MPF"), flag), 0L);
    QVERIFY(!flag);

    // The service's own codes come back unchanged.
    const QString tooLong = QStringLiteral("//NC/MPF.DIR/A_NAME_LONGER_THAN_THE_NC_ALLOWS.MPF");
    // The results are held in a long, unlike the small negative codes of the variable reads, and
    // the same code comes back for a file name and a folder name that are too long.
    QCOMPARE(api().copyFile(local, tooLong), 0x81501031L);
    QCOMPARE(api().createFolder(QStringLiteral("//NC/WKS.DIR/A_FOLDER_NAME_LONGER_THAN_ALLOWED.WPD")), 0x81501031L);
}

QTEST_GUILESS_MAIN(TestSiemensAPI)
#include "tst_siemensapi.moc"
