/*
 * Gathers what identifies the machine and its rotary tables, and renders both as small XML
 * documents. Facts travel from the NC or the versions file into plain structures first, and
 * separate append functions turn those structures into text. Reading is lenient: a value that
 * cannot be read is logged and the rest goes on. Writing the machine document is strict: one text
 * that XML cannot hold rejects it as a whole.
 */
#include "MachineInfo.h"

#include "Common.h"
#include "Log.h"
#include "api/FormatErrorCode.h"
#include "api/NcStatus.h"
#include "api/SiemensAPI.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

const QString kTechnologyAddress = QStringLiteral("/NC/_N_CH_TEA_ACX/$MCS_TECHNOLOGY[U1]");
const QString kNckTypeAddress = QStringLiteral("/Nck/Configuration/nckType[1]");
const QString kMetricAddress =
    QStringLiteral("/NC/_N_NC_TEA_ACX/$MN_SCALING_SYSTEM_IS_METRIC[U1]");
// This address and the next are read as lists; readRotabs takes their first three values as x, y
// and z.
const QString kBaseToolAddress =
    QStringLiteral("/NC/_N_CH_TEA_ACX/$MC_TRAFO5_BASE_TOOL_1[U1,1,#3]");
const QString kJointOffsetAddress =
    QStringLiteral("/NC/_N_CH_TEA_ACX/$MC_TRAFO5_JOINT_OFFSET_1[U1,1,#3]");
const QString kXmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");

// The text must hold a %1, where the code is put in decimal; the error text for a client in
// getCalibrationXml uses hexadecimal instead.
void logFailure(const QString& text, int rc)
{
    LogError(text.arg(rc));
}

// Names and version texts are plain words on every real machine; a stray "&" or "<" must still
// not break the document for the client that parses it.
QString xmlText(const QString& value)
{
    QString text = value;
    // The ampersand has to go first. Replaced later, it would also hit the references made by the
    // other steps, and "<" would end up as "&amp;lt;".
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // A reader turns a carriage return written as it is into a line feed.
    text.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    return text;
}

bool xmlCarries(uint c)
{
    // Tab, line feed and carriage return are the only characters allowed below U+0020. The gaps
    // between the ranges leave out the surrogates U+D800 to U+DFFF, and U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// The first character of text that XML 1.0 cannot carry even as a reference (a NUL, most
// control characters, a lone surrogate); -1 when there is none. A NUL would also cut the
// document where it crosses into the server library's buffer.
qint64 firstUncarried(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        uint c = text.at(i).unicode();
        // A character above U+FFFF takes two QChars, which are judged as one code point: D83D DE00
        // becomes U+1F600 and passes. The extra step skips the second half, which would otherwise
        // be reported as a lone surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return c;
        }
        if (!xmlCarries(c))
            return c;
    }
    return -1;
}

QString element(const QString& name, const QString& value)
{
    // Both texts go into one arg() call, so a "%1" or "%2" inside the value is not taken for a
    // placeholder. Only the value is escaped; the name must already be a valid element name.
    return QStringLiteral("<%1>%2</%1>").arg(name, xmlText(value));
}

// One element per NC text; the first text that cannot go into the document is remembered
// instead of being written cut or changed.
class CCheckedElements final {
public:
    // Keeps a reference, so the document must outlive this object. The caller may append its own
    // tags to the same document between calls, and the order is kept.
    explicit CCheckedElements(QString& doc) : m_doc(doc) {}
    // owner names what the text belongs to when the element name alone does not ("axis 2").
    void add(const QString& name, const QString& value, const QString& owner = QString())
    {
        // A bad text does not stop the building: the element is still appended, so the document
        // may be used only after fault() has proved empty. Later faults do not replace the first.
        // A bell character in the second axis name gives "The text of Name of axis 2 holds U+0007,
        // which XML cannot carry".
        const qint64 bad = firstUncarried(value);
        if (bad >= 0 && m_fault.isEmpty())
            m_fault = QStringLiteral("The text of %1 holds U+%2, which XML cannot carry")
                          .arg(owner.isEmpty() ? name : QStringLiteral("%1 of %2").arg(name, owner))
                          .arg(bad, 4, 16, QLatin1Char('0'));
        m_doc += element(name, value);
    }
    const QString& fault() const { return m_fault; }

private:
    QString& m_doc;
    QString m_fault;
};

QString numberElement(const QString& name, double value)
{
    // Six significant digits, independent of the locale: 1234.5678 is written as 1234.57 and 12.50
    // as 12.5.
    return element(name, QString::number(value, 'g', 6));
}

double elementOrZero(const QList<double>& values, int i)
{
    // A missing element counts as zero, which is how readRotabs copes with the empty list of a
    // failed read.
    return i < values.size() ? values.at(i) : 0.0;
}

QList<double> readMachineDatum(CSiemensAPI& api, const QString& address, const QString& error)
{
    QList<double> values;
    const int rc = api.readDoubleList(address, values);
    if (rc != NcStatus::Ok) {
        logFailure(error, rc);
        // Drops whatever the failed call may have left in the list, so that no partial position is
        // used.
        values.clear();
    }
    return values;
}

} // namespace

// The reads do not depend on each other. A failed one leaves its field of info as the caller
// passed it, except that the axis list is whatever getAxisList left there, and the result is Ok
// even then. Callers learn of failures only from the log, so info should arrive with sensible
// defaults.
int CMachineInfo::collect(CSiemensAPI& api, MachineInfoType& info, const QString& versionsXmlPath)
{
    int rc = readVersion(versionsXmlPath, info.version);
    if (rc != NcStatus::Ok)
        logFailure(QStringLiteral("Cannot get version. ErrCode=%1"), rc);

    int value = 0;
    rc = api.readInt(kTechnologyAddress, value);
    if (rc != NcStatus::Ok)
        logFailure(QStringLiteral("Cannot get cnc type. ErrCode=%1"), rc);
    else
        info.technology = technologyName(value);

    rc = api.readInt(kNckTypeAddress, value);
    if (rc != NcStatus::Ok)
        logFailure(QStringLiteral("Cannot get mach model. ErrCode=%1"), rc);
    else
        info.model = modelName(value);

    rc = api.readInt(kMetricAddress, value);
    // Only the value 1 means metric; any other value that is read successfully means inches.
    if (rc != NcStatus::Ok)
        logFailure(QStringLiteral("Cannot get mach unit. ErrCode=%1"), rc);
    else
        info.isMetric = value == 1;

    rc = api.getAxisList(info.axes, true);
    if (rc != NcStatus::Ok)
        logFailure(QStringLiteral("Cannot get axis list. ErrCode=%1"), rc);
    return NcStatus::Ok;
}

int CMachineInfo::readRotabs(CSiemensAPI& api, QList<RotabType>& rotabs)
{
    rotabs.clear();
    const QList<double> base = readMachineDatum(
        api, kBaseToolAddress,
        QStringLiteral("Cannot read MD24550(MC_TRAFO5_BASE_TOOL_1). ErrCode=%1"));
    const QList<double> joint = readMachineDatum(
        api, kJointOffsetAddress,
        QStringLiteral("Cannot read MD24560(MC_TRAFO5_JOINT_OFFSET_1). ErrCode=%1"));
    const double x = elementOrZero(base, 0);
    const double y = elementOrZero(base, 1);
    const double z = elementOrZero(base, 2);
    // The base position is the first datum as read, and the part position adds the joint offset to
    // it: base (0, 0, 100) with joint (0, 0, 50) gives part z = 150. If the joint read failed,
    // both coincide; if both reads failed, both lie at the origin. The direction i, j, k is fixed
    // at 0, 0, 1.
    rotabs.append(RotabType{QStringLiteral("base"), x, y, z, 0.0, 0.0, 1.0});
    rotabs.append(RotabType{QStringLiteral("part"), x + elementOrZero(joint, 0),
                            y + elementOrZero(joint, 1), z + elementOrZero(joint, 2), 0.0, 0.0,
                            1.0});
    return NcStatus::Ok;
}

// Leaves version untouched unless it returns Ok.
int CMachineInfo::readVersion(const QString& versionsXmlPath, QString& version)
{
    if (versionsXmlPath.isEmpty())
        return NcStatus::VersionPathEmpty;
    QFile file(versionsXmlPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return NcStatus::VersionFileOpen;
    QXmlStreamReader reader(&file);
    // Names of the elements open at this point, outermost first.
    QStringList open;
    // Malformed XML also ends the loop, since the reader then reports its end; the result is
    // VersionNotFound unless the version came before the error.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            open.append(reader.name().toString());
            break;
        case QXmlStreamReader::EndElement:
            if (!open.isEmpty())
                open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // The whole path has to match, so a Version nested deeper, as in info/part/Version, is
            // passed over. The first text found wins and ends the reading. An empty Version
            // element produces no text and the search goes on.
            if (open == QStringList{QStringLiteral("info"), QStringLiteral("Version")}) {
                version = reader.text().toString().trimmed();
                return NcStatus::Ok;
            }
            break;
        default:
            break;
        }
    }
    return NcStatus::VersionNotFound;
}

// An unknown type gives an empty name, which collect stores as a success and the document shows as
// an empty Model element.
QString CMachineInfo::modelName(int nckType)
{
    switch (nckType) {
    case 0:
        return QStringLiteral("840D pl");
    case 1000:
        return QStringLiteral("FM-NC");
    case 2000:
        return QStringLiteral("810D pl");
    case 3000:
        return QStringLiteral("802S");
    case 4000:
        return QStringLiteral("802D pl");
    case 5000:
        return QStringLiteral("840Di pl");
    case 6000:
        return QStringLiteral("SOLUTIONLINE");
    case 10700:
        return QStringLiteral("840D sl");
    case 14000:
        return QStringLiteral("802D sl T/M");
    case 14500:
        return QStringLiteral("808D");
    case 15000:
        return QStringLiteral("840Di sl");
    case 16000:
        return QStringLiteral("828D");
    case 21000:
        return QStringLiteral("ONE");
    case 30000:
        return QStringLiteral("ONE-cnci");
    default:
        return QString();
    }
}

// Codes 3 and 4 share one name; an unlisted code gives an empty one.
QString CMachineInfo::technologyName(int technology)
{
    switch (technology) {
    case 1:
        return QStringLiteral("Turning");
    case 2:
        return QStringLiteral("Milling");
    case 3:
    case 4:
        return QStringLiteral("Grinding");
    default:
        return QString();
    }
}

bool CMachineInfo::appendMachineConfigXml(const MachineInfoType& info, QString& fileContent,
                                          QString& errInfo)
{
    // Built apart from fileContent, so that a rejected document leaves the caller's text as it
    // was.
    QString doc = kXmlDeclaration;
    CCheckedElements elements(doc);
    doc += QLatin1String("<Machine>");
    elements.add(QStringLiteral("Manufacturer"), QStringLiteral("Siemens"));
    elements.add(QStringLiteral("Model"), info.model);
    elements.add(QStringLiteral("Version"), info.version);
    elements.add(QStringLiteral("CncType"), info.technology);
    elements.add(QStringLiteral("Unit"), info.isMetric ? QStringLiteral("MM") : QStringLiteral("INCH"));
    doc += QLatin1String("<Axes>");
    for (int i = 0; i < info.axes.size(); ++i) {
        const AxisInfoType& axis = info.axes.at(i);
        // The axis by its place in the document, counted from 1: its name may be the bad text.
        const QString owner = QStringLiteral("axis %1").arg(i + 1);
        doc += QLatin1String("<Axis>");
        elements.add(QStringLiteral("Name"), axis.name, owner);
        elements.add(QStringLiteral("Type"), GetAxisTypeName(axis.type), owner);
        // These three values are constants of the format here, not read from the axis.
        doc += QLatin1String("<Enabled>true</Enabled><Min>0</Min><Max>0</Max></Axis>");
    }
    doc += QLatin1String("</Axes></Machine>");
    if (!elements.fault().isEmpty()) {
        errInfo = elements.fault();
        return false;
    }
    fileContent += doc;
    return true;
}

// Appends without clearing. As an XML declaration is valid only at the very start, fileContent
// should be empty on entry. An empty list still yields a complete document with no Rotab in it.
void CMachineInfo::appendCalibrationXml(const QList<RotabType>& rotabs, QString& fileContent)
{
    fileContent += kXmlDeclaration;
    fileContent += QLatin1String("<Rotabs>");
    for (const RotabType& rotab : rotabs) {
        fileContent += QLatin1String("<Rotab>");
        fileContent += element(QStringLiteral("Type"), rotab.type);
        fileContent += numberElement(QStringLiteral("X"), rotab.x);
        fileContent += numberElement(QStringLiteral("Y"), rotab.y);
        fileContent += numberElement(QStringLiteral("Z"), rotab.z);
        fileContent += numberElement(QStringLiteral("I"), rotab.i);
        fileContent += numberElement(QStringLiteral("J"), rotab.j);
        fileContent += numberElement(QStringLiteral("K"), rotab.k);
        fileContent += QLatin1String("</Rotab>");
    }
    fileContent += QLatin1String("</Rotabs>");
}

bool CMachineInfo::getCalibrationXml(CSiemensAPI& api, QString& fileContent, QString& errInfo)
{
    QList<RotabType> rotabs;
    // On failure only errInfo is written, on success only fileContent.
    const int rc = api.getRotabs(rotabs);
    if (rc != NcStatus::Ok) {
        errInfo = QStringLiteral("Cannot get rotab center (%1)").arg(formatErrorCode(rc));
        return false;
    }
    appendCalibrationXml(rotabs, fileContent);
    return true;
}
