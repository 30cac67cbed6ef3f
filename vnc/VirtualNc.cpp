/*
 * Keeps the values of a simulated control in one variable table that the data service, the program
 * and PI services and the machine operations share. start builds the table from the model, lays
 * the stored retentive values over it and marks the NC running last; until then calls such as
 * read, write and startProgram are refused. The NC's own state changes go through setValue, which
 * signals real changes, while writes from outside pass the table's checks in write. Retentive
 * changes are gathered for a short delay, then handed to the background writer as one JSON
 * snapshot; flush forces this, also on destruction.
 */
#include "VirtualNc.h"

#include "NcErrors.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// How long the NC gathers changes of its retentive memory before they are written.
constexpr int SaveDelayMs = 200;

// Each path ties one variable together: the add methods insert it under this constant, and
// setValue, stateValue and the retentive code find it again under the same one.
const QString RParameters = QStringLiteral("/Channel/Parameter/r");
const QString NumRParams = QStringLiteral("/Channel/Configuration/numRParams");
const QString NumMachAxes = QStringLiteral("/Channel/Configuration/numMachAxes");
const QString NumGeoAxes = QStringLiteral("/Channel/Configuration/numGeoAxes");
const QString NumAuxAxes = QStringLiteral("/Channel/Configuration/numAuxAxes");
const QString NumGlobMachAxes = QStringLiteral("/Nck/Configuration/numGlobMachAxes");
const QString NckType = QStringLiteral("/Nck/Configuration/nckType");
const QString AxisName = QStringLiteral("/Channel/GeometricAxis/name");
const QString AxisType = QStringLiteral("/Channel/GeometricAxis/type");
const QString AxisPosition = QStringLiteral("/Channel/GeometricAxis/actProgPos");
const QString FrameCoarse = QStringLiteral("/Channel/UserFrame/linShift");
const QString FrameFine = QStringLiteral("/Channel/UserFrame/linShiftFine");
const QString FrameRotation = QStringLiteral("/Channel/UserFrame/rotation");
const QString NumTools = QStringLiteral("/Tool/Catalogue/numTools");
const QString ToolIdent = QStringLiteral("/Tool/Catalogue/toolIdent");
const QString ToolNo = QStringLiteral("/Tool/Catalogue/toolNo");
const QString EdgeData = QStringLiteral("/Tool/Compensation/edgeData");
const QString ChanStatus = QStringLiteral("/Channel/State/chanStatus");
const QString AcProg = QStringLiteral("/Channel/State/acProg");
const QString StopCond = QStringLiteral("/Channel/State/stopCond");
const QString ChanAlarm = QStringLiteral("/Channel/State/chanAlarm");
const QString ProgEndCounter = QStringLiteral("/Channel/State/ncProgEndCounter");
const QString OpMode = QStringLiteral("/Bag/State/opMode");
const QString SelectedProgram = QStringLiteral("/Channel/ProgramInfo/selectedWorkPProg");
const QString DefinitionFolder = QStringLiteral("//NC/DEF.DIR/");

// The axis arrays start with one reserved element; axis i is element i + 2.
constexpr int ReservedAxisElements = 1;

// The static is created on the first call. It owns the NC, so one that was not reset is destroyed,
// and thereby flushed, during process exit.
std::unique_ptr<CVirtualNc>& processNc()
{
    static std::unique_ptr<CVirtualNc> nc;
    return nc;
}

// ReadOnly limits the data service only: setValue goes to the variable directly, which is how the
// NC still changes its own state.
CNcVariable scalar(int type, const QVariant& value)
{
    CNcVariable variable(type, {1}, CNcVariable::EAccess::ReadOnly);
    variable.fill(value);
    return variable;
}

// Flattens in element order, so a reader of the stored array must compute the same index as the
// writer, such as frame * axes + axis for the frames.
QJsonArray doubles(const CNcVariable& variable)
{
    QJsonArray values;
    for (int i = 0; i < variable.elementCount(); ++i)
        values.append(variable.at(i).toDouble());
    return values;
}

} // namespace

CVirtualNc* CVirtualNc::instance()
{
    return processNc().get();
}

bool CVirtualNc::initInstance(const QString& installDir, const QString& modelFile, QString& errInfo)
{
    // The old NC writes its retentive memory before the new one reads it.
    resetInstance();
    // Published only after a successful start. On failure the half-started NC is destroyed here,
    // and as the earlier one is already gone, instance() then returns null.
    auto nc = std::make_unique<CVirtualNc>();
    if (!nc->start(installDir, modelFile, errInfo))
        return false;
    processNc() = std::move(nc);
    return true;
}

void CVirtualNc::resetInstance()
{
    processNc().reset();
}

CVirtualNc::CVirtualNc(QObject* parent) : QObject(parent)
{
    // Lets the alarm signals carry SNcAlarm through queued connections, which need the type
    // registered.
    qRegisterMetaType<SNcAlarm>();
}

CVirtualNc::~CVirtualNc()
{
    // Runs while the members are still alive: the snapshot reads the table, the model and the GUD
    // blocks. An NC that never got running writes nothing.
    flush();
}

// The order matters: the model gives the sizes of the variables, the variables must exist before
// stored values can be applied, and the frames are activated from the values that result. An NC
// that failed to start stays not running, so start may be called again.
bool CVirtualNc::start(const QString& installDir, const QString& modelFile, QString& errInfo)
{
    if (m_running) {
        errInfo = QStringLiteral("The NC is already running");
        return false;
    }
    if (!m_model.load(modelFile, errInfo))
        return false;
    const QString root = installDir + QStringLiteral("/vnc");
    if (!m_files.setUp(root + QStringLiteral("/nc"), root + QStringLiteral("/net"), m_model.networkShares(), errInfo))
        return false;
    // The check is asked later, at the time of a file operation, and so sees the program state of
    // that moment.
    m_files.setInUseCheck([this](const QString& realPath) { return isInUse(realPath); });
    buildVariables();
    // A model program whose path cannot be resolved leaves the selection empty instead of failing
    // the start. Retentive memory applied below may still replace the selection.
    if (!m_model.selectedProgram().isEmpty()) {
        QString real;
        if (m_files.realPath(m_model.selectedProgram(), real) == NcError::Ok)
            setValue(SelectedProgram, 0, real);
    }
    m_store = CRetentiveStore(root + QStringLiteral("/retentive.json"));
    m_storeWarning.clear();
    QJsonObject data;
    // When loading fails, the values that buildVariables took from the model stay in force and
    // storeWarning() keeps the reason.
    if (m_store.load(data, m_storeWarning))
        applyRetentive(data);
    else
        qWarning().noquote() << m_storeWarning;
    // Frames in effect are not stored separately, so after a start the stored frame values are
    // active at once, without the PI service.
    activateFrames();
    m_running = true;
    return true;
}

void CVirtualNc::buildVariables()
{
    // A fresh table has neither variables nor a tool lookup, so both are set up again. The lookup
    // reads m_toolRows when it is called, which is why it can be installed before addTools fills
    // that map.
    m_table = CNcVariableTable();
    m_table.setToolRowLookup([this](int toolNumber) { return m_toolRows.value(toolNumber, -1); });
    addConfiguration();
    addAxes();
    addFrames();
    addTools();
    addState();
    addMachineData();
}

void CVirtualNc::addConfiguration()
{
    const int axes = m_model.axes().size();
    m_table.insert(NumRParams, scalar(QMetaType::Int, m_model.rParameterCount()));
    m_table.insert(NumMachAxes, scalar(QMetaType::Int, axes));
    m_table.insert(NumGeoAxes, scalar(QMetaType::Int, m_model.geometryAxisCount()));
    // Each channel axis that is no geometry axis counts as auxiliary: 5 axes with 3 geometry axes
    // give 2.
    m_table.insert(NumAuxAxes, scalar(QMetaType::Int, axes - m_model.geometryAxisCount()));
    m_table.insert(NumGlobMachAxes, scalar(QMetaType::Int, m_model.nckAxisCount()));
    m_table.insert(NckType, scalar(QMetaType::Int, m_model.nckType()));
    m_table.insert(RParameters, CNcVariable(QMetaType::Double, {m_model.rParameterCount()},
                                            CNcVariable::EAccess::ReadWrite, 0));
}

void CVirtualNc::addAxes()
{
    const QVector<CMachineModel::SAxis>& axes = m_model.axes();
    // With 3 axes the second dimension is 4. The first axis lies at flat index 1, which an address
    // counting from 1 calls element 2; index 0 is the reserved entry and keeps its empty name and
    // position 0.
    const QVector<int> dims{1, ReservedAxisElements + axes.size()};
    CNcVariable names(QMetaType::QString, dims, CNcVariable::EAccess::ReadOnly);
    CNcVariable types(QMetaType::Int, dims, CNcVariable::EAccess::ReadOnly);
    CNcVariable positions(QMetaType::Double, dims, CNcVariable::EAccess::ReadOnly);
    types.set(0, -1);
    for (int i = 0; i < axes.size(); ++i) {
        names.set(ReservedAxisElements + i, axes.at(i).name);
        types.set(ReservedAxisElements + i, axes.at(i).type);
        positions.set(ReservedAxisElements + i, axes.at(i).position);
    }
    m_table.insert(AxisName, names);
    m_table.insert(AxisType, types);
    m_table.insert(AxisPosition, positions);
}

void CVirtualNc::addFrames()
{
    const int axes = m_model.axes().size();
    // One flat row per axis and frame, the axes of a frame side by side. With 5 axes, frame 2 and
    // axis index 1 give index 2 * 5 + 1 = 11, which is row 12 in an address. retentiveData,
    // applyFrames and activeFrame rely on this layout.
    CNcVariable coarse(QMetaType::Double, {CMachineModel::FrameCount * axes}, CNcVariable::EAccess::ReadWrite);
    // Copied before any value is set, so the three variables have the same shape; activateFrames
    // reads them with one common index.
    CNcVariable fine = coarse;
    CNcVariable rotation = coarse;
    for (const CMachineModel::SFrameValue& value : m_model.frames()) {
        const int row = value.frame * axes + value.axisIndex;
        coarse.set(row, value.coarse);
        fine.set(row, value.fine);
        rotation.set(row, value.rotation);
    }
    m_table.insert(FrameCoarse, coarse);
    m_table.insert(FrameFine, fine);
    m_table.insert(FrameRotation, rotation);
}

void CVirtualNc::addTools()
{
    const QVector<CMachineModel::STool>& tools = m_model.tools();
    CNcVariable idents(QMetaType::QString, {tools.size()}, CNcVariable::EAccess::ReadOnly);
    CNcVariable numbers(QMetaType::Int, {tools.size()}, CNcVariable::EAccess::ReadOnly);
    CNcVariable edges(QMetaType::Double, {tools.size(), CMachineModel::EdgeParameterCount},
                      CNcVariable::EAccess::ReadWrite);
    // The tool index of an address is a T number, not a catalogue position; the table turns it
    // into a row through the lookup set in buildVariables.
    edges.setSelect(CNcVariable::ESelect::ToolRows);
    m_toolRows.clear();
    for (int t = 0; t < tools.size(); ++t) {
        idents.set(t, tools.at(t).ident);
        numbers.set(t, tools.at(t).number);
        // If a T number occurred twice, the later entry would replace the earlier one here and be
        // the one that addresses and stored edges reach.
        m_toolRows.insert(tools.at(t).number, t);
        // Edge data lies tool by tool: with 25 parameters, parameter index 4 of catalogue entry 2
        // is element 2 * 25 + 4 = 54.
        for (int p = 0; p < CMachineModel::EdgeParameterCount; ++p)
            edges.set(t * CMachineModel::EdgeParameterCount + p, tools.at(t).edge.at(p));
    }
    m_table.insert(NumTools, scalar(QMetaType::Int, tools.size()));
    m_table.insert(ToolIdent, idents);
    m_table.insert(ToolNo, numbers);
    m_table.insert(EdgeData, edges);
}

void CVirtualNc::addState()
{
    const CMachineModel::SChannelState& state = m_model.initialState();
    m_table.insert(ChanStatus, scalar(QMetaType::Int, state.chanStatus));
    m_table.insert(AcProg, scalar(QMetaType::Int, state.acProg));
    m_table.insert(StopCond, scalar(QMetaType::Int, state.stopCond));
    m_table.insert(ChanAlarm, scalar(QMetaType::Int, state.chanAlarm));
    m_table.insert(ProgEndCounter, scalar(QMetaType::UInt, state.progEndCounter));
    m_table.insert(OpMode, scalar(QMetaType::Int, state.opMode));
    // Empty at first; start fills in the model's program after the table is complete, since the
    // path must first be resolved by the file system.
    m_table.insert(SelectedProgram, scalar(QMetaType::QString, QString()));
}

void CVirtualNc::addMachineData()
{
    // The key is the block path and the name joined by a slash. Type, access and values come
    // ready-made from the model.
    for (const CMachineModel::SMachineData& data : m_model.machineData())
        m_table.insert(data.block + QLatin1Char('/') + data.name, data.variable);
}

// --- Data service -------------------------------------------------------------

long CVirtualNc::read(const QString& address, QVariant& value) const
{
    if (!m_running)
        return NcError::NotRunning;
    CNcAddress parsed;
    const long result = CNcAddress::parse(address, parsed);
    return result != NcError::Ok ? result : m_table.read(parsed, value);
}

// Unlike setValue, a successful write signals and schedules a save even when the value equals the
// old one. A refused write does neither.
long CVirtualNc::write(const QString& address, const QVariant& value)
{
    if (!m_running)
        return NcError::NotRunning;
    CNcAddress parsed;
    QString key;
    long result = CNcAddress::parse(address, parsed);
    if (result == NcError::Ok)
        result = m_table.write(parsed, value, key);
    if (result != NcError::Ok)
        return result;
    // Every variable the data service may write is retentive.
    scheduleSave();
    emit signalValueChanged(key);
    return NcError::Ok;
}

// A full path already is the key, so parsing is enough. A bare name has to be looked up in the
// table to learn which variable it stands for.
long CVirtualNc::variableKey(const QString& address, QString& key) const
{
    CNcAddress parsed;
    const long result = CNcAddress::parse(address, parsed);
    if (result != NcError::Ok)
        return result;
    if (!parsed.isBareName()) {
        key = parsed.key();
        return NcError::Ok;
    }
    // Any other refusal concerns the elements: the variable itself was found.
    CNcVariableTable::SSelection selection;
    if (m_table.resolve(parsed, selection) == NcError::UnknownVariable)
        return NcError::UnknownVariable;
    key = selection.key;
    return NcError::Ok;
}

long CVirtualNc::mapNamespace(const QString& block)
{
    if (!m_running)
        return NcError::NotRunning;
    if (!CGudBlocks::isBlockPath(block))
        return NcError::UnknownNamespace;
    m_table.mapNamespace(block);
    emit signalDefinitionsChanged();
    return NcError::Ok;
}

// --- Definition files -----------------------------------------------------------

long CVirtualNc::readDefinitions(const QString& path, int& block,
                                 QVector<CGudDefinitionParser::SDefinition>& definitions, QString& errInfo) const
{
    if (!m_running)
        return NcError::NotRunning;
    QString logical;
    long result = m_files.logicalPath(path, logical);
    if (result != NcError::Ok)
        return result;
    // Cut off before the folder is checked: for a path outside the folder the name means nothing,
    // but the test below refuses such a path whatever block number came out.
    const QString name = logical.mid(DefinitionFolder.size());
    block = CGudBlocks::blockOfFile(name);
    if (!logical.startsWith(DefinitionFolder) || block == 0) {
        errInfo = QStringLiteral("%1 is not a definition file").arg(path);
        return NcError::NotADefinitionFile;
    }
    QByteArray content;
    result = m_files.readFile(logical, content);
    if (result != NcError::Ok) {
        errInfo = QStringLiteral("Cannot read %1").arg(logical);
        return result;
    }
    // A control refuses such a file; decoding would also end the text at the NUL, so the
    // rest of the file would go unread.
    const int nNul = content.indexOf('\0');
    if (nNul >= 0) {
        errInfo = QStringLiteral("%1 line %2: holds a NUL byte").arg(name).arg(content.left(nNul).count('\n') + 1);
        return NcError::DefinitionSyntax;
    }
    result = CGudDefinitionParser::parse(QString::fromUtf8(content), definitions, errInfo);
    // The parser knows only the text, so the file name is put in front of its message here.
    if (result != NcError::Ok)
        errInfo = name + QLatin1Char(' ') + errInfo;
    return result;
}

// Runs the same reading and parsing as the activation and drops the result, so both report the
// same errors for the same content.
long CVirtualNc::checkDefinitionFile(const QString& path, QString& errInfo) const
{
    int block = 0;
    QVector<CGudDefinitionParser::SDefinition> definitions;
    return readDefinitions(path, block, definitions, errInfo);
}

long CVirtualNc::activateDefinitionFile(const QString& path, QString& errInfo)
{
    int block = 0;
    QVector<CGudDefinitionParser::SDefinition> definitions;
    // The whole file is parsed before anything is touched, so that an error in its last line
    // leaves the active definitions as they were.
    const long result = readDefinitions(path, block, definitions, errInfo);
    if (result != NcError::Ok)
        return result;
    QString logical;
    // The result needs no check: readDefinitions has just converted the same path successfully.
    m_files.logicalPath(path, logical);
    QStringList changed;
    m_gud.activate(block, logical, definitions, changed);
    scheduleSave();
    // Signalled after the activation is complete, so a slot that reads one of the variables meets
    // the new definitions and not a mixture.
    notify(changed);
    emit signalDefinitionsChanged();
    return NcError::Ok;
}

// --- Files and programs ---------------------------------------------------------

long CVirtualNc::selectProgram(const QString& path, unsigned long channel)
{
    if (!m_running)
        return NcError::NotRunning;
    if (channel != 1)
        return NcError::InvalidChannel;
    // Two forms of the path are needed: the NC real path decides whether the name is a program and
    // is what gets stored, the local path tells whether the file exists on disk.
    QString real;
    QString local;
    long result = m_files.realPath(path, real);
    if (result == NcError::Ok)
        result = m_files.localPath(path, local);
    if (result != NcError::Ok)
        return result;
    if (!real.startsWith(QLatin1String("/_N_")))
        return NcError::NotAProgram;
    const QFileInfo file(local);
    if (!file.exists())
        return NcError::NotFound;
    // A folder can carry a fitting name too, so the entry must be a regular file. The endings are
    // compared with exact case on the real path.
    if (!file.isFile() || !(real.endsWith(QLatin1String("_MPF")) || real.endsWith(QLatin1String("_SPF"))))
        return NcError::NotAProgram;
    // Tested last, so a bad path gets its own code even while a program is active. A stopped
    // program also blocks a new selection until reset or program end.
    if (stateValue(AcProg) != ProgAborted)
        return NcError::ChannelActive;
    setValue(SelectedProgram, 0, real);
    // setValue does not schedule a save itself, as most of the state it changes is not retentive;
    // the selection is.
    scheduleSave();
    return NcError::Ok;
}

QString CVirtualNc::selectedProgram() const
{
    const CNcVariable* variable = m_table.find(SelectedProgram);
    return variable ? variable->at(0).toString() : QString();
}

// A stopped, waiting or interrupted program counts as in use as well; only the aborted state
// releases its file. Letter case is ignored, so another spelling of the path does not get past the
// check.
bool CVirtualNc::isInUse(const QString& realPath) const
{
    return stateValue(AcProg) != ProgAborted && realPath.compare(selectedProgram(), Qt::CaseInsensitive) == 0;
}

// --- PI services ----------------------------------------------------------------

long CVirtualNc::startPi(const QStringList& parameters)
{
    if (!m_running)
        return NcError::NotRunning;
    if (parameters.size() != 3)
        return NcError::PiParameter;
    // The service name is checked before its arguments: an unknown name gives PiUnknown even when
    // the other two are wrong as well.
    if (parameters.at(2) != QLatin1String("_N_SETUFR"))
        return NcError::PiUnknown;
    if (parameters.at(0).compare(QLatin1String("/NC"), Qt::CaseInsensitive) != 0
        || parameters.at(1) != QLatin1String("201"))
        return NcError::PiParameter;
    activateFrames();
    emit signalUserFramesActivated();
    return NcError::Ok;
}

// Copies the written values into m_activeFrames; later writes change only the variables until the
// next activation. The three variables are used without a null check, so buildVariables must have
// run.
void CVirtualNc::activateFrames()
{
    const CNcVariable* coarse = m_table.find(FrameCoarse);
    const CNcVariable* fine = m_table.find(FrameFine);
    const CNcVariable* rotation = m_table.find(FrameRotation);
    m_activeFrames.resize(coarse->elementCount());
    for (int i = 0; i < m_activeFrames.size(); ++i)
        m_activeFrames[i] = SFrame{coarse->at(i).toDouble(), fine->at(i).toDouble(), rotation->at(i).toDouble()};
}

CVirtualNc::SFrame CVirtualNc::activeFrame(int frame, int axisIndex) const
{
    const int axes = m_model.axes().size();
    const int index = frame * axes + axisIndex;
    // The axis needs its own limit, because the index alone would slip into the next frame: with 5
    // axes, frame 0 and axis index 5 give index 5, which is axis 0 of frame 1. Out of range yields
    // a frame of zeros.
    if (frame < 0 || axisIndex < 0 || axisIndex >= axes || index >= m_activeFrames.size())
        return SFrame();
    return m_activeFrames.at(index);
}

// --- Machine side ----------------------------------------------------------------

long CVirtualNc::startProgram()
{
    if (!m_running)
        return NcError::NotRunning;
    const int state = stateValue(AcProg);
    // Handed over before the tests for a fresh start; continueProgram checks the operating mode
    // itself.
    if (state == ProgStopped || state == ProgInterrupted)
        return continueProgram();
    if (state != ProgAborted)
        return NcError::ProgramActive;
    if (stateValue(OpMode) == ModeJog)
        return NcError::WrongOperatingMode;
    if (selectedProgram().isEmpty())
        return NcError::NoProgramSelected;
    setChannelState(ChanActive, StopCondNone, ProgRunning);
    return NcError::Ok;
}

long CVirtualNc::stopProgram()
{
    if (!m_running)
        return NcError::NotRunning;
    const int state = stateValue(AcProg);
    if (state != ProgRunning && state != ProgWaiting)
        return NcError::ProgramNotRunning;
    setChannelState(ChanInterrupted, StopCondNcStop, ProgStopped);
    return NcError::Ok;
}

long CVirtualNc::continueProgram()
{
    if (!m_running)
        return NcError::NotRunning;
    const int state = stateValue(AcProg);
    if (state != ProgStopped && state != ProgInterrupted)
        return NcError::ProgramNotStopped;
    if (stateValue(OpMode) == ModeJog)
        return NcError::WrongOperatingMode;
    setChannelState(ChanActive, StopCondNone, ProgRunning);
    return NcError::Ok;
}

long CVirtualNc::resetProgram()
{
    if (!m_running)
        return NcError::NotRunning;
    setChannelState(ChanReset, StopCondNone, ProgAborted);
    return NcError::Ok;
}

long CVirtualNc::endProgram()
{
    if (!m_running)
        return NcError::NotRunning;
    if (stateValue(AcProg) != ProgRunning)
        return NcError::ProgramNotRunning;
    const CNcVariable* counter = m_table.find(ProgEndCounter);
    // Counted as unsigned, so after 4294967295 the counter goes on at 0. A reader should compare
    // for a change, not for a larger value.
    setValue(ProgEndCounter, 0, counter->at(0).toUInt() + 1);
    setChannelState(ChanReset, StopCondNone, ProgAborted);
    return NcError::Ok;
}

// The program state goes last: it is what readers of the state react to.
void CVirtualNc::setChannelState(int chanStatus, int stopCond, int acProg)
{
    setChannelStatus(chanStatus);
    setStopCondition(stopCond);
    setProgramState(acProg);
}

long CVirtualNc::setOperatingMode(int mode)
{
    if (!m_running)
        return NcError::NotRunning;
    if (mode != ModeJog && mode != ModeMda && mode != ModeAuto)
        return NcError::InvalidValue;
    // Only running and waiting block the change. If the mode is set to JOG while the program is
    // stopped, continueProgram refuses until it is changed back.
    if (stateValue(AcProg) == ProgRunning || stateValue(AcProg) == ProgWaiting)
        return NcError::ProgramActive;
    setValue(OpMode, 0, mode);
    return NcError::Ok;
}

void CVirtualNc::setChannelStatus(int status)
{
    setValue(ChanStatus, 0, status);
}

void CVirtualNc::setProgramState(int state)
{
    setValue(AcProg, 0, state);
}

void CVirtualNc::setStopCondition(int condition)
{
    setValue(StopCond, 0, condition);
}

long CVirtualNc::setAxisPosition(int axisIndex, double position)
{
    if (!m_running)
        return NcError::NotRunning;
    if (axisIndex < 0 || axisIndex >= m_model.axes().size())
        return NcError::OutOfRange;
    // Keeps NaN and infinity out. A NaN would also defeat the comparison in setValue, since it
    // never equals itself.
    if (!std::isfinite(position))
        return NcError::InvalidValue;
    setValue(AxisPosition, ReservedAxisElements + axisIndex, position);
    return NcError::Ok;
}

long CVirtualNc::moveAxis(const QString& axisName, double position)
{
    const QVector<CMachineModel::SAxis>& axes = m_model.axes();
    for (int i = 0; i < axes.size(); ++i) {
        if (axes.at(i).name.compare(axisName, Qt::CaseInsensitive) == 0)
            return setAxisPosition(i, position);
    }
    // Reached when no name matched. Before the start the model has no axes, so the answer then is
    // NotRunning and not UnknownAxis.
    return m_running ? NcError::UnknownAxis : NcError::NotRunning;
}

void CVirtualNc::raiseAlarm(const SNcAlarm& alarm)
{
    // Removes an active alarm of the same id, so m_alarms holds an id at most once. The result is
    // ignored: UnknownAlarm is the normal case for a new alarm. When the only channel alarm is
    // replaced, chanAlarm drops to 0 and returns to 1.
    clearAlarm(alarm.id);
    m_alarms.append(alarm);
    if (alarm.sourceId != 0)
        setValue(ChanAlarm, 0, 1);
    emit signalAlarmRaised(alarm);
}

long CVirtualNc::clearAlarm(unsigned int id)
{
    const auto it = std::find_if(m_alarms.begin(), m_alarms.end(), [id](const SNcAlarm& a) { return a.id == id; });
    if (it == m_alarms.end())
        return NcError::UnknownAlarm;
    // Copied because erasing invalidates the iterator, while the signal still needs the alarm.
    const SNcAlarm cleared = *it;
    m_alarms.erase(it);
    // Worked out anew from the alarms that remain: with two channel alarms active, clearing one
    // leaves chanAlarm at 1.
    const bool channelAlarm =
        std::any_of(m_alarms.begin(), m_alarms.end(), [](const SNcAlarm& a) { return a.sourceId != 0; });
    setValue(ChanAlarm, 0, channelAlarm ? 1 : 0);
    emit signalAlarmCleared(cleared);
    return NcError::Ok;
}

long CVirtualNc::writeFile(const QString& ncPath, const QByteArray& content)
{
    if (!m_running)
        return NcError::NotRunning;
    if (!CNcFileSystem::isNcPath(ncPath))
        return NcError::InvalidPath;
    return m_files.writeFile(ncPath, content);
}

// Does nothing, without telling the caller, when the variable is missing or the value does not
// convert. The comparison is made after conversion to the variable's type, so setting acProg from
// 2 to 2 sends no signal. The signal carries the path in lower case, the form listeners compare
// with.
void CVirtualNc::setValue(const QString& path, int index, const QVariant& value)
{
    CNcVariable* variable = m_table.find(path);
    QVariant converted;
    if (!variable || variable->convert(value, converted) != NcError::Ok || variable->at(index) == converted)
        return;
    variable->set(index, converted);
    emit signalValueChanged(path.toLower());
}

// A missing variable reads as 0, the same as ProgAborted and ModeJog, so before the start no
// program counts as active.
int CVirtualNc::stateValue(const QString& path) const
{
    const CNcVariable* variable = m_table.find(path);
    return variable ? variable->at(0).toInt() : 0;
}

void CVirtualNc::notify(const QStringList& keys)
{
    for (const QString& key : keys)
        emit signalValueChanged(key);
}

// --- Retentive memory -----------------------------------------------------------

// Writes within one delay go to the disk together, behind the NC's thread.
void CVirtualNc::scheduleSave()
{
    // The first change starts the delay and later ones do not extend it: changes at 0, 50 and 150
    // ms are saved together at about 200 ms, one at 210 ms starts a new delay.
    if (m_savePending)
        return;
    m_savePending = true;
    QTimer::singleShot(SaveDelayMs, this, &CVirtualNc::slotSaveRetentive);
}

void CVirtualNc::slotSaveRetentive()
{
    // Both the timer and flush end up here. After a flush the timer still fires, finds nothing
    // pending and returns.
    if (!m_savePending || !m_running)
        return;
    m_savePending = false;
    // The snapshot is taken now, on the NC's thread, so it holds the changes made during the delay
    // and the writer never touches the table.
    m_storeWriter.submit(m_store, retentiveData());
}

void CVirtualNc::flush()
{
    slotSaveRetentive();
    // Waits even when nothing was pending, because an earlier snapshot may still be on its way to
    // the disk.
    m_storeWriter.finish();
}

// The names written here are the ones applyRetentive, applyFrames and applyEdges look for, so both
// sides must change together. Axis names and T numbers are stored beside the values to find their
// places again in a changed model.
QJsonObject CVirtualNc::retentiveData() const
{
    QJsonArray axes;
    for (const CMachineModel::SAxis& axis : m_model.axes())
        axes.append(axis.name);
    const QJsonObject frames{{QStringLiteral("axes"), axes},
                             {QStringLiteral("coarse"), doubles(*m_table.find(FrameCoarse))},
                             {QStringLiteral("fine"), doubles(*m_table.find(FrameFine))},
                             {QStringLiteral("rotation"), doubles(*m_table.find(FrameRotation))}};
    const CNcVariable& edges = *m_table.find(EdgeData);
    QJsonArray tools;
    for (int t = 0; t < m_model.tools().size(); ++t) {
        QJsonArray edge;
        for (int p = 0; p < CMachineModel::EdgeParameterCount; ++p)
            edge.append(edges.at(t * CMachineModel::EdgeParameterCount + p).toDouble());
        tools.append(QJsonObject{{QStringLiteral("tNo"), m_model.tools().at(t).number}, {QStringLiteral("edge"), edge}});
    }
    return QJsonObject{{QStringLiteral("format"), 1},
                       {QStringLiteral("rParameters"), doubles(*m_table.find(RParameters))},
                       {QStringLiteral("userFrames"), frames},
                       {QStringLiteral("tools"), tools},
                       {QStringLiteral("selectedProgram"), selectedProgram()},
                       {QStringLiteral("gud"), m_gud.toJson()}};
}

void CVirtualNc::applyRetentive(const QJsonObject& data)
{
    CNcVariable& r = *m_table.find(RParameters);
    const QJsonArray rValues = data.value(QStringLiteral("rParameters")).toArray();
    // The shorter side decides: with 100 stored values and 50 R parameters the last 50 are
    // dropped; in the opposite case the remaining parameters keep what buildVariables gave them.
    for (int i = 0; i < qMin(rValues.size(), r.elementCount()); ++i)
        r.set(i, rValues.at(i).toDouble());
    applyFrames(data.value(QStringLiteral("userFrames")).toObject());
    applyEdges(data.value(QStringLiteral("tools")).toArray());
    // A store without the entry keeps the model's program, whereas a stored empty string clears
    // the selection.
    if (data.contains(QStringLiteral("selectedProgram")))
        setValue(SelectedProgram, 0, data.value(QStringLiteral("selectedProgram")).toString());
    QStringList changed;
    // The changed keys are not signalled: this runs inside start, before the NC counts as running.
    m_gud.fromJson(data.value(QStringLiteral("gud")).toArray(), changed);
}

// Frames are stored by axis name, so that a changed model keeps the frames
// of the axes it still has.
void CVirtualNc::applyFrames(const QJsonObject& frames)
{
    const QJsonArray storedAxes = frames.value(QStringLiteral("axes")).toArray();
    const int axes = m_model.axes().size();
    const QVector<QPair<QString, QString>> components{{QStringLiteral("coarse"), FrameCoarse},
                                                      {QStringLiteral("fine"), FrameFine},
                                                      {QStringLiteral("rotation"), FrameRotation}};
    for (int stored = 0; stored < storedAxes.size(); ++stored) {
        const int axis = m_model.axisIndex(storedAxes.at(stored).toString());
        // An axis the model no longer has is skipped, and its stored values disappear with the
        // next save.
        if (axis < 0)
            continue;
        for (const auto& component : components) {
            const QJsonArray values = frames.value(component.first).toArray();
            CNcVariable& variable = *m_table.find(component.second);
            for (int frame = 0; frame < CMachineModel::FrameCount; ++frame) {
                // Reading uses the stored axis count, writing the present one. With X, Y, Z stored
                // and X, Z in the model, frame 4 of Z moves from index 4 * 3 + 2 = 14 to 4 * 2 + 1
                // = 9.
                const int from = frame * storedAxes.size() + stored;
                if (from < values.size())
                    variable.set(frame * axes + axis, values.at(from).toDouble());
            }
        }
    }
}

void CVirtualNc::applyEdges(const QJsonArray& tools)
{
    constexpr int Parameters = CMachineModel::EdgeParameterCount;
    CNcVariable& edges = *m_table.find(EdgeData);
    for (const QJsonValue& entry : tools) {
        // A T number that is not in the model gives row -1, which keeps the loop below from
        // running; tools without a stored entry keep the model's edge data.
        const int row = m_toolRows.value(entry.toObject().value(QStringLiteral("tNo")).toInt(), -1);
        const QJsonArray edge = entry.toObject().value(QStringLiteral("edge")).toArray();
        for (int p = 0; row >= 0 && p < qMin(edge.size(), Parameters); ++p)
            edges.set(row * Parameters + p, edge.at(p).toDouble());
    }
}
