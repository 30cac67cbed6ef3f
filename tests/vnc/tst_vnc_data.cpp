/*
 * Drives a whole virtual NC on the default machine model from two sides: the HMI side reads and
 * writes addresses and starts PI services, the machine side moves axes, runs programs and raises
 * alarms, and its effects are read back through addresses. init() starts a new NC on a new folder
 * before each test and each table row, and cleanup() takes both down, so no write carries over.
 * The expected numbers follow the model: 100 R parameters, six axes, six tools. A change to that
 * model has to be followed in the tables here.
 */
#include "NcTestInstallation.h"

#include <NcErrors.h>
#include <VirtualNc.h>

#include <QtTest>

#include <memory>

// Variables of the default machine: every address the HMI uses resolves with
// the NC's types, errors instead of crashes, writes, user frames and the
// channel state of the machine side.
class TestVncData final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resolvesAddressesWithTypes_data();
    void resolvesAddressesWithTypes();
    void deliversModelValues_data();
    void deliversModelValues();
    void refusesBadAddresses_data();
    void refusesBadAddresses();
    void writesValuesAndLists();
    void refusesBadWrites_data();
    void refusesBadWrites();
    void writesToolEdgeData();
    void activatesUserFramesWithSetufr();
    void refusesUnknownPiServices_data();
    void refusesUnknownPiServices();
    void reportsChangedVariables();
    void movesAxes();
    void runsProgramLifecycle();
    void tracksChannelAlarms();
    void answersNothingBeforeStart();

private:
    // Reads an address for a comparison in the caller. It returns a value, so the QCOMPARE and
    // QVERIFY macros, which leave with a plain return, cannot be used inside it; a failed read is
    // logged with its code instead.
    QVariant value(const QString& address) const;

    // Declared before the NC, so that the NC is destroyed first should cleanup() not have run.
    std::unique_ptr<CNcTestInstallation> m_installation;
    std::unique_ptr<CVirtualNc> m_nc;
};

void TestVncData::init()
{
    m_installation = std::make_unique<CNcTestInstallation>();
    QVERIFY(m_installation->isValid());
    m_nc = std::make_unique<CVirtualNc>();
    QString errInfo;
    // The NC gets the folder's path and not the object, so m_installation has to stay alive for as
    // long as m_nc runs.
    QVERIFY2(m_nc->start(m_installation->path(), CNcTestInstallation::defaultModel(), errInfo), qPrintable(errInfo));
}

void TestVncData::cleanup()
{
    // The order matters: the NC goes first, while its folder still exists. Then keepOnFailure()
    // decides about removal, which happens in the reset() after it; asked later, the folder would
    // already be gone.
    m_nc.reset();
    m_installation->keepOnFailure();
    m_installation.reset();
}

QVariant TestVncData::value(const QString& address) const
{
    QVariant result;
    const long code = m_nc->read(address, result);
    if (code != NcError::Ok)
        qWarning("read %s failed: 0x%lx", qPrintable(address), code);
    return result;
}

void TestVncData::resolvesAddressesWithTypes_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count"); // -1: a single value, not a list

    // Row data must have exactly the type of its column, which is int. These constants turn the
    // enum values into int; the rows for UInt and Bool use a cast for the same reason.
    const int Int = QMetaType::Int;
    const int Double = QMetaType::Double;
    const int String = QMetaType::QString;
    QTest::newRow("R parameter") << "/Channel/Parameter/r[u1,5]" << Double << -1;
    // The largest range there is: R0 to R99, all 100 parameters of the model.
    QTest::newRow("R parameter range") << "/Channel/Parameter/r[u1,0,#100]" << Double << 100;
    QTest::newRow("R parameter count") << "/Channel/Configuration/numRParams[u1,1]" << Int << -1;
    QTest::newRow("machine axes") << "/Channel/Configuration/numMachAxes[u1,1]" << Int << -1;
    QTest::newRow("geometry axes") << "/Channel/Configuration/numGeoAxes[u1]" << Int << -1;
    QTest::newRow("auxiliary axes") << "/Channel/Configuration/numAuxAxes[u1]" << Int << -1;
    QTest::newRow("NC axes") << "/Nck/Configuration/numGlobMachAxes" << Int << -1;
    QTest::newRow("tool count") << "/Tool/Catalogue/numTools[u1]" << Int << -1;
    QTest::newRow("tool ident") << "/Tool/Catalogue/toolIdent[u1,1]" << String << -1;
    QTest::newRow("tool number") << "/Tool/Catalogue/toolNo[u1,6]" << Int << -1;
    QTest::newRow("edge parameter 12") << "/Tool/Compensation/edgeData[u1,c1,12]" << Double << -1;
    // The number after c is a T number, not a place in the catalogue: the catalogue has six
    // entries, and T12 is the last of them.
    QTest::newRow("edge parameter 15") << "/Tool/Compensation/edgeData[u1,c12,15]" << Double << -1;
    // Axis elements start at 2, as element 1 is reserved, so the six axes are elements 2 to 7.
    QTest::newRow("axis names") << "/Channel/GeometricAxis/name[u1,1,2,#6]" << String << 6;
    QTest::newRow("axis types") << "/Channel/GeometricAxis/type[u1,1,2,#6]" << Int << 6;
    QTest::newRow("positions from 2") << "/Channel/GeometricAxis/actProgPos[u1,1,2,#6]" << Double << 6;
    // Starting at 1, six elements are the reserved one and the first five axes; the sixth axis is
    // not among them.
    QTest::newRow("positions from 1") << "/Channel/GeometricAxis/actProgPos[u1,1,1,#6]" << Double << 6;
    // Any count makes the result a list, even #1. Without it, the same element would come back as
    // a single value.
    QTest::newRow("one position as list") << "/Channel/GeometricAxis/actProgPos[u1,1,1,#1]" << Double << 1;
    QTest::newRow("coarse shift") << "/Channel/UserFrame/linShift[u1,1]" << Double << -1;
    // Row 600 is the last one: rows run through six axes per frame, which makes 100 frames, and 6
    // + 99 * 6 = 600.
    QTest::newRow("fine shift") << "/Channel/UserFrame/linShiftFine[u1,600]" << Double << -1;
    QTest::newRow("rotation") << "/Channel/UserFrame/rotation[u1,6]" << Double << -1;
    QTest::newRow("program state") << "/Channel/State/acProg[u1,1]" << Int << -1;
    QTest::newRow("stop condition") << "/Channel/State/stopCond[u1,1]" << Int << -1;
    QTest::newRow("channel state") << "/Channel/State/chanStatus[u1,1]" << Int << -1;
    QTest::newRow("channel alarm") << "/Channel/State/chanAlarm[u1,1]" << Int << -1;
    QTest::newRow("selected program") << "/Channel/ProgramInfo/selectedWorkPProg[u1,1]" << String << -1;
    QTest::newRow("operating mode") << "/Bag/State/opMode[u1,1]" << Int << -1;
    QTest::newRow("end counter") << "/Channel/State/ncProgEndCounter[u1,1]" << int(QMetaType::UInt) << -1;
    QTest::newRow("technology") << "/NC/_N_CH_TEA_ACX/$MCS_TECHNOLOGY[U1]" << Int << -1;
    QTest::newRow("control type") << "/Nck/Configuration/nckType[1]" << Int << -1;
    QTest::newRow("metric") << "/NC/_N_NC_TEA_ACX/$MN_SCALING_SYSTEM_IS_METRIC[U1]" << int(QMetaType::Bool) << -1;
    QTest::newRow("MD 24550") << "/NC/_N_CH_TEA_ACX/$MC_TRAFO5_BASE_TOOL_1[U1,1,#3]" << Double << 3;
    QTest::newRow("MD 24560") << "/NC/_N_CH_TEA_ACX/$MC_TRAFO5_JOINT_OFFSET_1[U1,1,#3]" << Double << 3;
    // Variables are found whatever the case of the path or of the unit letter.
    QTest::newRow("any letter case") << "/channel/PARAMETER/R[U1,1]" << Double << -1;
}

void TestVncData::resolvesAddressesWithTypes()
{
    QFETCH(QString, address);
    QFETCH(int, type);
    QFETCH(int, count);
    QVariant result;
    QCOMPARE(m_nc->read(address, result), NcError::Ok);
    // Without a count the value itself has the type; with one, the outer type is a list and the
    // type is checked on each element.
    if (count < 0) {
        QCOMPARE(result.userType(), type);
        return;
    }
    QCOMPARE(result.userType(), int(QMetaType::QVariantList));
    const QVariantList list = result.toList();
    QCOMPARE(list.size(), count);
    for (const QVariant& element : list)
        QCOMPARE(element.userType(), type);
}

void TestVncData::deliversModelValues_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("R parameters") << "/Channel/Configuration/numRParams[u1,1]" << QVariant(100);
    QTest::newRow("machine axes") << "/Channel/Configuration/numMachAxes[u1,1]" << QVariant(6);
    QTest::newRow("geometry axes") << "/Channel/Configuration/numGeoAxes[u1]" << QVariant(3);
    QTest::newRow("auxiliary axes") << "/Channel/Configuration/numAuxAxes[u1]" << QVariant(3);
    QTest::newRow("NC axes") << "/Nck/Configuration/numGlobMachAxes" << QVariant(6);
    QTest::newRow("control type") << "/Nck/Configuration/nckType[1]" << QVariant(10700);
    QTest::newRow("technology") << "/NC/_N_CH_TEA_ACX/$MCS_TECHNOLOGY[U1]" << QVariant(2);
    QTest::newRow("metric") << "/NC/_N_NC_TEA_ACX/$MN_SCALING_SYSTEM_IS_METRIC[U1]" << QVariant(true);
    // A machine data array read with #3 comes as one list in index order.
    QTest::newRow("MD 24550") << "/NC/_N_CH_TEA_ACX/$MC_TRAFO5_BASE_TOOL_1[U1,1,#3]"
                              << QVariant(QVariantList{0.0, 0.0, 300.0});
    QTest::newRow("axis names") << "/Channel/GeometricAxis/name[u1,1,2,#6]"
                                << QVariant(QVariantList{"X", "Y", "Z", "B", "C", "SP"});
    // Same order as the names above: 0 for X, Y and Z, 1 for B and C, 2 for SP.
    QTest::newRow("axis types") << "/Channel/GeometricAxis/type[u1,1,2,#6]"
                                << QVariant(QVariantList{0, 0, 0, 1, 1, 2});
    // The reserved element can be read on its own and has the type -1, which no axis in the row
    // above uses.
    QTest::newRow("reserved element") << "/Channel/GeometricAxis/type[u1,1,1]" << QVariant(-1);
    // Z has the axis index 2, and the element is the index plus 2, hence 4. It is the one axis
    // that does not start at 0.
    QTest::newRow("start position of Z") << "/Channel/GeometricAxis/actProgPos[u1,1,4]" << QVariant(250.0);
    QTest::newRow("tool count") << "/Tool/Catalogue/numTools[u1]" << QVariant(6);
    QTest::newRow("first tool") << "/Tool/Catalogue/toolIdent[u1,1]" << QVariant("3D_PROBE");
    QTest::newRow("last T number") << "/Tool/Catalogue/toolNo[u1,6]" << QVariant(12);
    QTest::newRow("probe radius") << "/Tool/Compensation/edgeData[u1,c1,6]" << QVariant(2.0);
    QTest::newRow("operating mode AUTO") << "/Bag/State/opMode[u1,1]" << QVariant(2);
    QTest::newRow("no program selected") << "/Channel/ProgramInfo/selectedWorkPProg[u1,1]" << QVariant(QString());
}

void TestVncData::deliversModelValues()
{
    QFETCH(QString, address);
    QFETCH(QVariant, expected);
    // QVariant compares numbers across types, so an int 2 equals a 2.0 here. The exact type is
    // covered by resolvesAddressesWithTypes().
    QCOMPARE(value(address), expected);
}

// Addresses that fail for reading and writing alike. AddressSyntax stands for a wrong form,
// UnknownVariable for a path the machine lacks, and OutOfRange for an index, unit or tool it does
// not have.
void TestVncData::refusesBadAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<long>("code");
    QTest::newRow("malformed") << "/Channel/Parameter/r[u1" << NcError::AddressSyntax;
    QTest::newRow("unknown variable") << "/Channel/Parameter/q[u1,1]" << NcError::UnknownVariable;
    // R parameters count from 0, so 100 parameters end at R99.
    QTest::newRow("R past the last") << "/Channel/Parameter/r[u1,100]" << NcError::OutOfRange;
    // The start is valid but the end is not: 95 to 100 are six elements, and R100 does not exist.
    // The call is refused as a whole and not cut to five.
    QTest::newRow("count past the end") << "/Channel/Parameter/r[u1,95,#6]" << NcError::OutOfRange;
    QTest::newRow("count 0") << "/Channel/Parameter/r[u1,0,#0]" << NcError::OutOfRange;
    QTest::newRow("second channel") << "/Channel/Parameter/r[u2,1]" << NcError::OutOfRange;
    // Seven elements from 2 would end at 8, one past the last axis element, 7.
    QTest::newRow("one axis too many") << "/Channel/GeometricAxis/name[u1,1,2,#7]" << NcError::OutOfRange;
    QTest::newRow("axis row 2") << "/Channel/GeometricAxis/name[u1,2,1]" << NcError::OutOfRange;
    QTest::newRow("axis element 0") << "/Channel/GeometricAxis/name[u1,1,0]" << NcError::OutOfRange;
    QTest::newRow("unknown T number") << "/Tool/Compensation/edgeData[u1,c99,12]" << NcError::OutOfRange;
    // The form is the same as in /Channel/State/acProg[u1,1]; it is this variable that needs a T
    // number. A missing one is reported as syntax, an unknown one, as in c99 above, as out of
    // range.
    QTest::newRow("edge without tool") << "/Tool/Compensation/edgeData[u1,12]" << NcError::AddressSyntax;
    QTest::newRow("edge parameter 26") << "/Tool/Compensation/edgeData[u1,c1,26]" << NcError::OutOfRange;
    // The reverse case: a variable that has no tool refuses a c part instead of ignoring it.
    QTest::newRow("tool on R parameter") << "/Channel/Parameter/r[u1,c1,1]" << NcError::AddressSyntax;
    QTest::newRow("frame row 0") << "/Channel/UserFrame/linShift[u1,0]" << NcError::OutOfRange;
    QTest::newRow("frame row 601") << "/Channel/UserFrame/linShift[u1,601]" << NcError::OutOfRange;
    QTest::newRow("catalogue entry 7") << "/Tool/Catalogue/toolIdent[u1,7]" << NcError::OutOfRange;
    // A single-valued variable has just the element 1.
    QTest::newRow("scalar element 2") << "/Channel/State/acProg[u1,2]" << NcError::OutOfRange;
    QTest::newRow("too many numbers") << "/Channel/State/acProg[u1,1,1]" << NcError::OutOfRange;
    // The path has a valid form, but the default machine defines no such GUD.
    QTest::newRow("GUD not defined") << "/NC/_N_NC_GD3_ACX/TVX_FILE" << NcError::UnknownVariable;
    QTest::newRow("bare name, nothing mapped") << "TVX_FILE" << NcError::UnknownVariable;
}

void TestVncData::refusesBadAddresses()
{
    QFETCH(QString, address);
    QVariant result;
    QTEST(m_nc->read(address, result), "code");
    // The address has to be judged before anything else: acProg is write-protected and tool idents
    // are text, yet writing 1.0 to a bad element of them must still give the code of the bad
    // address.
    QTEST(m_nc->write(address, QVariant(1.0)), "code");
}

void TestVncData::writesValuesAndLists()
{
    QCOMPARE(m_nc->write(QStringLiteral("/Channel/Parameter/r[u1,3]"), 1.5), NcError::Ok);
    QCOMPARE(value(QStringLiteral("/Channel/Parameter/r[u1,3]")), QVariant(1.5));
    // Integers are stored as the REAL the variable is.
    QCOMPARE(m_nc->write(QStringLiteral("/Channel/Parameter/r[u1,10,#3]"), QVariantList{1, 2, 3}), NcError::Ok);
    // Reads one element more on each side of the written R10 to R12, so a write that starts one
    // off or runs too long shows up in R9 or R13.
    QCOMPARE(value(QStringLiteral("/Channel/Parameter/r[u1,9,#5]")), QVariant(QVariantList{0.0, 1.0, 2.0, 3.0, 0.0}));
    // The comparison above would also accept stored integers, hence this look at the type itself.
    QCOMPARE(value(QStringLiteral("/Channel/Parameter/r[u1,11]")).userType(), int(QMetaType::Double));
    // R0 is the first R parameter.
    QCOMPARE(m_nc->write(QStringLiteral("/Channel/Parameter/r[u1,0]"), -4), NcError::Ok);
    // Written as a single value but read with #1, so the expected value is a list of one.
    QCOMPARE(value(QStringLiteral("/Channel/Parameter/r[u1,0,#1]")), QVariant(QVariantList{-4.0}));
}

// The addresses here are all readable; what is wrong is the value or the attempt to write at all.
// TypeMismatch covers both a wrong type and a wrong number of values.
void TestVncData::refusesBadWrites_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<long>("code");
    QTest::newRow("list too short") << "/Channel/Parameter/r[u1,10,#3]" << QVariant(QVariantList{1.0, 2.0})
                                    << NcError::TypeMismatch;
    QTest::newRow("list for one element") << "/Channel/Parameter/r[u1,10]" << QVariant(QVariantList{1.0, 2.0})
                                          << NcError::TypeMismatch;
    // The bad element is in the middle on purpose: a write that stored element by element would
    // leave 1.0 in R10 before it met the text.
    QTest::newRow("one bad element") << "/Channel/Parameter/r[u1,10,#3]" << QVariant(QVariantList{1.0, "x", 3.0})
                                     << NcError::TypeMismatch;
    QTest::newRow("text for REAL") << "/Channel/Parameter/r[u1,10]" << QVariant("abc") << NcError::TypeMismatch;
    QTest::newRow("configuration") << "/Channel/Configuration/numRParams[u1,1]" << QVariant(5)
                                   << NcError::WriteProtected;
    QTest::newRow("program state") << "/Channel/State/acProg[u1,1]" << QVariant(2) << NcError::WriteProtected;
    QTest::newRow("selected program") << "/Channel/ProgramInfo/selectedWorkPProg[u1,1]" << QVariant("x")
                                      << NcError::WriteProtected;
    // Positions change through setAxisPosition() on the machine side, not through an address.
    QTest::newRow("axis position") << "/Channel/GeometricAxis/actProgPos[u1,1,2]" << QVariant(1.0)
                                   << NcError::WriteProtected;
    QTest::newRow("machine data") << "/NC/_N_CH_TEA_ACX/$MCS_TECHNOLOGY[U1]" << QVariant(1) << NcError::WriteProtected;
}

void TestVncData::refusesBadWrites()
{
    QFETCH(QString, address);
    QFETCH(QVariant, written);
    QVariant before;
    // Keeps the value from before, so that a refused write can be shown to have changed nothing,
    // not even part of a range.
    QCOMPARE(m_nc->read(address, before), NcError::Ok);
    QTEST(m_nc->write(address, written), "code");
    QCOMPARE(value(address), before);
}

void TestVncData::writesToolEdgeData()
{
    QCOMPARE(m_nc->write(QStringLiteral("/Tool/Compensation/edgeData[u1,c12,15]"), 0.01), NcError::Ok);
    QCOMPARE(value(QStringLiteral("/Tool/Compensation/edgeData[u1,c12,15]")), QVariant(0.01));
    // The neighbours must stay at 0.0: another parameter of the same tool, then the same parameter
    // of another tool. A mix-up of T number and parameter would show in one of them.
    QCOMPARE(value(QStringLiteral("/Tool/Compensation/edgeData[u1,c12,12]")), QVariant(0.0));
    QCOMPARE(value(QStringLiteral("/Tool/Compensation/edgeData[u1,c5,15]")), QVariant(0.0));
}

void TestVncData::activatesUserFramesWithSetufr()
{
    QSignalSpy activated(m_nc.get(), &CVirtualNc::signalUserFramesActivated);
    // G54 (frame 1), first axis (X) of six: row 1 + 1 * 6.
    QCOMPARE(m_nc->write(QStringLiteral("/Channel/UserFrame/linShift[u1,7]"), 10.5), NcError::Ok);
    // Row 9 is 3 + 1 * 6: frame 1, third axis (Z), which is axis index 2 in activeFrame().
    QCOMPARE(m_nc->write(QStringLiteral("/Channel/UserFrame/rotation[u1,9]"), 90.0), NcError::Ok);
    QCOMPARE(value(QStringLiteral("/Channel/UserFrame/linShift[u1,7]")), QVariant(10.5));
    // A write changes only the stored frame data; the active frame keeps its old value until
    // SETUFR runs.
    QCOMPARE(m_nc->activeFrame(1, 0).coarse, 0.0);

    QCOMPARE(m_nc->startPi({QStringLiteral("/NC"), QStringLiteral("201"), QStringLiteral("_N_SETUFR")}), NcError::Ok);
    // One service call activates both the shift and the rotation, with a single signal.
    QCOMPARE(activated.count(), 1);
    QCOMPARE(m_nc->activeFrame(1, 0).coarse, 10.5);
    QCOMPARE(m_nc->activeFrame(1, 2).rotation, 90.0);
    QCOMPARE(m_nc->activeFrame(0, 0).coarse, 0.0);
    // Axis indexes run from 0 to 5. Index 6 is past the last axis and is answered with a zero
    // shift.
    QCOMPARE(m_nc->activeFrame(1, 6).coarse, 0.0);
}

// The service takes the unit, 201 and then its name. An unknown name gives PiUnknown; a known one
// with the wrong unit, channel or number of parameters gives PiParameter.
void TestVncData::refusesUnknownPiServices_data()
{
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<long>("code");
    QTest::newRow("unknown service") << QStringList{"/NC", "201", "_N_F_DELE"} << NcError::PiUnknown;
    QTest::newRow("second channel") << QStringList{"/NC", "202", "_N_SETUFR"} << NcError::PiParameter;
    QTest::newRow("other unit") << QStringList{"/PLC", "201", "_N_SETUFR"} << NcError::PiParameter;
    QTest::newRow("name only") << QStringList{"_N_SETUFR"} << NcError::PiParameter;
}

void TestVncData::refusesUnknownPiServices()
{
    QFETCH(QStringList, parameters);
    QSignalSpy activated(m_nc.get(), &CVirtualNc::signalUserFramesActivated);
    QTEST(m_nc->startPi(parameters), "code");
    QCOMPARE(activated.count(), 0);
}

// Each takeFirst() also empties the spy again, so the next one sees the signal of the next call.
// No event loop runs in between: the signal has to be emitted within the call itself, and exactly
// once.
void TestVncData::reportsChangedVariables()
{
    QSignalSpy changed(m_nc.get(), &CVirtualNc::signalValueChanged);
    QCOMPARE(m_nc->write(QStringLiteral("/Channel/Parameter/r[u1,1]"), 2.0), NcError::Ok);
    // The signal carries the lower-case path without brackets, so a listener learns which variable
    // changed but not which element.
    QCOMPARE(changed.takeFirst().at(0).toString(), QStringLiteral("/channel/parameter/r"));
    QCOMPARE(m_nc->setAxisPosition(1, 3.0), NcError::Ok);
    QCOMPARE(changed.takeFirst().at(0).toString(), QStringLiteral("/channel/geometricaxis/actprogpos"));
    // The machine side reports only real changes.
    m_nc->setProgramState(0);
    m_nc->setAxisPosition(1, 3.0);
    QCOMPARE(changed.count(), 0);
    // A real change, since the machine starts in mode 2 (AUTO).
    m_nc->setOperatingMode(0);
    QCOMPARE(changed.takeFirst().at(0).toString(), QStringLiteral("/bag/state/opmode"));
    QCOMPARE(m_nc->write(QStringLiteral("/Channel/State/acProg[u1,1]"), 2), NcError::WriteProtected);
    QCOMPARE(changed.count(), 0);
}

void TestVncData::movesAxes()
{
    QCOMPARE(m_nc->setAxisPosition(0, 12.5), NcError::Ok);
    // The sixth axis, SP, keeps 720.0 as it is; the position is not reduced to one turn.
    QCOMPARE(m_nc->setAxisPosition(5, 720.0), NcError::Ok);
    QCOMPARE(value(QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,2,#6]")),
             QVariant(QVariantList{12.5, 0.0, 250.0, 0.0, 0.0, 720.0}));
    // Moving the first axis must not touch the reserved element in front of it.
    QCOMPARE(value(QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,1]")), QVariant(0.0));
    QCOMPARE(m_nc->setAxisPosition(6, 1.0), NcError::OutOfRange);
    QCOMPARE(m_nc->setAxisPosition(-1, 1.0), NcError::OutOfRange);
}

// Walks the channel through its states, read as chanStatus and acProg: both are 2 while the
// program runs, 1 after a stop and 0 after an end or a reset. The steps build on each other, so
// their order counts.
void TestVncData::runsProgramLifecycle()
{
    QCOMPARE(m_nc->startProgram(), NcError::NoProgramSelected);
    // The file is created first so that there is a program to select; until one is selected, a
    // start gives NoProgramSelected.
    QCOMPARE(m_nc->fileSystem().createFile(QStringLiteral("//NC/MPF.DIR/MAIN.MPF"), false), NcError::Ok);
    QCOMPARE(m_nc->selectProgram(QStringLiteral("//NC/MPF.DIR/MAIN.MPF"), 1), NcError::Ok);

    QCOMPARE(m_nc->startProgram(), NcError::Ok);
    QCOMPARE(value(QStringLiteral("/Channel/State/chanStatus[u1,1]")), QVariant(2));
    QCOMPARE(value(QStringLiteral("/Channel/State/acProg[u1,1]")), QVariant(2));
    m_nc->stopProgram();
    QCOMPARE(value(QStringLiteral("/Channel/State/chanStatus[u1,1]")), QVariant(1));
    QCOMPARE(value(QStringLiteral("/Channel/State/acProg[u1,1]")), QVariant(1));
    // Goes on from the stopped state, so that the end that follows is that of a running program.
    m_nc->startProgram();
    m_nc->endProgram();
    QCOMPARE(value(QStringLiteral("/Channel/State/ncProgEndCounter[u1,1]")), QVariant(1u));
    QCOMPARE(value(QStringLiteral("/Channel/State/chanStatus[u1,1]")), QVariant(0));
    QCOMPARE(value(QStringLiteral("/Channel/State/acProg[u1,1]")), QVariant(0));
    m_nc->startProgram();
    m_nc->resetProgram();
    // The counter stays at 1 although the program was started again: a reset stops it without
    // counting an end.
    QCOMPARE(value(QStringLiteral("/Channel/State/ncProgEndCounter[u1,1]")), QVariant(1u));
    QCOMPARE(value(QStringLiteral("/Channel/State/acProg[u1,1]")), QVariant(0));
    m_nc->setStopCondition(7);
    QCOMPARE(value(QStringLiteral("/Channel/State/stopCond[u1,1]")), QVariant(7));
}

void TestVncData::tracksChannelAlarms()
{
    QSignalSpy raised(m_nc.get(), &CVirtualNc::signalAlarmRaised);
    QSignalSpy cleared(m_nc.get(), &CVirtualNc::signalAlarmCleared);
    // One alarm belongs to the channel, the next is NC-wide. Both are signalled and listed, but
    // chanAlarm reflects only the first.
    m_nc->raiseAlarm(SNcAlarm{10208, QStringLiteral("Continue program with NC start"), 1, 2});
    m_nc->raiseAlarm(SNcAlarm{2000, QStringLiteral("PLC sign of life"), 0, 0});
    QCOMPARE(raised.count(), 2);
    QCOMPARE(raised.first().at(0).value<SNcAlarm>().text, QStringLiteral("Continue program with NC start"));
    QCOMPARE(value(QStringLiteral("/Channel/State/chanAlarm[u1,1]")), QVariant(1));
    QCOMPARE(m_nc->alarms().size(), 2);

    m_nc->clearAlarm(10208);
    QCOMPARE(cleared.count(), 1);
    // Only the NC-wide alarm is left: the channel shows none.
    QCOMPARE(value(QStringLiteral("/Channel/State/chanAlarm[u1,1]")), QVariant(0));
    // No alarm with this number is pending, so nothing is removed and no signal is sent.
    m_nc->clearAlarm(4711);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(m_nc->alarms().size(), 1);
}

void TestVncData::answersNothingBeforeStart()
{
    // A separate NC that is never started; m_nc is already running. The address and the service
    // are valid ones, so only the missing start can be the reason for the refusal.
    CVirtualNc idle;
    QVariant result;
    QCOMPARE(idle.read(QStringLiteral("/Channel/Parameter/r[u1,1]"), result), NcError::NotRunning);
    QCOMPARE(idle.write(QStringLiteral("/Channel/Parameter/r[u1,1]"), 1.0), NcError::NotRunning);
    QCOMPARE(idle.startPi({QStringLiteral("/NC"), QStringLiteral("201"), QStringLiteral("_N_SETUFR")}),
             NcError::NotRunning);
}

QTEST_GUILESS_MAIN(TestVncData)
#include "tst_vnc_data.moc"
