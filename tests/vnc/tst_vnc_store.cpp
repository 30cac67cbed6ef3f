/*
 * Starts and destroys several NCs on one installation directory and checks what passes from one to
 * the next through the store file vnc/retentive.json. init() prepares only the directory, so a
 * test can place a store, a model or a definition file before the first start. startNc() serves
 * the tests that expect a start to succeed, while those for faulty models call start() themselves
 * to examine the error text. Destroying an NC writes its pending data, so the old one has to be
 * gone before its successor starts.
 */
#include "NcTestInstallation.h"

#include <NcErrors.h>
#include <VirtualNc.h>

#include <QtTest>

#include <memory>
#include <set>

#include <sys/stat.h>

namespace {

// Prefix for variables defined with DEF NCK. Those defined with DEF CHAN, such as TVX_B, are
// addressed under _N_CH_GD3_ACX instead.
const QString Gud = QStringLiteral("/NC/_N_NC_GD3_ACX/");

// Smaller than the default model on purpose: one axis and ten R parameters. A store written with
// the default model then holds more than this machine has room for.
const char* const MinimalModel = R"({
  "nckType": 0,
  "channel": { "axes": [ { "name": "X", "type": "linear", "geometry": true } ], "rParameters": 10 }
})";

} // namespace

// Retentive memory across restarts, the process-wide NC and the machine
// model's error reports.
class TestVncStore final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keepsRetentiveDataAcrossRestarts();
    void writesRetentiveDataOnceTheEventLoopRuns();
    void gathersWritesIntoFewStoreWrites();
    void startsFromTheModelWithoutStore();
    void setsACorruptStoreAside();
    void keepsFramesOfAxesThatRemain();
    void reportsModelSyntaxErrorsWithPosition_data();
    void reportsModelSyntaxErrorsWithPosition();
    void reportsWrongModelMembers_data();
    void reportsWrongModelMembers();
    void offersOneProcessWideNc();

private:
    // Returns null when the start fails, so callers check the pointer before they use it.
    std::unique_ptr<CVirtualNc> startNc(const QString& model = CNcTestInstallation::defaultModel());
    QString storeFile() const { return m_installation->path() + QStringLiteral("/vnc/retentive.json"); }

    std::unique_ptr<CNcTestInstallation> m_installation;
};

void TestVncStore::init()
{
    m_installation = std::make_unique<CNcTestInstallation>();
    QVERIFY(m_installation->isValid());
}

void TestVncStore::cleanup()
{
    // Only offersOneProcessWideNc() creates this instance. Dropping it after every test keeps a
    // failure halfway through that one from leaving an NC behind on a directory that is about to
    // go.
    CVirtualNc::resetInstance();
    m_installation->keepOnFailure();
    m_installation.reset();
}

std::unique_ptr<CVirtualNc> TestVncStore::startNc(const QString& model)
{
    auto nc = std::make_unique<CVirtualNc>();
    QString errInfo;
    if (!nc->start(m_installation->path(), model, errInfo)) {
        // QVERIFY cannot be used in a function that returns a value, so the reason is printed here
        // and the caller's check of the pointer fails the test.
        qWarning("%s", qPrintable(errInfo));
        return nullptr;
    }
    return nc;
}

void TestVncStore::keepsRetentiveDataAcrossRestarts()
{
    {
        // The inner block ends the life of this NC and so makes it write its store before the
        // second one starts.
        auto nc = startNc();
        QVERIFY(nc);
        // The directory vnc/nc of the installation is what the NC shows as //NC, so this file can
        // be activated below as //NC/DEF.DIR/UGUD.DEF.
        m_installation->writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"),
                                  "DEF NCK INT TVX_VINT[5]\nDEF NCK STRING[32] TVX_TEXT\nDEF CHAN BOOL TVX_B\n");
        QString errInfo;
        QCOMPARE(nc->activateDefinitionFile(QStringLiteral("//NC/DEF.DIR/UGUD.DEF"), errInfo), NcError::Ok);
        // Row 2 with two values sets the second and third of five elements, which read back as 0,
        // 3, 4, 0, 0.
        QCOMPARE(nc->write(Gud + QStringLiteral("TVX_VINT[2,2]"), QVariantList{3, 4}), NcError::Ok);
        QCOMPARE(nc->write(Gud + QStringLiteral("TVX_TEXT"), QStringLiteral("kept")), NcError::Ok);
        QCOMPARE(nc->write(QStringLiteral("/NC/_N_CH_GD3_ACX/TVX_B"), true), NcError::Ok);
        // R parameters count from 0, unlike the rows of the arrays above: this sets R0 to 1.25 and
        // R1 to -2.5.
        QCOMPARE(nc->write(QStringLiteral("/Channel/Parameter/r[u1,0,#2]"), QVariantList{1.25, -2.5}), NcError::Ok);
        // With six axes, row 8 is the second axis of frame 1: 2 + 1 * 6. Counted from 0 that axis
        // is number 1, hence activeFrame(1, 1) after the restart.
        QCOMPARE(nc->write(QStringLiteral("/Channel/UserFrame/linShiftFine[u1,8]"), 0.125), NcError::Ok);
        QCOMPARE(nc->write(QStringLiteral("/Tool/Compensation/edgeData[u1,c12,12]"), -0.05), NcError::Ok);
        QCOMPARE(nc->fileSystem().createFile(QStringLiteral("//NC/MPF.DIR/MAIN.MPF"), false), NcError::Ok);
        QCOMPARE(nc->selectProgram(QStringLiteral("//NC/MPF.DIR/MAIN.MPF"), 1), NcError::Ok);
        // Positions are not retentive.
        QCOMPARE(nc->setAxisPosition(0, 99.0), NcError::Ok);
    }
    // The definition file may change on the NC; what was activated stays.
    m_installation->writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"), "DEF NCK INT OTHER\n");
    auto nc = startNc();
    QVERIFY(nc);
    // An empty warning shows that the store was found readable. Otherwise the NC would start with
    // the model's values and only the later comparisons would tell.
    QVERIFY(nc->storeWarning().isEmpty());
    QVariant value;
    QCOMPARE(nc->read(Gud + QStringLiteral("TVX_VINT[1,5]"), value), NcError::Ok);
    QCOMPARE(value, QVariant(QVariantList{0, 3, 4, 0, 0}));
    QCOMPARE(nc->read(Gud + QStringLiteral("TVX_TEXT"), value), NcError::Ok);
    QCOMPARE(value, QVariant(QStringLiteral("kept")));
    // The declared length of 32 is kept along with the value: 33 characters are still too many
    // after the restart.
    QCOMPARE(nc->write(Gud + QStringLiteral("TVX_TEXT"), QString(33, QLatin1Char('x'))), NcError::StringTooLong);
    QCOMPARE(nc->read(QStringLiteral("/NC/_N_CH_GD3_ACX/TVX_B"), value), NcError::Ok);
    QCOMPARE(value, QVariant(true));
    // A changed definition file has no effect until it is activated, so the new name is unknown.
    QCOMPARE(nc->read(Gud + QStringLiteral("OTHER"), value), NcError::UnknownVariable);
    QCOMPARE(nc->read(QStringLiteral("/Channel/Parameter/r[u1,0,#2]"), value), NcError::Ok);
    QCOMPARE(value, QVariant(QVariantList{1.25, -2.5}));
    QCOMPARE(nc->read(QStringLiteral("/Channel/UserFrame/linShiftFine[u1,8]"), value), NcError::Ok);
    QCOMPARE(value, QVariant(0.125));
    // Frame values are in effect after a restart.
    QCOMPARE(nc->activeFrame(1, 1).fine, 0.125);
    QCOMPARE(nc->read(QStringLiteral("/Tool/Compensation/edgeData[u1,c12,12]"), value), NcError::Ok);
    QCOMPARE(value, QVariant(-0.05));
    // The selection is retentive too and is reported in the NC's internal spelling, not in the
    // form passed to selectProgram().
    QCOMPARE(nc->selectedProgram(), QStringLiteral("/_N_MPF_DIR/_N_MAIN_MPF"));
    QCOMPARE(nc->read(QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,2]"), value), NcError::Ok);
    // The position is back at the model's 0.0 and not at the 99.0 set before the restart.
    QCOMPARE(value, QVariant(0.0));
}

void TestVncStore::writesRetentiveDataOnceTheEventLoopRuns()
{
    auto nc = startNc();
    QVERIFY(nc);
    QCOMPARE(nc->write(QStringLiteral("/Channel/Parameter/r[u1,4]"), 8.0), NcError::Ok);
    // write() does not create the file at once. QTRY_VERIFY runs the event loop until the file
    // appears or its timeout expires, and the NC stays alive, so the store cannot come from a
    // stop.
    QTRY_VERIFY(QFileInfo::exists(storeFile()));
    QFile store(storeFile());
    QVERIFY(store.open(QIODevice::ReadOnly));
    const QJsonObject data = QJsonDocument::fromJson(store.readAll()).object();
    // The array index is the number of the R parameter.
    QCOMPARE(data.value(QStringLiteral("rParameters")).toArray().at(4).toDouble(), 8.0);
}

// A client writing R parameters back to back while the event loop runs must not
// cost one replacement of the store file (a write and a sync) per write.
void TestVncStore::gathersWritesIntoFewStoreWrites()
{
    auto nc = startNc();
    QVERIFY(nc);
    std::set<ino_t> versions; // every replacement of the file is a new inode
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(nc->write(QStringLiteral("/Channel/Parameter/r[u1,4]"), double(i)), NcError::Ok);
        // Runs the event loop after each write, which gives the NC twenty chances to store.
        QTest::qWait(5);
        struct stat info {};
        // The call fails until the first store has been written, and such a round counts nothing.
        if (::stat(QFile::encodeName(storeFile()).constData(), &info) == 0)
            versions.insert(info.st_ino);
    }
    const qint64 elapsedMs = timer.elapsed();
    nc.reset(); // a clean stop writes what is still pending
    // Allows one store per full 100 ms and one more. A run of 100 ms permits 2, a slow one of 350
    // ms permits 4, while a store for every write could reach 20. Measuring the time keeps the
    // limit fair on a loaded machine.
    QVERIFY2(versions.size() <= static_cast<std::size_t>(elapsedMs / 100 + 1),
             qPrintable(QStringLiteral("%1 store writes in %2 ms").arg(versions.size()).arg(elapsedMs)));
    QFile store(storeFile());
    QVERIFY(store.open(QIODevice::ReadOnly));
    const QJsonObject data = QJsonDocument::fromJson(store.readAll()).object();
    // The last value of the loop must be in the file, even if it was still pending when the NC was
    // stopped.
    QCOMPARE(data.value(QStringLiteral("rParameters")).toArray().at(4).toDouble(), 19.0);
}

void TestVncStore::startsFromTheModelWithoutStore()
{
    auto nc = startNc();
    QVERIFY(nc);
    // A missing store is the normal first start and gives no warning, unlike an unreadable one.
    QVERIFY(nc->storeWarning().isEmpty());
    QVariant value;
    QCOMPARE(nc->read(QStringLiteral("/Channel/Parameter/r[u1,0,#3]"), value), NcError::Ok);
    QCOMPARE(value, QVariant(QVariantList{0.0, 0.0, 0.0}));
    QVERIFY(nc->gudVariables(3).isEmpty());
}

void TestVncStore::setsACorruptStoreAside()
{
    // The JSON breaks off in the middle of the array, as in a file that was only partly written.
    m_installation->writeFile(QStringLiteral("vnc/retentive.json"), "{\"rParameters\": [1, 2,");
    // Has to be set up before the start that prints the message. Qt Test also fails the test if
    // the expected message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("retentive store .* cannot be read")));
    auto nc = startNc();
    QVERIFY(nc);
    QVERIFY(nc->storeWarning().contains(QStringLiteral("retentive.json.corrupt")));
    QVERIFY(QFileInfo::exists(storeFile() + QStringLiteral(".corrupt")));
    // The unreadable file is kept under the new name, and the old name is free for the next store.
    QVERIFY(!QFileInfo::exists(storeFile()));
    QVariant value;
    QCOMPARE(nc->read(QStringLiteral("/Channel/Parameter/r[u1,0]"), value), NcError::Ok);
    // R0 is 0 and not the 1 that stands in the readable part: a corrupt store is discarded as a
    // whole.
    QCOMPARE(value, QVariant(0.0));
    // The NC goes on and writes a sound store again.
    QCOMPARE(nc->write(QStringLiteral("/Channel/Parameter/r[u1,0]"), 5.0), NcError::Ok);
    // Must come before the assignment. startNc() runs before the old pointer is released, so the
    // new NC would otherwise read the store before the old one had written R0.
    nc.reset();
    nc = startNc();
    QVERIFY(nc);
    QVERIFY(nc->storeWarning().isEmpty());
    QCOMPARE(nc->read(QStringLiteral("/Channel/Parameter/r[u1,0]"), value), NcError::Ok);
    QCOMPARE(value, QVariant(5.0));
}

void TestVncStore::keepsFramesOfAxesThatRemain()
{
    {
        auto nc = startNc();
        QVERIFY(nc);
        // Frame 2, axis X (1 of 6): row 1 + 2 * 6.
        QCOMPARE(nc->write(QStringLiteral("/Channel/UserFrame/linShift[u1,13]"), 4.0), NcError::Ok);
        // R50 does not exist in the small model, which ends at R9.
        QCOMPARE(nc->write(QStringLiteral("/Channel/Parameter/r[u1,50]"), 1.0), NcError::Ok);
    }
    const QString model = m_installation->writeFile(QStringLiteral("small.json"), MinimalModel);
    // The start must succeed although the store holds frames of five axes and R parameters that
    // this model lacks.
    auto nc = startNc(model);
    QVERIFY(nc);
    QVariant value;
    // The same frame of X is row 1 + 2 * 1 with one axis.
    QCOMPARE(nc->read(QStringLiteral("/Channel/UserFrame/linShift[u1,3]"), value), NcError::Ok);
    // Values follow frame and axis, not the row number. In the six-axis layout row 3 was the third
    // axis of frame 0, which was not written.
    QCOMPARE(value, QVariant(4.0));
    QCOMPARE(nc->read(QStringLiteral("/Channel/Parameter/r[u1,0,#10]"), value), NcError::Ok);
    // All ten parameters can be read, so the surplus ones in the store do not extend the range.
    QCOMPARE(value.toList().size(), 10);
}

void TestVncStore::reportsModelSyntaxErrorsWithPosition_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("position"); // line, and the column where it is exact
    QTest::newRow("missing comma") << QByteArray("{\n  \"nckType\": 0\n  \"channel\": {}\n}\n") << ":3:\\d+: ";
    QTest::newRow("unclosed object") << QByteArray("{ \"nckType\": 0,\n") << ":2:1: ";
    // Four spaces, the nine characters of the quoted name, the colon and a space fill columns 1 to
    // 15, so the bad value starts at 16.
    QTest::newRow("bad value") << QByteArray("{\n\n    \"nckType\": zero }") << ":3:16: ";
}

void TestVncStore::reportsModelSyntaxErrorsWithPosition()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, position);
    const QString model = m_installation->writeFile(QStringLiteral("broken.json"), content);
    CVirtualNc nc;
    QString errInfo;
    QVERIFY(!nc.start(m_installation->path(), model, errInfo));
    // The path is escaped because its dots would match any character. The position stays
    // unescaped, since a row may hold a pattern such as \d+.
    const QRegularExpression expected(QStringLiteral("^") + QRegularExpression::escape(model) + position);
    QVERIFY2(expected.match(errInfo).hasMatch(), qPrintable(errInfo));
    QVERIFY(!nc.isRunning());
}

void TestVncStore::reportsWrongModelMembers_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("member");
    QTest::newRow("no channel") << QByteArray("{}") << "channel";
    QTest::newRow("no axes") << QByteArray(R"({"channel": {"axes": []}})") << "channel.axes";
    // The type may be given as a word or as a number: "linear" and 0 both pass in the rows below,
    // while an unknown word is refused.
    QTest::newRow("axis type") << QByteArray(R"({"channel": {"axes": [{"name": "X", "type": "round"}]}})")
                               << "channel.axes[0].type";
    // X and x count as the same name, and the second entry is the one reported.
    QTest::newRow("axis twice")
        << QByteArray(R"({"channel": {"axes": [{"name": "X", "type": "linear"}, {"name": "x", "type": 0}]}})")
        << "channel.axes[1].name";
    QTest::newRow("negative R count")
        << QByteArray(R"({"channel": {"axes": [{"name": "X", "type": "linear"}], "rParameters": -1}})")
        << "channel.rParameters";
    QTest::newRow("T number twice")
        << QByteArray(R"({"channel": {"axes": [{"name": "X", "type": 0}]},
                          "tools": [{"ident": "A", "tNo": 1}, {"ident": "B", "tNo": 1}]})")
        << "tools[1].tNo";
    QTest::newRow("edge parameter 26")
        << QByteArray(R"({"channel": {"axes": [{"name": "X", "type": 0}]},
                          "tools": [{"ident": "A", "tNo": 1, "edge": {"26": 1.0}}]})")
        << "tools[0].edge.26";
    QTest::newRow("frame of unknown axis")
        << QByteArray(R"({"channel": {"axes": [{"name": "X", "type": 0}]},
                          "userFrames": [{"frame": 1, "axis": "Q"}]})")
        << "userFrames[0].axis";
    QTest::newRow("frame 100")
        << QByteArray(R"({"channel": {"axes": [{"name": "X", "type": 0}]},
                          "userFrames": [{"frame": 100, "axis": "X"}]})")
        << "userFrames[0].frame";
    // 2.5 does not fit the type INT. The error names the value as a whole and not the element
    // within the array.
    QTest::newRow("machine data type")
        << QByteArray(R"({"channel": {"axes": [{"name": "X", "type": 0}]},
                          "machineData": {"channel": {"$MC_X": {"type": "INT", "value": [1, 2.5]}}}})")
        << "machineData.channel.$MC_X.value";
    // The entry names a host but no share on it.
    QTest::newRow("share") << QByteArray(R"({"channel": {"axes": [{"name": "X", "type": 0}]},
                                           "networkShares": ["//host"]})")
                           << "networkShares[0]";
}

void TestVncStore::reportsWrongModelMembers()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, member);
    const QString model = m_installation->writeFile(QStringLiteral("wrong.json"), content);
    CVirtualNc nc;
    QString errInfo;
    QVERIFY(!nc.start(m_installation->path(), model, errInfo));
    // The separator after the member makes the match exact: "channel: " does not accept an error
    // reported for channel.axes.
    QVERIFY2(errInfo.startsWith(model + QStringLiteral(": ") + member + QStringLiteral(": ")), qPrintable(errInfo));
}

void TestVncStore::offersOneProcessWideNc()
{
    const QString broken = m_installation->writeFile(QStringLiteral("broken.json"), "{");
    QString errInfo;
    QVERIFY(!CVirtualNc::initInstance(m_installation->path(), broken, errInfo));
    // A failed initInstance() leaves no half-started NC behind.
    QVERIFY(!CVirtualNc::instance());
    QVERIFY(CVirtualNc::initInstance(m_installation->path(), CNcTestInstallation::defaultModel(), errInfo));
    QVERIFY(CVirtualNc::instance());
    QCOMPARE(CVirtualNc::instance()->write(QStringLiteral("/Channel/Parameter/r[u1,1]"), 3.0), NcError::Ok);
    // A new instance reads what the old one kept.
    QVERIFY(CVirtualNc::initInstance(m_installation->path(), CNcTestInstallation::defaultModel(), errInfo));
    QVariant value;
    // The second initInstance() replaced a running NC without resetInstance() in between. Reading
    // 3.0 shows that the old one stored its data before the new one loaded it.
    QCOMPARE(CVirtualNc::instance()->read(QStringLiteral("/Channel/Parameter/r[u1,1]"), value), NcError::Ok);
    QCOMPARE(value, QVariant(3.0));
    CVirtualNc::resetInstance();
    QVERIFY(!CVirtualNc::instance());
}

// The QCoreApplication made here provides the event loop that QTRY_VERIFY and qWait depend on.
QTEST_GUILESS_MAIN(TestVncStore)
#include "tst_vnc_store.moc"
