// The machine description: the Operate version file, the collection from the NC with its failure
// messages, and both XML documents byte for byte.

#include "LogCapture.h"
#include "NcTestEnvironment.h"
#include "ScriptedApi.h"

#include "api/MachineInfo.h"

#include <VirtualNc.h>

#include <QFile>
#include <QJsonArray>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

// The version text sits between line breaks and spaces, so a reader has to trim it to get
// V04.95.01. The Product element before it checks that siblings of Version are passed over.
const QByteArray kVersionFile = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                "<info>\n"
                                "  <Product>Operator interface</Product>\n"
                                "  <Version>\n"
                                "    V04.95.01 \n"
                                "  </Version>\n"
                                "</info>\n";

// Both markers are filled by one two-argument arg() call, so marker-like text in a name would not
// be expanded again. Enabled, Min and Max are constant here, so these expectations cover just the
// name and the type.
const QString kAxis = QStringLiteral(
    "<Axis><Name>%1</Name><Type>%2</Type><Enabled>true</Enabled><Min>0</Min><Max>0</Max></Axis>");

// Builds the expected document in the exact order of its elements and axes, since the tests
// compare whole strings. The version is put in before the axis blocks are joined on, so arg()
// never sees the markers of kAxis. A null version gives an empty Version element, not a missing
// one.
QString defaultMachineXml(const QString& version)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Machine>"
                          "<Manufacturer>Siemens</Manufacturer><Model>840D sl</Model>"
                          "<Version>%1</Version><CncType>Milling</CncType><Unit>MM</Unit><Axes>")
               .arg(version)
           + kAxis.arg(QStringLiteral("X"), QStringLiteral("Linear"))
           + kAxis.arg(QStringLiteral("Y"), QStringLiteral("Linear"))
           + kAxis.arg(QStringLiteral("Z"), QStringLiteral("Linear"))
           + kAxis.arg(QStringLiteral("B"), QStringLiteral("Rotary"))
           + kAxis.arg(QStringLiteral("C"), QStringLiteral("Rotary"))
           + kAxis.arg(QStringLiteral("SP"), QStringLiteral("Spindle")) + QStringLiteral("</Axes></Machine>");
}

// The coordinates come in as text, not as numbers, so a row pins the number format as well: "300"
// would not match a document that says "300.0". I, J and K are the same for both the base and the
// part entry.
QString rotab(const char* type, const char* x, const char* y, const char* z)
{
    return QStringLiteral("<Rotab><Type>%1</Type><X>%2</X><Y>%3</Y><Z>%4</Z><I>0</I><J>0</J><K>1</K></Rotab>")
        .arg(QLatin1String(type), QLatin1String(x), QLatin1String(y), QLatin1String(z));
}

QString calibrationXml(const QString& rotabs)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Rotabs>") + rotabs
           + QStringLiteral("</Rotabs>");
}

// The default model with one value of it replaced; an undefined value removes the entry.
QJsonObject changedModel(const QString& area, const QString& key, const QJsonValue& value)
{
    // QJsonObject hands out nested objects as copies. The change is therefore made on the
    // innermost block, and block and machineData are then stored back level by level; without
    // either store the model would come back unchanged.
    QJsonObject model = CNcTestEnvironment::defaultModel();
    if (area.isEmpty()) {
        // An empty area addresses the top level of the model, as for nckType, which does not lie
        // under machineData.
        model[key] = value;
        return model;
    }
    QJsonObject machineData = model.value(QStringLiteral("machineData")).toObject();
    QJsonObject block = machineData.value(area).toObject();
    if (value.isUndefined())
        block.remove(key);
    else
        block[key] = value;
    machineData[area] = block;
    model[QStringLiteral("machineData")] = machineData;
    return model;
}

// Wraps a value the way the machineData entries hold it, with its type beside it: datum("INT", 3)
// gives {"type": "INT", "value": 3}.
QJsonValue datum(const char* type, const QJsonValue& value)
{
    return QJsonObject{{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("value"), value}};
}

} // namespace

// Runs CMachineInfo against a virtual NC that is set up anew for each test function and each data
// row, as QtTest calls init() and cleanup() around both. Data goes from the NC model through
// CScriptedApi into a MachineInfoType and from there into XML. Reads are made to fail by listing
// their address in the scripted API, and the captured log shows which step reported an error.
class TestMachineInfo final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readVersion_data();
    void readVersion();
    void readVersionWithoutPath();

    void machineConfigOfTheDefaultMachine();
    void machineConfigVariants_data();
    void machineConfigVariants();
    void machineConfigKeepsTheDocumentWellFormed();
    void machineConfigRefusesTextsXmlCannotCarry_data();
    void machineConfigRefusesTextsXmlCannotCarry();
    void collectionFailures_data();
    void collectionFailures();

    void calibrationOfTheDefaultMachine();
    void calibrationVariants_data();
    void calibrationVariants();

private:
    // Uses one fixed name inside the temporary folder, so a second call in the same test replaces
    // the file of the first.
    QString writeVersionFile(const QByteArray& content);
    // Returns an error text in place of the document when a step fails. A comparison with the
    // expected XML then fails and prints the reason.
    QString machineXml(const QString& versionsXmlPath);

    // Owns the folder on disk: destroying the object deletes the version file with it, so paths
    // from writeVersionFile() are valid until cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CNcTestEnvironment> m_env;
    std::unique_ptr<CScriptedApi> m_api;
    std::unique_ptr<CLogCapture> m_log;
};

void TestMachineInfo::init()
{
    // The environment has to run before the API object is made. The log capture comes last, so the
    // comparisons in the tests start from the messages of the test itself.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_env = std::make_unique<CNcTestEnvironment>();
    QVERIFY2(m_env->start(), qPrintable(m_env->errorText()));
    m_api = std::make_unique<CScriptedApi>();
    m_log = std::make_unique<CLogCapture>();
}

void TestMachineInfo::cleanup()
{
    // Takes things down in the reverse order of init(). The API object goes before the virtual NC
    // it reads from, and the NC before its environment.
    m_log.reset();
    m_api.reset();
    // The virtual NC is a static instance that no member here owns, so it has to be reset by hand;
    // otherwise its state could reach the next row.
    CVirtualNc::resetInstance();
    m_env.reset();
    m_dir.reset();
}

QString TestMachineInfo::writeVersionFile(const QByteArray& content)
{
    const QString path = m_dir->filePath(QStringLiteral("versions.xml"));
    QFile file(path);
    // Truncation matters when the new content is shorter than the old: a rest of the earlier XML
    // would otherwise stay behind it.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

QString TestMachineInfo::machineXml(const QString& versionsXmlPath)
{
    MachineInfoType info;
    // A return of 0 does not mean that all fields were read. collectionFailures() shows 0 with one
    // step failed, so callers also have to look at the log.
    if (m_api->getMachineInfo(info, versionsXmlPath) != 0)
        return QStringLiteral("getMachineInfo did not return 0");
    QString xml;
    QString errInfo;
    if (!CMachineInfo::appendMachineConfigXml(info, xml, errInfo))
        return errInfo;
    return xml;
}

void TestMachineInfo::readVersion_data()
{
    // The codes tell the cases apart: -82 when the file is not there, -96 when it can be opened
    // but yields no version. In the failing rows the output stays empty.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("version");

    QTest::newRow("trimmed") << kVersionFile << 0 << "V04.95.01";
    QTest::newRow("plain") << QByteArray("<info><Version>8.6</Version></info>") << 0 << "8.6";
    // The first match ends the search, so a later Version element does not overwrite it.
    QTest::newRow("first of two") << QByteArray("<info><Version>1</Version><Version>2</Version></info>") << 0
                                  << "1";
    QTest::newRow("entity decoded") << QByteArray("<info><Version>A &amp; B</Version></info>") << 0 << "A & B";
    // The version counts only as a direct child of a root named info. This row breaks the root,
    // the next one the depth, and the one after that the letter case, and all three end in -96.
    QTest::newRow("other root") << QByteArray("<versions><Version>8.6</Version></versions>") << -96 << "";
    QTest::newRow("nested deeper") << QByteArray("<info><hmi><Version>8.6</Version></hmi></info>") << -96 << "";
    QTest::newRow("name case differs") << QByteArray("<info><version>8.6</version></info>") << -96 << "";
    QTest::newRow("empty element") << QByteArray("<info><Version/></info>") << -96 << "";
    QTest::newRow("empty file") << QByteArray() << -96 << "";
    // The wrong end tag stops the parser before it gets to Version. Malformed XML thus has no code
    // of its own and ends like a file without a version.
    QTest::newRow("broken before the version") << QByteArray("<info><a></b><Version>8.6</Version></info>") << -96
                                               << "";
    // The content "missing" is a marker, not file content: readVersion() then picks a path that is
    // never written.
    QTest::newRow("not there") << QByteArray("missing") << -82 << "";
}

void TestMachineInfo::readVersion()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rc);
    QFETCH(QString, version);

    const QString path = content == "missing" ? m_dir->filePath(QStringLiteral("missing.xml"))
                                              : writeVersionFile(content);
    QString read;
    QCOMPARE(CMachineInfo::readVersion(path, read), rc);
    QCOMPARE(read, version);
}

void TestMachineInfo::readVersionWithoutPath()
{
    // The preset text shows that an empty path is turned down before the output is touched.
    QString version = QStringLiteral("kept");
    QCOMPARE(CMachineInfo::readVersion(QString(), version), -93);
    QCOMPARE(version, QStringLiteral("kept"));
}

void TestMachineInfo::machineConfigOfTheDefaultMachine()
{
    // Each takeTexts() below expects just the messages since the call before it, so the three runs
    // can share one log capture.
    QCOMPARE(machineXml(writeVersionFile(kVersionFile)), defaultMachineXml(QStringLiteral("V04.95.01")));
    QCOMPARE(m_log->takeTexts(), QStringList());

    // Without a version file the document carries an empty version.
    QCOMPARE(machineXml(QString()), defaultMachineXml(QString()));
    QCOMPARE(m_log->takeTexts(), QStringList{QStringLiteral("ERR Cannot get version. ErrCode=-93")});
    // Here the file exists but has the wrong root. A version that cannot be read costs a log line
    // and an empty element, never the document.
    QCOMPARE(machineXml(writeVersionFile("<versions><Version>8.6</Version></versions>")),
             defaultMachineXml(QString()));
    QCOMPARE(m_log->takeTexts(), QStringList{QStringLiteral("ERR Cannot get version. ErrCode=-96")});
}

void TestMachineInfo::machineConfigVariants_data()
{
    // Each row changes a single value of the default model and names the one element that has to
    // follow from it. The rest of the document is covered by the comparison of the default
    // machine.
    QTest::addColumn<QJsonObject>("model");
    QTest::addColumn<QString>("element");

    const QString channel = QStringLiteral("channel");
    const QString nck = QStringLiteral("nck");
    const QString technology = QStringLiteral("$MCS_TECHNOLOGY");
    QTest::newRow("840D sl") << changedModel(QString(), QStringLiteral("nckType"), 10700)
                             << "<Model>840D sl</Model>";
    // Zero is a model number of its own and not a sign for "no value". A number that is not known,
    // such as 12345 below, gives an empty Model element instead.
    QTest::newRow("840D pl") << changedModel(QString(), QStringLiteral("nckType"), 0) << "<Model>840D pl</Model>";
    QTest::newRow("802D sl") << changedModel(QString(), QStringLiteral("nckType"), 14000)
                             << "<Model>802D sl T/M</Model>";
    QTest::newRow("ONE-cnci") << changedModel(QString(), QStringLiteral("nckType"), 30000)
                              << "<Model>ONE-cnci</Model>";
    QTest::newRow("unknown nckType") << changedModel(QString(), QStringLiteral("nckType"), 12345)
                                     << "<Model></Model>";
    QTest::newRow("turning") << changedModel(channel, technology, datum("INT", 1)) << "<CncType>Turning</CncType>";
    QTest::newRow("grinding 3") << changedModel(channel, technology, datum("INT", 3))
                                << "<CncType>Grinding</CncType>";
    // The values 3 and 4 share one text. Zero, further down, gives an empty CncType, and none of
    // these cases writes to the log.
    QTest::newRow("grinding 4") << changedModel(channel, technology, datum("INT", 4))
                                << "<CncType>Grinding</CncType>";
    QTest::newRow("no technology") << changedModel(channel, technology, datum("INT", 0)) << "<CncType></CncType>";
    QTest::newRow("inch") << changedModel(nck, QStringLiteral("$MN_SCALING_SYSTEM_IS_METRIC"), datum("BOOL", false))
                          << "<Unit>INCH</Unit>";
    // The axis array lies in the channel object at the top level of the model, which is not the
    // channel block under machineData. changedModel() reaches only the latter with a nested key,
    // so the array is swapped by hand.
    QJsonObject model = CNcTestEnvironment::defaultModel();
    QJsonObject axes = model.value(QStringLiteral("channel")).toObject();
    axes[QStringLiteral("axes")] = QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("X1")},
                                                          {QStringLiteral("type"), QStringLiteral("linear")}},
                                              QJsonObject{{QStringLiteral("name"), QStringLiteral("W")},
                                                          {QStringLiteral("type"), 7}}};
    model[QStringLiteral("channel")] = axes;
    // The type 7 is a number and not one of the type names. The axis stays in the list with an
    // empty Type element, so the number and order of axes do not depend on known types.
    QTest::newRow("other axis type") << model
                                     << "<Axes>" + kAxis.arg(QStringLiteral("X1"), QStringLiteral("Linear"))
                                            + kAxis.arg(QStringLiteral("W"), QString()) + "</Axes>";
}

void TestMachineInfo::machineConfigVariants()
{
    QFETCH(QJsonObject, model);
    QFETCH(QString, element);

    // init() has already started the default model, so this start puts the model of the row in its
    // place. The API object is then made again, so nothing it may have read from the default
    // machine carries over.
    QVERIFY2(m_env->start(model), qPrintable(m_env->errorText()));
    m_api = std::make_unique<CScriptedApi>();
    const QString xml = machineXml(writeVersionFile(kVersionFile));
    QVERIFY2(xml.contains(element), qPrintable(xml));
    // Since contains() looks at one element only, the start and the end are checked too, which
    // would show a document that is cut off.
    QVERIFY(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Machine>")));
    QVERIFY(xml.endsWith(QStringLiteral("</Axes></Machine>")));
    QCOMPARE(m_log->takeTexts(), QStringList());
}

void TestMachineInfo::machineConfigKeepsTheDocumentWellFormed()
{
    MachineInfoType info;
    info.model = QStringLiteral("840D sl");
    info.version = QStringLiteral("V4 <beta> & more");
    info.axes.append(AxisInfoType{0, 0, QStringLiteral("X"), 0.0});
    // The text already in the string shows that the document is appended and does not replace what
    // the caller holds.
    QString xml = QStringLiteral("prefix:");
    QString errInfo;
    QVERIFY(CMachineInfo::appendMachineConfigXml(info, xml, errInfo));
    QVERIFY(xml.startsWith(QStringLiteral("prefix:<?xml")));
    QVERIFY(xml.contains(QStringLiteral("<Version>V4 &lt;beta&gt; &amp; more</Version>")));
    // Skips the 7 characters of "prefix:", because an XML declaration is valid only at the very
    // start of a document.
    QXmlStreamReader reader(xml.mid(7));
    // The reader stops at its first error as well as at the end, so atEnd() alone proves nothing
    // and hasError() has to be asked afterwards.
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
}

void TestMachineInfo::machineConfigRefusesTextsXmlCannotCarry_data()
{
    QTest::addColumn<QString>("axisName");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("errInfo");  // empty: the document is made

    const QString nul = QStringLiteral("X") + QChar(0) + QStringLiteral("Y");
    // The message counts axes from 1, so the bad name at index 1 of the list is reported as axis
    // 2. The code point is given in lower-case hex with at least four digits.
    QTest::newRow("NUL in an axis name") << nul << "V1" << "The text of Name of axis 2 holds U+0000, which XML cannot carry";
    QTest::newRow("escape character in the version") << "X" << QStringLiteral("V1\x1b")
        << "The text of Version holds U+001b, which XML cannot carry";
    // U+D800 is the first half of a surrogate pair. Without its second half it is no character,
    // whereas the complete pair in the row for U+1F600 has to pass.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << "V1"
                                    << "The text of Name of axis 2 holds U+d800, which XML cannot carry";
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) << "V1" << "The text of Name of axis 2 holds U+ffff, which XML cannot carry";
    QTest::newRow("tab, line end and a character beyond the BMP pass")
        << QStringLiteral("A\tB\n") + QString::fromUcs4(U"\U0001F600") << "V1" << "";
    // Written as it is, a reader would hand it over as a line feed.
    QTest::newRow("carriage return is carried") << "<A\rB&>" << "V1" << "";
}

void TestMachineInfo::machineConfigRefusesTextsXmlCannotCarry()
{
    QFETCH(QString, axisName);
    QFETCH(QString, version);
    QFETCH(QString, errInfo);

    MachineInfoType info;
    info.version = version;
    info.axes.append(AxisInfoType{0, 0, QStringLiteral("X"), 0.0});
    info.axes.append(AxisInfoType{1, 0, axisName, 0.0});
    QString xml = QStringLiteral("prefix:");
    QString err;
    // An empty errInfo column stands for success, so it gives the expected return value as well as
    // the expected message.
    QCOMPARE(CMachineInfo::appendMachineConfigXml(info, xml, err), errInfo.isEmpty());
    QCOMPARE(err, errInfo);
    if (!errInfo.isEmpty()) {
        // A refused text must leave no half-written document behind: the caller's string is as it
        // was before the call.
        QCOMPARE(xml, QStringLiteral("prefix:"));
        return;
    }
    QXmlStreamReader reader(xml.mid(7));
    QString name;
    // Each Name element overwrites the one before, so the loop ends with the name of the second
    // axis, the one under test. Comparing the parsed text rather than the raw XML proves that it
    // survives writing and reading.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Name"))
            name = reader.readElementText();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(name, axisName);
}

void TestMachineInfo::collectionFailures_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("field");  // the field that keeps its earlier value
    QTest::addColumn<QString>("message");

    // Each row refuses one address. Plain values report -78, the code of the failed read, while
    // the axis list reports -107 for its count and -106 for its names.
    QTest::newRow("technology") << "/NC/_N_CH_TEA_ACX/$MCS_TECHNOLOGY[U1]" << "technology"
                                << "ERR Cannot get cnc type. ErrCode=-78";
    QTest::newRow("model") << "/Nck/Configuration/nckType[1]" << "model" << "ERR Cannot get mach model. ErrCode=-78";
    QTest::newRow("unit") << "/NC/_N_NC_TEA_ACX/$MN_SCALING_SYSTEM_IS_METRIC[U1]" << "unit"
                          << "ERR Cannot get mach unit. ErrCode=-78";
    QTest::newRow("axis count") << "/Channel/Configuration/numMachAxes[u1,1]" << "axes"
                                << "ERR Cannot get axis list. ErrCode=-107";
    QTest::newRow("axis names") << "/Channel/GeometricAxis/name[u1,1,2,#6]" << "axes"
                                << "ERR Cannot get axis list. ErrCode=-106";
}

void TestMachineInfo::collectionFailures()
{
    QFETCH(QString, refused);
    QFETCH(QString, field);
    QFETCH(QString, message);

    m_api->refused.insert(refused);
    MachineInfoType info;
    // The old values all differ from what the default machine delivers, so a field that was kept
    // can be told from one that was read again. For the unit this means false, as the machine is
    // metric.
    info.model = QStringLiteral("old model");
    info.technology = QStringLiteral("old technology");
    info.isMetric = false;
    info.axes.append(AxisInfoType{0, 0, QStringLiteral("OLD"), 0.0});
    QCOMPARE(m_api->getMachineInfo(info, writeVersionFile(kVersionFile)), 0);
    QCOMPARE(m_log->takeTexts(), QStringList{message});

    // The failed step leaves its field, the others are read.
    QCOMPARE(info.version, QStringLiteral("V04.95.01"));
    QCOMPARE(info.technology, field == "technology" ? QStringLiteral("old technology") : QStringLiteral("Milling"));
    QCOMPARE(info.model, field == "model" ? QStringLiteral("old model") : QStringLiteral("840D sl"));
    // True is what the NC delivers; false survives only when the read of the unit was refused.
    QCOMPARE(info.isMetric, field != "unit");
    // The axes are appended to the list: the old entry plus the 6 of the machine make 7. With the
    // read refused, the old entry stays alone.
    QCOMPARE(info.axes.size(), field == "axes" ? 1 : 7);
}

void TestMachineInfo::calibrationOfTheDefaultMachine()
{
    QString xml = QStringLiteral("kept");
    QString errInfo;
    QVERIFY(CMachineInfo::getCalibrationXml(*m_api, xml, errInfo));
    // The document is appended to the caller's text, with the base entry first and the part entry
    // second.
    QCOMPARE(xml, QStringLiteral("kept") + calibrationXml(rotab("base", "0", "0", "300") + rotab("part", "0", "0", "150")));
    QVERIFY(errInfo.isEmpty());
    QCOMPARE(m_log->takeTexts(), QStringList());
}

void TestMachineInfo::calibrationVariants_data()
{
    QTest::addColumn<QVariant>("base");   // answer for MD24550; refused when invalid
    QTest::addColumn<QVariant>("joint");  // answer for MD24560; refused when invalid
    QTest::addColumn<QString>("rotabs");
    QTest::addColumn<QStringList>("messages");

    const QString baseFailed = QStringLiteral("ERR Cannot read MD24550(MC_TRAFO5_BASE_TOOL_1). ErrCode=-78");
    const QString jointFailed = QStringLiteral("ERR Cannot read MD24560(MC_TRAFO5_JOINT_OFFSET_1). ErrCode=-78");
    // The part entry is base plus joint offset, added before rounding: 123.456789 + 1 gives
    // 124.457 and -0.5 + 2 gives 1.5. In Z, 1 + 0.0000001 shrinks to "1" at six significant
    // digits.
    QTest::newRow("six significant digits")
        << QVariant(QVariantList{123.456789, -0.5, 1.0}) << QVariant(QVariantList{1.0, 2.0, 1e-7})
        << rotab("base", "123.457", "-0.5", "1") + rotab("part", "124.457", "1.5", "1") << QStringList();
    // An offset that cannot be read counts as zero, so part equals base, and the log line is the
    // only trace of it.
    QTest::newRow("joint offset unreadable")
        << QVariant(QVariantList{10.0, 20.0, 30.0}) << QVariant()
        << rotab("base", "10", "20", "30") + rotab("part", "10", "20", "30") << QStringList{jointFailed};
    QTest::newRow("base unreadable")
        << QVariant() << QVariant(QVariantList{1.0, 2.0, 3.0})
        << rotab("base", "0", "0", "0") + rotab("part", "1", "2", "3") << QStringList{baseFailed};
    QTest::newRow("both unreadable") << QVariant() << QVariant()
                                     << rotab("base", "0", "0", "0") + rotab("part", "0", "0", "0")
                                     << QStringList{baseFailed, jointFailed};
    // Values that are not in the list count as zero without a message: X is 5 + 1 = 6, Y is 0 + 1
    // = 1, Z is 0 + 0 = 0.
    QTest::newRow("short lists count as zeros")
        << QVariant(QVariantList{5.0}) << QVariant(QVariantList{1.0, 1.0})
        << rotab("base", "5", "0", "0") + rotab("part", "6", "1", "0") << QStringList();
    // Whole numbers are not accepted where doubles are read. The offset is dropped as a whole, so
    // part stays at 5, 5, 5 instead of becoming 6, 6, 6.
    QTest::newRow("wrong type is unreadable")
        << QVariant(QVariantList{5.0, 5.0, 5.0}) << QVariant(QVariantList{1, 1, 1})
        << rotab("base", "5", "5", "5") + rotab("part", "5", "5", "5")
        << QStringList{QStringLiteral("ERR Cannot read MD24560(MC_TRAFO5_JOINT_OFFSET_1). ErrCode=-110")};
}

void TestMachineInfo::calibrationVariants()
{
    QFETCH(QVariant, base);
    QFETCH(QVariant, joint);
    QFETCH(QString, rotabs);
    QFETCH(QStringList, messages);

    const QString baseAddress = QStringLiteral("/NC/_N_CH_TEA_ACX/$MC_TRAFO5_BASE_TOOL_1[U1,1,#3]");
    const QString jointAddress = QStringLiteral("/NC/_N_CH_TEA_ACX/$MC_TRAFO5_JOINT_OFFSET_1[U1,1,#3]");
    // An invalid QVariant marks an address as refused, a valid one replaces the answer of the NC.
    // The addresses ask for three values from index 1 and have to match the reads letter for
    // letter.
    for (const auto& [address, value] : {std::pair<QString, QVariant>{baseAddress, base}, {jointAddress, joint}}) {
        if (value.isValid())
            m_api->answers.insert(address, value);
        else
            m_api->refused.insert(address);
    }
    QString xml;
    QString errInfo;
    // The call succeeds even with both reads refused, so failures have to be looked for in the
    // messages.
    QVERIFY(CMachineInfo::getCalibrationXml(*m_api, xml, errInfo));
    QCOMPARE(xml, calibrationXml(rotabs));
    QCOMPARE(m_log->takeTexts(), messages);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file below has to be
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMachineInfo)
#include "tst_machineinfo.moc"
