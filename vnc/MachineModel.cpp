/*
 * Loads a machine model from a JSON file into the members of CMachineModel and checks each part
 * while reading. load() parses the file and hands the root object to readRoot(), which calls one
 * reader per section. The channel comes first, because the axis count and the user frames are
 * checked against its axes. Readers return false at the first error and leave a text with the
 * place of the entry, such as "channel.axes[2].name: ...", to which load() adds the file name.
 * After a failure the model is blank again.
 */
#include "MachineModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Stored with each machine data entry to tell channel data from NCK data.
const QString ChannelDataBlock = QStringLiteral("/NC/_N_CH_TEA_ACX");
const QString NckDataBlock = QStringLiteral("/NC/_N_NC_TEA_ACX");

// Returns false at all times, so a check can set the error and leave the reader in one statement.
bool fail(QString& error, const QString& at, const QString& reason)
{
    error = at + QStringLiteral(": ") + reason;
    return false;
}

// Builds the place shown in error texts: "tools[0]" and "tNo" give "tools[0].tNo". At the top
// level the key stands alone.
QString member(const QString& at, const QString& key)
{
    return at.isEmpty() ? key : at + QLatin1Char('.') + key;
}

// Optional integer member; `value` keeps its default when the member is absent.
bool readInt(const QJsonObject& object, const QString& key, const QString& at, int& value, QString& error,
             int low = std::numeric_limits<int>::min())
{
    const QJsonValue json = object.value(key);
    if (json.isUndefined())
        return true;
    // JSON numbers arrive as double: 3.0 is accepted and 3.5 refused. The range is tested before
    // the cast, because casting a double that does not fit into an int is undefined.
    const double number = json.toDouble(std::nan(""));
    if (!json.isDouble() || std::floor(number) != number || number < low
        || number > std::numeric_limits<int>::max())
        return fail(error, member(at, key), QStringLiteral("an integer of at least %1 is expected").arg(low));
    value = static_cast<int>(number);
    return true;
}

// Optional like readInt(): an absent member leaves the default and counts as success.
bool readDouble(const QJsonObject& object, const QString& key, const QString& at, double& value, QString& error)
{
    const QJsonValue json = object.value(key);
    if (json.isUndefined())
        return true;
    if (!json.isDouble())
        return fail(error, member(at, key), QStringLiteral("a number is expected"));
    value = json.toDouble();
    return true;
}

// Unlike the number readers this one requires the member, since an absent one is not a string.
// Callers with an optional text test for the key first. The stored value is trimmed.
bool readText(const QJsonObject& object, const QString& key, const QString& at, QString& value, QString& error)
{
    const QJsonValue json = object.value(key);
    if (!json.isString() || json.toString().trimmed().isEmpty())
        return fail(error, member(at, key), QStringLiteral("a non-empty text is expected"));
    value = json.toString().trimmed();
    return true;
}

// A missing member arrives as an undefined value and is refused, so this makes the object
// mandatory.
bool readObject(const QJsonValue& json, const QString& at, QJsonObject& object, QString& error)
{
    if (!json.isObject())
        return fail(error, at, QStringLiteral("an object is expected"));
    object = json.toObject();
    return true;
}

// Line and column (both from 1) of a byte offset of the file.
QString position(const QByteArray& data, int offset)
{
    const QByteArray before = data.left(offset);
    const int line = before.count('\n') + 1;
    const int column = offset - (before.lastIndexOf('\n') + 1) + 1;
    return QStringLiteral("%1:%2").arg(line).arg(column);
}

// Accepts a name in lower case or the integer itself. A missing type is neither and sets ok to
// false. The limit of 1e6 keeps the cast within the range of an int.
int axisType(const QJsonValue& json, bool& ok)
{
    ok = true;
    const QString name = json.toString();
    if (name == QLatin1String("linear"))
        return 0;
    if (name == QLatin1String("rotary"))
        return 1;
    if (name == QLatin1String("spindle"))
        return 2;
    const double number = json.toDouble(std::nan(""));
    ok = json.isDouble() && std::floor(number) == number && std::fabs(number) < 1e6;
    return ok ? static_cast<int>(number) : 0;
}

} // namespace

// Starts from a blank model, so nothing of an earlier load remains, and goes back to a blank one
// when reading fails part way.
bool CMachineModel::load(const QString& file, QString& errInfo)
{
    *this = CMachineModel();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        errInfo = QStringLiteral("%1: cannot open the machine model (%2)").arg(file, in.errorString());
        return false;
    }
    const QByteArray data = in.readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Syntax errors are shown as file:line:column, errors of content below as file and member
        // path.
        errInfo = QStringLiteral("%1:%2: %3").arg(file, position(data, parseError.offset), parseError.errorString());
        return false;
    }
    QString error;
    if (!document.isObject())
        fail(error, QStringLiteral("(top level)"), QStringLiteral("an object is expected"));
    else if (readRoot(document.object(), error))
        return true;
    errInfo = QStringLiteral("%1: %2").arg(file, error);
    *this = CMachineModel();
    return false;
}

bool CMachineModel::readRoot(const QJsonObject& root, QString& error)
{
    QJsonObject channel;
    // The && chain keeps the order: readChannel() gets its object only after readObject() has
    // filled it.
    if (!readInt(root, QStringLiteral("nckType"), QString(), m_nckType, error)
        || !readObject(root.value(QStringLiteral("channel")), QStringLiteral("channel"), channel, error)
        || !readChannel(channel, error))
        return false;
    // The number of channel axes is both the default and the lower limit. With 5 channel axes an
    // absent nckAxes gives 5, 8 is accepted and 4 is refused.
    m_nckAxes = m_axes.size();
    if (!readInt(root, QStringLiteral("nckAxes"), QString(), m_nckAxes, error, m_axes.size()))
        return false;
    // A missing "tools" reads as an empty list, so the section is optional; the same holds for
    // "userFrames".
    const QJsonArray tools = root.value(QStringLiteral("tools")).toArray();
    for (int i = 0; i < tools.size(); ++i) {
        const QString at = QStringLiteral("tools[%1]").arg(i);
        QJsonObject tool;
        if (!readObject(tools.at(i), at, tool, error) || !readTool(tool, at, error))
            return false;
    }
    const QJsonArray frames = root.value(QStringLiteral("userFrames")).toArray();
    for (int i = 0; i < frames.size(); ++i) {
        const QString at = QStringLiteral("userFrames[%1]").arg(i);
        QJsonObject frame;
        if (!readObject(frames.at(i), at, frame, error) || !readFrame(frame, at, error))
            return false;
    }
    // Missing objects turn into empty ones, which readMachineData() accepts without adding
    // anything.
    const QJsonObject machineData = root.value(QStringLiteral("machineData")).toObject();
    return readMachineData(machineData.value(QStringLiteral("channel")).toObject(), ChannelDataBlock,
                           QStringLiteral("machineData.channel"), error)
        && readMachineData(machineData.value(QStringLiteral("nck")).toObject(), NckDataBlock,
                           QStringLiteral("machineData.nck"), error)
        && readShares(root.value(QStringLiteral("networkShares")), error);
}

bool CMachineModel::readChannel(const QJsonObject& channel, QString& error)
{
    const QJsonValue axes = channel.value(QStringLiteral("axes"));
    // The one list that must be there: a model without axes is refused.
    if (!axes.isArray() || axes.toArray().isEmpty())
        return fail(error, QStringLiteral("channel.axes"), QStringLiteral("a non-empty list of axes is expected"));
    const QJsonArray list = axes.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QString at = QStringLiteral("channel.axes[%1]").arg(i);
        QJsonObject axis;
        if (!readObject(list.at(i), at, axis, error) || !readAxis(axis, at, error))
            return false;
    }
    if (!readInt(channel, QStringLiteral("rParameters"), QStringLiteral("channel"), m_rParameters, error, 0))
        return false;
    // Optional, but a key that is present needs a non-empty text.
    if (channel.contains(QStringLiteral("selectedProgram"))
        && !readText(channel, QStringLiteral("selectedProgram"), QStringLiteral("channel"), m_selectedProgram, error))
        return false;
    // Without a state the defaults of m_state remain.
    if (!channel.contains(QStringLiteral("state")))
        return true;
    QJsonObject state;
    return readObject(channel.value(QStringLiteral("state")), QStringLiteral("channel.state"), state, error)
        && readState(state, error);
}

bool CMachineModel::readAxis(const QJsonObject& object, const QString& at, QString& error)
{
    SAxis axis;
    if (!readText(object, QStringLiteral("name"), at, axis.name, error))
        return false;
    // Compared with the axes read so far and without regard to case, so "X1" and "x1" clash.
    // Unique names matter because frames refer to axes by name.
    if (axisIndex(axis.name) >= 0)
        return fail(error, member(at, QStringLiteral("name")), QStringLiteral("axis %1 is listed twice").arg(axis.name));
    bool ok = false;
    axis.type = axisType(object.value(QStringLiteral("type")), ok);
    if (!ok)
        return fail(error, member(at, QStringLiteral("type")),
                    QStringLiteral("\"linear\", \"rotary\", \"spindle\" or an integer is expected"));
    const QJsonValue geometry = object.value(QStringLiteral("geometry"));
    // Tested explicitly because toBool() would silently turn a text or a number into false.
    if (!geometry.isUndefined() && !geometry.isBool())
        return fail(error, member(at, QStringLiteral("geometry")), QStringLiteral("true or false is expected"));
    axis.isGeometry = geometry.toBool(false);
    int spindle = 0;
    if (!readDouble(object, QStringLiteral("position"), at, axis.position, error)
        || !readInt(object, QStringLiteral("spindle"), at, spindle, error, 1))
        return false;
    // Added only after all checks, in file order; the position in this list is the index that
    // axisIndex() returns.
    m_axes.append(axis);
    return true;
}

bool CMachineModel::readState(const QJsonObject& state, QString& error)
{
    const QString at = QStringLiteral("channel.state");
    // readInt() fills an int while the member is unsigned. The lower limit of 0 makes the cast
    // below keep the value, and an absent counter gives 0.
    int counter = 0;
    const bool ok = readInt(state, QStringLiteral("chanStatus"), at, m_state.chanStatus, error)
        && readInt(state, QStringLiteral("acProg"), at, m_state.acProg, error)
        && readInt(state, QStringLiteral("stopCond"), at, m_state.stopCond, error)
        && readInt(state, QStringLiteral("chanAlarm"), at, m_state.chanAlarm, error)
        && readInt(state, QStringLiteral("opMode"), at, m_state.opMode, error)
        && readInt(state, QStringLiteral("ncProgEndCounter"), at, counter, error, 0);
    m_state.progEndCounter = static_cast<unsigned int>(counter);
    return ok;
}

bool CMachineModel::readTool(const QJsonObject& object, const QString& at, QString& error)
{
    STool tool;
    if (!readText(object, QStringLiteral("ident"), at, tool.ident, error)
        || !readInt(object, QStringLiteral("tNo"), at, tool.number, error, 1))
        return false;
    // readInt() applies its limit only to a member that is present. This test catches an absent
    // tNo whose default is below 1.
    if (tool.number < 1)
        return fail(error, member(at, QStringLiteral("tNo")), QStringLiteral("a T number of at least 1 is expected"));
    // T numbers are unique within the model; the ident is not compared.
    for (const STool& other : qAsConst(m_tools)) {
        if (other.number == tool.number)
            return fail(error, member(at, QStringLiteral("tNo")), QStringLiteral("T number %1 is used twice").arg(tool.number));
    }
    // A tool without an "edge" object keeps the default edge values, as do parameters that are not
    // listed.
    const QJsonObject edge = object.value(QStringLiteral("edge")).toObject();
    for (auto it = edge.constBegin(); it != edge.constEnd(); ++it) {
        bool isNumber = false;
        const int parameter = it.key().toInt(&isNumber);
        const QString edgeAt = member(at, QStringLiteral("edge.") + it.key());
        // Keys are numbers written as text and count from 1, the array from 0: key "3" goes to
        // edge[2]. The check has to come before the access, which would otherwise leave the array.
        if (!isNumber || parameter < 1 || parameter > EdgeParameterCount)
            return fail(error, edgeAt, QStringLiteral("edge parameters are numbered 1 to %1").arg(EdgeParameterCount));
        if (!it.value().isDouble())
            return fail(error, edgeAt, QStringLiteral("a number is expected"));
        tool.edge[parameter - 1] = it.value().toDouble();
    }
    m_tools.append(tool);
    return true;
}

bool CMachineModel::readFrame(const QJsonObject& object, const QString& at, QString& error)
{
    SFrameValue frame;
    QString axis;
    // Marks the number as not given, so that an absent "frame" fails the range check below instead
    // of passing as frame 0.
    frame.frame = -1;
    if (!readInt(object, QStringLiteral("frame"), at, frame.frame, error, 0)
        || !readText(object, QStringLiteral("axis"), at, axis, error))
        return false;
    if (frame.frame < 0 || frame.frame >= FrameCount)
        return fail(error, member(at, QStringLiteral("frame")), QStringLiteral("frames 0 to %1 exist").arg(FrameCount - 1));
    // The name is replaced by the index of the axis, which is why the channel must have been read
    // before.
    frame.axisIndex = axisIndex(axis);
    if (frame.axisIndex < 0)
        return fail(error, member(at, QStringLiteral("axis")), QStringLiteral("the channel has no axis %1").arg(axis));
    if (!readDouble(object, QStringLiteral("coarse"), at, frame.coarse, error)
        || !readDouble(object, QStringLiteral("fine"), at, frame.fine, error)
        || !readDouble(object, QStringLiteral("rotation"), at, frame.rotation, error))
        return false;
    m_frames.append(frame);
    return true;
}

bool CMachineModel::readMachineData(const QJsonObject& object, const QString& block, const QString& at,
                                    QString& error)
{
    // The key of each entry is the name of the machine data.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString entryAt = member(at, it.key());
        // An entry that is not an object becomes an empty one and then fails for want of a type.
        const QJsonObject entry = it.value().toObject();
        const int type = CNcVariable::typeFromName(entry.value(QStringLiteral("type")).toString());
        if (type == QMetaType::UnknownType)
            return fail(error, member(entryAt, QStringLiteral("type")),
                        QStringLiteral("INT, REAL, BOOL or STRING is expected"));
        const QJsonValue json = entry.value(QStringLiteral("value"));
        // A single value is treated as a list of one. A missing value is wrapped as well and
        // refused in the loop below, while an empty list is refused right here.
        const QJsonArray values = json.isArray() ? json.toArray() : QJsonArray{json};
        if (values.isEmpty())
            return fail(error, member(entryAt, QStringLiteral("value")), QStringLiteral("a value is expected"));
        // The number of values sets the size: [1, 2, 3] makes an array of three elements, a single
        // number an array of one.
        SMachineData data{block, it.key(), CNcVariable(type, {values.size()}, CNcVariable::EAccess::ReadOnly)};
        for (int i = 0; i < values.size(); ++i) {
            QVariant converted;
            // Undefined and null are sorted out before the conversion, so they give the same
            // message as a value of the wrong type.
            if (values.at(i).isUndefined() || values.at(i).isNull()
                || data.variable.convert(values.at(i).toVariant(), converted) != 0)
                return fail(error, member(entryAt, QStringLiteral("value")),
                            QStringLiteral("a value of type %1 is expected").arg(CNcVariable::typeName(type)));
            data.variable.set(i, converted);
        }
        m_machineData.append(data);
    }
    return true;
}

bool CMachineModel::readShares(const QJsonValue& value, QString& error)
{
    const QJsonArray shares = value.toArray();
    for (int i = 0; i < shares.size(); ++i) {
        const QString share = shares.at(i).toString();
        // Exactly two non-empty parts must follow the slashes: "//host/share" gives two, "//host"
        // one and "//host/share/sub" three. An entry that is not a text reads as empty and fails
        // the first test.
        if (!share.startsWith(QLatin1String("//")) || share.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts).size() != 2)
            return fail(error, QStringLiteral("networkShares[%1]").arg(i), QStringLiteral("\"//host/share\" is expected"));
        m_shares.append(share);
    }
    return true;
}

int CMachineModel::geometryAxisCount() const
{
    return static_cast<int>(std::count_if(m_axes.begin(), m_axes.end(), [](const SAxis& a) { return a.isGeometry; }));
}

// Ignores case and returns -1 for an unknown name. While the axes are being read it sees only
// those already added, which readAxis() uses to find duplicates.
int CMachineModel::axisIndex(const QString& name) const
{
    for (int i = 0; i < m_axes.size(); ++i) {
        if (m_axes.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
