/*
 * Turns the words of the control command "nc" into calls on the running CVirtualNc and puts the
 * outcome into a JSON answer. The constructor fills a table of subcommands and registers one
 * handler; dispatch looks up the first word there and hands the rest to the matching method. A
 * method typically checks its arguments, fetches the NC through runningNc, makes the call and lets
 * checkNc turn the result code into text. False with an empty errInfo means wrong arguments and
 * makes dispatch answer with the usage; false with a text is passed on as it is. No pointer to the
 * NC is kept between commands, so it may stop or restart in between.
 */
#include "NcCommands.h"

#include "ControlCommandRegistry.h"
#include "NcFaultCommand.h"
#include "NcErrors.h"
#include "VirtualNc.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <cmath>
#include <limits>
#include <functional>

namespace {

const QString CommandName = QStringLiteral("nc");

// The cast to 32 bits keeps a negative code short where long has 64 bits: -1 becomes 0xffffffff
// instead of sixteen digits.
QString codeText(long code)
{
    return QStringLiteral("0x") + QString::number(static_cast<quint32>(code), 16);
}

// The NC's refusal in words, with its code for those who look it up.
QString ncError(long code)
{
    // Built once, at the first refusal. A code without an entry is still reported, as "refused by
    // the NC" with its number, so a new NcError works before it has a text here.
    static const QMap<long, QString> texts{
        {NcError::AddressSyntax, QStringLiteral("malformed address")},
        {NcError::UnknownVariable, QStringLiteral("unknown address")},
        {NcError::OutOfRange, QStringLiteral("index or count out of range")},
        {NcError::TypeMismatch, QStringLiteral("the value does not fit the variable's type")},
        {NcError::WriteProtected, QStringLiteral("the variable cannot be written")},
        {NcError::StringTooLong, QStringLiteral("the text is longer than the variable allows")},
        {NcError::NotRunning, QStringLiteral("the NC is not running")},
        {NcError::PathTooLong, QStringLiteral("path or name too long")},
        {NcError::ProgramInUse, QStringLiteral("the program is in use")},
        {NcError::NotFound, QStringLiteral("not found")},
        {NcError::InvalidPath, QStringLiteral("invalid path")},
        {NcError::WrongKind, QStringLiteral("a file where a folder is needed or the other way round")},
        {NcError::NotAllowed, QStringLiteral("not allowed at this place of the NC file system")},
        {NcError::IoError, QStringLiteral("cannot read or write the file")},
        {NcError::NoProgramSelected, QStringLiteral("no program is selected")},
        {NcError::NotAProgram, QStringLiteral("not a program (.MPF or .SPF)")},
        {NcError::ChannelActive, QStringLiteral("the channel is not in reset")},
        {NcError::DefinitionSyntax, QStringLiteral("syntax error in the definition file")},
        {NcError::NotADefinitionFile, QStringLiteral("not a definition file")},
        {NcError::ProgramActive, QStringLiteral("a program is active in the channel")},
        {NcError::ProgramNotRunning, QStringLiteral("no program is running")},
        {NcError::ProgramNotStopped, QStringLiteral("no program is stopped")},
        {NcError::WrongOperatingMode, QStringLiteral("a program does not run in JOG")},
        {NcError::UnknownAxis, QStringLiteral("unknown axis")},
        {NcError::UnknownAlarm, QStringLiteral("no such alarm is active")},
        {NcError::InvalidValue, QStringLiteral("invalid value")},
    };
    // Both texts go into one arg call, which fills the places in a single pass; a percent sign in
    // a text is not taken for another place.
    return QStringLiteral("%1 (%2)").arg(texts.value(code, QStringLiteral("refused by the NC")), codeText(code));
}

// subject, when given, names what was refused (an address, a path).
bool checkNc(long code, QString& errInfo, const QString& subject = QString())
{
    // errInfo is written only on a refusal. On Ok it stays as it was, so dispatch still sees it
    // empty if the method later returns false for wrong arguments.
    if (code != NcError::Ok) {
        errInfo = subject.isEmpty() ? ncError(code) : QStringLiteral("%1: %2").arg(subject, ncError(code));
    }
    return code == NcError::Ok;
}

// Null, with errInfo set, when there is no NC or it is not running. Callers test the pointer first
// in their || chains, so the calls behind it are never made on null. The NC is only borrowed here;
// nobody in these methods deletes it.
CVirtualNc* runningNc(QString& errInfo)
{
    CVirtualNc* pNc = CVirtualNc::instance();
    if (pNc == nullptr || !pNc->isRunning()) {
        errInfo = ncError(NcError::NotRunning);
        return nullptr;
    }
    return pNc;
}

// Takes "--name VALUE" out of args; false with errInfo when the value is missing.
bool takeOption(QStringList& args, const QString& name, QString& value, QString& errInfo)
{
    const int nAt = args.indexOf(name);
    // An option that is absent is no error: value keeps the default the caller put there.
    if (nAt < 0) {
        return true;
    }
    if (nAt + 1 >= args.size()) {
        errInfo = QStringLiteral("%1 needs a value").arg(name);
        return false;
    }
    value = args.at(nAt + 1);
    // Name and value both go, so the caller can count the positional arguments afterwards. "come
    // 700001 Door --attr9 3" leaves "come 700001 Door" and the value "3".
    args.erase(args.begin() + nAt, args.begin() + nAt + 2);
    return true;
}

// Reads the number in the C locale, so "1.5" is accepted and "1,5" is refused. value is
// overwritten even on failure; only the return tells whether it counts.
bool toDouble(const QString& text, double& value, QString& errInfo)
{
    bool bOk = false;
    value = text.toDouble(&bOk);
    if (!bOk || !std::isfinite(value)) {
        errInfo = QStringLiteral("'%1' is not a number").arg(text);
        return false;
    }
    return true;
}

// Accepts decimal numbers from 0 to nMax, both included. toUInt itself refuses "-1", "0x10" and
// 4294967296, so only the caller's upper limit is left to compare.
bool toUnsigned(const QString& text, uint nMax, uint& value, QString& errInfo)
{
    bool bOk = false;
    value = text.toUInt(&bOk);
    if (!bOk || value > nMax) {
        errInfo = QStringLiteral("'%1' is not a number from 0 to %2").arg(text).arg(nMax);
        return false;
    }
    return true;
}

// Returns false like the other helpers that fill errInfo.
bool usageError(const QString& usage, QString& errInfo)
{
    errInfo = QStringLiteral("usage: nc %1").arg(usage);
    return false;
}

// A failed read gives a JSON null instead of an error. The key stays in the answer, and one
// unreadable variable does not spoil a command that has already taken effect.
QJsonValue readValue(const CVirtualNc& nc, const QString& address)
{
    QVariant value;
    return nc.read(address, value) == NcError::Ok ? QJsonValue::fromVariant(value) : QJsonValue();
}

// The common answer of program and mode, read after the NC has accepted the action. The variables
// are read one after the other, so a program that runs on meanwhile may change between two of
// them.
QJsonObject channelState(const CVirtualNc& nc)
{
    return QJsonObject{
        {QStringLiteral("chanStatus"), readValue(nc, QStringLiteral("/Channel/State/chanStatus[u1,1]"))},
        {QStringLiteral("acProg"), readValue(nc, QStringLiteral("/Channel/State/acProg[u1,1]"))},
        {QStringLiteral("stopCond"), readValue(nc, QStringLiteral("/Channel/State/stopCond[u1,1]"))},
        {QStringLiteral("ncProgEndCounter"), readValue(nc, QStringLiteral("/Channel/State/ncProgEndCounter[u1,1]"))},
        {QStringLiteral("opMode"), readValue(nc, QStringLiteral("/Bag/State/opMode[u1,1]"))},
        {QStringLiteral("chanAlarm"), readValue(nc, QStringLiteral("/Channel/State/chanAlarm[u1,1]"))},
    };
}

QJsonArray activeAlarms(const CVirtualNc& nc)
{
    QJsonArray alarms;
    for (const SNcAlarm& alarm : nc.alarms()) {
        // The ids are unsigned 32-bit numbers. qint64 holds their full range; as int, an id above
        // 2147483647 would turn negative.
        alarms.append(QJsonObject{{QStringLiteral("id"), static_cast<qint64>(alarm.id)},
                                  {QStringLiteral("text"), alarm.text},
                                  {QStringLiteral("sourceId"), static_cast<qint64>(alarm.sourceId)},
                                  {QStringLiteral("attr9"), alarm.clearInfo}});
    }
    return alarms;
}

// Makes a QVariant of the type the client asked for; without a type the text goes on as a string.
// value may already be assigned when this returns false, so callers must look at the return first.
bool typedValue(const QString& text, const QString& type, QVariant& value, QString& errInfo)
{
    bool bOk = true;
    if (type.isEmpty() || type == QLatin1String("string")) {
        value = text;
    } else if (type == QLatin1String("int")) {
        value = text.toInt(&bOk);
    } else if (type == QLatin1String("double")) {
        double number = 0;
        if (!toDouble(text, number, errInfo)) {
            return false;
        }
        value = number;
    } else if (type == QLatin1String("bool")) {
        const QString lower = text.toLower();
        // Only true, false, 1 and 0 count, in upper or lower case. A word such as "yes" is
        // refused; without this test it would silently become false.
        bOk = lower == QLatin1String("true") || lower == QLatin1String("false") || lower == QLatin1String("1")
              || lower == QLatin1String("0");
        value = lower == QLatin1String("true") || lower == QLatin1String("1");
    } else {
        errInfo = QStringLiteral("unknown type '%1' (int, double, string or bool)").arg(type);
        return false;
    }
    if (!bOk) {
        errInfo = QStringLiteral("'%1' is not of type %2").arg(text, type);
    }
    return bOk;
}

} // namespace

// One row per subcommand: its name, its usage and the method that runs it. A new subcommand needs
// a row and a method with the same signature; lookup and help text follow from the table.
CNcCommands::CNcCommands()
    : m_subCommands{
          {QStringLiteral("program"), {QStringLiteral("program start|stop|continue|reset|end"), &CNcCommands::program}},
          {QStringLiteral("mode"), {QStringLiteral("mode auto|mdi|jog"), &CNcCommands::mode}},
          {QStringLiteral("move"), {QStringLiteral("move AXIS POSITION"), &CNcCommands::move}},
          {QStringLiteral("alarm"),
           {QStringLiteral("alarm come ID TEXT [--attr9 N] [--source 0|1] | alarm go ID"), &CNcCommands::alarm}},
          {QStringLiteral("write"), {QStringLiteral("write NCPATH LOCALFILE"), &CNcCommands::write}},
          {QStringLiteral("select"), {QStringLiteral("select NCPATH"), &CNcCommands::select}},
          {QStringLiteral("get"), {QStringLiteral("get ADDRESS"), &CNcCommands::get}},
          {QStringLiteral("set"), {QStringLiteral("set ADDRESS VALUE [--type int|double|string|bool]"), &CNcCommands::set}},
          {QStringLiteral("activate"), {QStringLiteral("activate NCPATH"), &CNcCommands::activate}},
          {QStringLiteral("files"), {QStringLiteral("files NCFOLDER"), &CNcCommands::files}},
          {QStringLiteral("fault"), {CNcFaultCommand::usage(), &CNcCommands::fault}},
          {QStringLiteral("sample-hold"), {QStringLiteral("sample-hold MS"), &CNcCommands::sampleHold}},
          {QStringLiteral("play"), {QStringLiteral("play STEP... (wait ADDRESS VALUE | set ADDRESS VALUE | "
                                                   "file PATH TEXT | pause MS | hold MS)"),
                                    &CNcCommands::play}},
          {QStringLiteral("play-status"), {QStringLiteral("play-status ID"), &CNcCommands::playStatus}},
      }
{
    // The table is filled in the initializer list, so usage() can already read it here. The
    // registered lambda holds this, so the object must stay at its address until the destructor
    // takes the command away.
    CControlCommandRegistry::instance().add(CommandName, usage(),
                                            [this](const QStringList& args, QJsonObject& answer, QString& errInfo) {
                                                return dispatch(args, answer, errInfo);
                                            });
}

// Takes the command out of the registry before the members go; a later call would otherwise run
// dispatch on a destroyed table.
CNcCommands::~CNcCommands()
{
    CControlCommandRegistry::instance().remove(CommandName);
}

// Joins the usages of the whole table, each with "nc " in front. It serves as the registered help
// and as the reply to a missing or unknown subcommand.
QString CNcCommands::usage() const
{
    QStringList usages;
    for (const SSubCommand& subCommand : m_subCommands) {
        usages.append(QStringLiteral("nc ") + subCommand.usage);
    }
    return usages.join(QStringLiteral("; "));
}

// Relies on errInfo being empty on entry, since an empty text after a failed method is what marks
// wrong arguments.
bool CNcCommands::dispatch(const QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    // No arguments at all end up like an unknown name: both give the end iterator and so the full
    // usage.
    const auto it = args.isEmpty() ? m_subCommands.constEnd() : m_subCommands.constFind(args.first());
    if (it == m_subCommands.constEnd()) {
        errInfo = QStringLiteral("usage: %1").arg(usage());
        return false;
    }
    // A copy of its own without the subcommand's name. The methods may change it: takeOption
    // removes options and play replaces the whole list.
    QStringList rest = args.mid(1);
    if (!(this->*(it->handler))(rest, answer, errInfo)) {
        // The method gave no reason, so the arguments were wrong: "nc mode fast" is answered with
        // "usage: nc mode auto|mdi|jog". A reason from the NC or a parser stays untouched.
        if (errInfo.isEmpty()) {
            usageError(it->usage, errInfo);
        }
        return false;
    }
    return true;
}

bool CNcCommands::program(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    // std::function wraps the member functions so that they can be called with the NC as their
    // argument.
    static const QMap<QString, std::function<long(CVirtualNc&)>> actions{
        {QStringLiteral("start"), &CVirtualNc::startProgram},
        {QStringLiteral("stop"), &CVirtualNc::stopProgram},
        {QStringLiteral("continue"), &CVirtualNc::continueProgram},
        {QStringLiteral("reset"), &CVirtualNc::resetProgram},
        {QStringLiteral("end"), &CVirtualNc::endProgram},
    };
    // Tested before the NC is fetched, so a mistyped action gets the usage even when the NC is not
    // running. The action must be in lower case, unlike the names in mode.
    if (args.size() != 1 || !actions.contains(args.first())) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    if (pNc == nullptr || !checkNc(actions.value(args.first())(*pNc), errInfo)) {
        return false;
    }
    answer = channelState(*pNc);
    return true;
}

bool CNcCommands::mode(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    // "mda" is accepted beside "mdi" and means the same mode; the usage names only "mdi".
    static const QMap<QString, int> modes{{QStringLiteral("jog"), CVirtualNc::ModeJog},
                                          {QStringLiteral("mdi"), CVirtualNc::ModeMda},
                                          {QStringLiteral("mda"), CVirtualNc::ModeMda},
                                          {QStringLiteral("auto"), CVirtualNc::ModeAuto}};
    if (args.size() != 1 || !modes.contains(args.first().toLower())) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    if (pNc == nullptr || !checkNc(pNc->setOperatingMode(modes.value(args.first().toLower())), errInfo)) {
        return false;
    }
    answer = channelState(*pNc);
    return true;
}

bool CNcCommands::move(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    double position = 0;
    if (args.size() != 2) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    if (pNc == nullptr || !toDouble(args.at(1), position, errInfo)) {
        return false;
    }
    const long nResult = pNc->moveAxis(args.first(), position);
    // This refusal gets its own text instead of the general one, because the list of the model's
    // axis names lets the client correct the command at once.
    if (nResult == NcError::UnknownAxis) {
        QStringList names;
        for (const CMachineModel::SAxis& axis : pNc->model().axes()) {
            names.append(axis.name);
        }
        errInfo = QStringLiteral("unknown axis '%1' (axes: %2)").arg(args.first(), names.join(QStringLiteral(", ")));
        return false;
    }
    if (!checkNc(nResult, errInfo)) {
        return false;
    }
    // Echoes the requested position; the axis is not read back here.
    answer = QJsonObject{{QStringLiteral("axis"), args.first()}, {QStringLiteral("position"), position}};
    return true;
}

bool CNcCommands::alarm(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    // The defaults are texts, so they pass through the same range checks as values from the
    // client.
    QString attr9 = QStringLiteral("0");
    QString source = QStringLiteral("1");
    // The options must be taken out before the arguments are counted, or "--source 0" would become
    // part of the alarm's text or make "go ID" too long.
    if (!takeOption(args, QStringLiteral("--attr9"), attr9, errInfo)
        || !takeOption(args, QStringLiteral("--source"), source, errInfo)) {
        return false;
    }
    // "come" takes three or more words because the text may be split over several; "go" takes
    // exactly an ID.
    const bool bCome = args.size() >= 3 && args.first() == QLatin1String("come");
    const bool bGo = args.size() == 2 && args.first() == QLatin1String("go");
    if (!bCome && !bGo) {
        return false;
    }
    SNcAlarm alarm;
    uint nClearInfo = 0;
    // The limit for attr9 is 65535, so the cast to quint16 below loses nothing. These checks run
    // for "go" as well, though it uses only the ID.
    if (!toUnsigned(args.at(1), std::numeric_limits<quint32>::max(), alarm.id, errInfo)
        || !toUnsigned(attr9, std::numeric_limits<quint16>::max(), nClearInfo, errInfo)
        || !toUnsigned(source, 1, alarm.sourceId, errInfo)) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    if (pNc == nullptr) {
        return false;
    }
    if (bCome) {
        // The words from the third on are the text: "come 700001 Door open --source 0" raises
        // alarm 700001 with the text "Door open" and sourceId 0.
        alarm.text = args.mid(2).join(QLatin1Char(' '));
        alarm.clearInfo = static_cast<quint16>(nClearInfo);
        pNc->raiseAlarm(alarm);
    } else if (!checkNc(pNc->clearAlarm(alarm.id), errInfo)) {
        return false;
    }
    // Lists the alarms that are active after the change, not just the one named in the command.
    answer = QJsonObject{{QStringLiteral("alarms"), activeAlarms(*pNc)}};
    return true;
}

bool CNcCommands::write(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    if (args.size() != 2) {
        return false;
    }
    const QString& ncPath = args.at(0);
    const QString& localFile = args.at(1);
    // The host may run in another folder than the client: a relative name is ambiguous.
    if (!QDir::isAbsolutePath(localFile)) {
        errInfo = QStringLiteral("LOCALFILE must be an absolute file name: %1").arg(localFile);
        return false;
    }
    // The local file is opened and read before the NC is fetched, so a wrong file name is reported
    // as such even when the NC is not running, and nothing is written to the NC.
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly)) {
        errInfo = QStringLiteral("cannot read %1: %2").arg(localFile, file.errorString());
        return false;
    }
    const QByteArray content = file.readAll();
    CVirtualNc* pNc = runningNc(errInfo);
    if (pNc == nullptr || !checkNc(pNc->writeFile(ncPath, content), errInfo, ncPath)) {
        return false;
    }
    // The answer gives the file system's logical path for the file, not the spelling the client
    // used.
    QString logical;
    pNc->fileSystem().logicalPath(ncPath, logical);
    answer = QJsonObject{{QStringLiteral("path"), logical}, {QStringLiteral("size"), content.size()}};
    return true;
}

bool CNcCommands::select(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    if (args.size() != 1) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    if (pNc == nullptr || !checkNc(pNc->selectProgram(args.first(), 1), errInfo, args.first())) {
        return false;
    }
    // The name comes from the NC after the selection, so the client sees what is selected there
    // rather than its own argument.
    answer = QJsonObject{{QStringLiteral("selected"), pNc->selectedProgram()}};
    return true;
}

bool CNcCommands::get(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    if (args.size() != 1) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    QVariant value;
    // Unlike readValue, a failed read is an error here and names the address: the value is all
    // that this command is asked for.
    if (pNc == nullptr || !checkNc(pNc->read(args.first(), value), errInfo, args.first())) {
        return false;
    }
    answer = QJsonObject{{QStringLiteral("address"), args.first()}, {QStringLiteral("value"), QJsonValue::fromVariant(value)}};
    return true;
}

bool CNcCommands::set(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    QString type;
    // "--type" has to go before the count. Exactly two arguments remain then, so a VALUE with
    // spaces must arrive as one argument.
    if (!takeOption(args, QStringLiteral("--type"), type, errInfo)) {
        return false;
    }
    if (args.size() != 2) {
        return false;
    }
    QVariant value;
    if (!typedValue(args.at(1), type, value, errInfo)) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    if (pNc == nullptr || !checkNc(pNc->write(args.first(), value), errInfo, args.first())) {
        return false;
    }
    // Reads the variable back, so the answer shows what the NC now holds. A variable that can be
    // written but not read gives null, while the command still succeeds.
    answer = QJsonObject{{QStringLiteral("address"), args.first()}, {QStringLiteral("value"), readValue(*pNc, args.first())}};
    return true;
}

bool CNcCommands::activate(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    if (args.size() != 1) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    if (pNc == nullptr) {
        return false;
    }
    QString ncErrInfo;
    const long nResult = pNc->activateDefinitionFile(args.first(), ncErrInfo);
    if (nResult != NcError::Ok) {
        // The NC's own text is preferred, since it can say more than the code; the code is
        // appended. Without such a text checkNc supplies the general one, and it returns false
        // because nResult is not Ok.
        if (ncErrInfo.isEmpty()) {
            return checkNc(nResult, errInfo, args.first());
        }
        errInfo = QStringLiteral("%1 (%2)").arg(ncErrInfo, codeText(nResult));
        return false;
    }
    answer = QJsonObject{{QStringLiteral("file"), args.first()}};
    return true;
}

bool CNcCommands::files(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    if (args.size() != 1) {
        return false;
    }
    // Only the NC's own file system: the control socket is no way to look around the disk.
    if (!CNcFileSystem::isNcPath(args.first())) {
        errInfo = QStringLiteral("not an NC path (//NC/...): %1").arg(args.first());
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    QVector<CNcFileSystem::SEntry> entries;
    if (pNc == nullptr || !checkNc(pNc->fileSystem().listFolder(args.first(), entries), errInfo, args.first())) {
        return false;
    }
    // A folder without entries gives an empty list and still counts as success.
    QJsonArray list;
    for (const CNcFileSystem::SEntry& entry : entries) {
        list.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                {QStringLiteral("path"), entry.path},
                                {QStringLiteral("folder"), entry.isFolder},
                                {QStringLiteral("size"), entry.size}});
    }
    answer = QJsonObject{{QStringLiteral("folder"), args.first()}, {QStringLiteral("entries"), list}};
    return true;
}

// The running NC is not checked here, unlike in the other methods. The result follows the same
// rule: false with an empty errInfo brings up the usage.
bool CNcCommands::fault(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    return CNcFaultCommand::run(args, answer, errInfo);
}

bool CNcCommands::sampleHold(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    uint nMs = 0;
    if (args.size() != 1) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    // The upper limit comes from CVirtualNc, so the message names the range that applies. 0 is
    // accepted by the check and passed on too.
    if (pNc == nullptr || !toUnsigned(args.first(), CVirtualNc::MaxSampleHoldMs, nMs, errInfo)
        || !checkNc(pNc->holdSamples(static_cast<int>(nMs)), errInfo)) {
        return false;
    }
    // Reports the hold time as the NC now gives it, not the argument.
    answer = QJsonObject{{QStringLiteral("holdMs"), pNc->sampleHoldLeft()}};
    return true;
}

bool CNcCommands::play(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    if (args.isEmpty()) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    int nId = 0;
    if (pNc == nullptr || !pNc->startScript(args, nId, errInfo)) {
        return false;
    }
    // Replaces the steps by the new script's ID so that playStatus can build the answer: ID 3
    // becomes the single argument "3", as if "nc play-status 3" had been sent. Both commands thus
    // answer with the same fields.
    args = QStringList{QString::number(nId)};
    return playStatus(args, answer, errInfo);
}

bool CNcCommands::playStatus(QStringList& args, QJsonObject& answer, QString& errInfo) const
{
    uint nId = 0;
    if (args.size() != 1) {
        return false;
    }
    CVirtualNc* pNc = runningNc(errInfo);
    // The limit is the largest int, so the casts of nId below cannot change the number.
    if (pNc == nullptr || !toUnsigned(args.first(), std::numeric_limits<int>::max(), nId, errInfo)) {
        return false;
    }
    const CNcScript* pScript = pNc->script(static_cast<int>(nId));
    // The NC has no script under this ID. That is an error of the command, unlike a script that
    // exists and has failed.
    if (pScript == nullptr) {
        errInfo = QStringLiteral("no script %1 is kept").arg(nId);
        return false;
    }
    // A script's own failure is only a field of the answer and the command still succeeds. A
    // client that waits for the end must look at "error" as well as "finished".
    answer = QJsonObject{{QStringLiteral("id"), static_cast<int>(nId)},
                         {QStringLiteral("steps"), pScript->stepCount()},
                         {QStringLiteral("done"), pScript->stepsDone()},
                         {QStringLiteral("finished"), pScript->isFinished()},
                         {QStringLiteral("error"), pScript->error()}};
    return true;
}
