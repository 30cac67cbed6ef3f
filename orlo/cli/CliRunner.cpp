/*
 * Carries out one parsed command and turns its result into text or JSON and an exit code. The
 * constructor builds a table from command name to method, argument limits and default JSON fields;
 * run checks the command line against it, reads the access token, creates the client and calls the
 * method. The methods hand their results to report, which does the final printing and picks the
 * exit code. Two commands also print while they run, subscribe and fleet, and fleet uses an MQTT
 * subscriber instead of the client.
 */
#include "CliRunner.h"

#include "FailureText.h"
#include "FleetModel.h"
#include "FleetView.h"
#include "MqttSubscriber.h"
#include "OrloEventText.h"
#include "ProgressBar.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Used by req when no timeout was given. Its wait is for events on a stream, which without a limit
// might not end.
constexpr int kDefaultRequestTimeoutMs = 60000;

// Gives the fewest digits that read back as the same double, so 0.1 prints as 0.1 and not as
// 0.10000000000000001.
QString Number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The terminal's size, 80 columns when it cannot be told.
CFleetView::CSize TerminalSize()
{
    winsize size {};
    // The call fails when stdout is not a terminal, and a width of 0 means that the size is not
    // known.
    if (ioctl(fileno(stdout), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return {80, 24};
    return {size.ws_col, size.ws_row};
}

// If a name occurs twice, the later value replaces the earlier one.
QJsonObject Fields(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject object;
    for (const auto& field : fields)
        object.insert(field.first, field.second);
    return object;
}

} // namespace

CCliRunner::CCliRunner(const CCliOptions& options)
    : m_options(options)
{
    const QJsonObject file = Fields({{QStringLiteral("file"), QString()}});
    const QJsonObject document = Fields({{QStringLiteral("content"), QString()}});
    // Each entry holds the method, the least and the greatest number of arguments (-1: no upper
    // limit) and the command's JSON fields with their empty values. report starts from these
    // fields, so a failed command prints the same keys as a successful one. write-r, for example,
    // needs an index and at least one value, hence 2 and -1.
    m_commands = {
        {QStringLiteral("ping"), {&CCliRunner::ping, 0, 0, Fields({{QStringLiteral("time_unix_ms"), 0}})}},
        {QStringLiteral("upload"), {&CCliRunner::upload, 2, 2, {}}},
        {QStringLiteral("select"), {&CCliRunner::select, 1, 1, {}}},
        {QStringLiteral("read-r"), {&CCliRunner::readR, 2, 2, Fields({{QStringLiteral("values"), QJsonArray()}})}},
        {QStringLiteral("write-r"), {&CCliRunner::writeR, 2, -1, {}}},
        {QStringLiteral("msg"),
         {&CCliRunner::msg, 4, 5,
          Fields({{QStringLiteral("clicked_button"), 0}, {QStringLiteral("input_value"), QString()}})}},
        {QStringLiteral("machine-config"), {&CCliRunner::machineConfig, 0, 0, document}},
        {QStringLiteral("calibration"), {&CCliRunner::calibration, 0, 0, document}},
        {QStringLiteral("skip"),
         {&CCliRunner::skip, 0, 0,
          Fields({{QStringLiteral("x"), 0}, {QStringLiteral("y"), 0}, {QStringLiteral("z"), 0},
                  {QStringLiteral("a"), 0}, {QStringLiteral("b"), 0}, {QStringLiteral("c"), 0}})}},
        {QStringLiteral("exists"), {&CCliRunner::exists, 1, 1, Fields({{QStringLiteral("exists"), false}})}},
        {QStringLiteral("download"), {&CCliRunner::download, 2, 2, file}},
        {QStringLiteral("req"),
         {&CCliRunner::req, 1, 1,
          Fields({{QStringLiteral("request_id"), 0}, {QStringLiteral("state"), QString()},
                  {QStringLiteral("result_file"), QString()}, {QStringLiteral("result"), QString()}})}},
        {QStringLiteral("journals"), {&CCliRunner::journals, 0, 0, Fields({{QStringLiteral("journals"), QJsonArray()}})}},
        {QStringLiteral("journal-get"), {&CCliRunner::journalGet, 2, 2, file}},
        {QStringLiteral("subscribe"), {&CCliRunner::subscribe, 0, 0, Fields({{QStringLiteral("events"), 0}})}},
        {QStringLiteral("fleet"), {&CCliRunner::fleet, 0, 0, Fields({{QStringLiteral("messages"), 0}})}},
    };
}

// The command and its argument count are checked before any method runs, so the methods may read
// their required arguments with at() without checking the list's size.
int CCliRunner::run()
{
    const auto found = m_commands.constFind(m_options.command);
    if (found == m_commands.constEnd())
        return usageError(QStringLiteral("Unknown command %1").arg(m_options.command));
    const int args = m_options.arguments.size();
    if (args < found->minArgs || (found->maxArgs >= 0 && args > found->maxArgs))
        return usageError(QStringLiteral("Wrong number of arguments for %1").arg(m_options.command));
    // The fleet view talks to a broker, not to one machine's server.
    if (found->run == &CCliRunner::fleet)
        return fleet();

    COrloClient::COptions client;
    client.server = m_options.server;
    client.caFile = m_options.caFile;
    // A named token file wins; the one below the application folder is only the default.
    const QString tokenFile = m_options.tokenFile.isEmpty() ? COrloClient::defaultTokenFile(m_options.appDir)
                                                            : m_options.tokenFile;
    QString errInfo;
    // Without a readable token nothing is sent to the server, and the failure is reported like a
    // wrong command line.
    if (!COrloClient::readTokenFile(tokenFile, client.token, errInfo))
        return usageError(errInfo);
    // The client exists only from here on. The methods called through the table rely on it, while
    // fleet has already returned above and must not use it.
    m_client = std::make_unique<COrloClient>(client);
    return (this->*found->run)();
}

// Writes UTF-8 whatever the locale is, and flushes each time so that a program reading a pipe gets
// every event line at once. The caller supplies the line end, whereas err adds its own.
void CCliRunner::out(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void CCliRunner::err(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// The status text USAGE is what report looks for when it picks the exit code and adds the hint
// about --help, so the two have to agree.
int CCliRunner::usageError(const QString& errInfo)
{
    return report(COutcome {false, QStringLiteral("USAGE"), errInfo, errInfo});
}

// Accepts whole numbers in the range of an int; "1.5" fails. On failure the error has already been
// reported, so the caller just returns Usage. Reporting again would print a second JSON object.
bool CCliRunner::number(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    if (!ok)
        usageError(QStringLiteral("Not a number: %1").arg(text));
    return ok;
}

// On success the sentence stays empty but errInfo is passed on. On failure the sentence is made
// from the code, the text and the details of the call, while errInfo keeps the text as it came.
CCliRunner::COutcome CCliRunner::outcome(bool ok, grpc::StatusCode code, const QString& errInfo) const
{
    if (ok)
        return {true, CFailureText::statusName(code), errInfo, QString()};
    const CFailureText::CCall call {m_options.server, m_options.command, m_options.timeoutMs};
    return {false, CFailureText::statusName(code), errInfo, CFailureText::sentence(code, errInfo, call)};
}

// The client's last result is read through static functions and is not tied to one client object,
// so this has to run before another client call is made. A failure on this computer has no gRPC
// status and is reported as LOCAL.
CCliRunner::COutcome CCliRunner::lastCall(bool ok, const QString& errInfo) const
{
    if (!ok && COrloClient::lastFailedLocally())
        return localFailure(errInfo);
    return outcome(ok, COrloClient::lastCode(), errInfo);
}

CCliRunner::COutcome CCliRunner::localFailure(const QString& errInfo)
{
    return {false, QStringLiteral("LOCAL"), errInfo, errInfo};
}

// Prints the end of a command and returns its exit code. The text appears only on success and
// without --json, so callers may build it before they know the result. The failure sentence goes
// to stderr in both modes.
int CCliRunner::report(const COutcome& outcome, const QJsonObject& extra, const QString& text)
{
    const bool usage = outcome.status == QLatin1String("USAGE");
    if (m_options.json) {
        // An unknown command is not in the table and starts from an empty object. The command's
        // own values then replace the defaults, and the four common keys go in last so that no
        // command field can replace them.
        QJsonObject object = m_commands.value(m_options.command).fields;
        for (auto field = extra.constBegin(); field != extra.constEnd(); ++field)
            object.insert(field.key(), field.value());
        object.insert(QStringLiteral("ok"), outcome.ok);
        object.insert(QStringLiteral("status"), outcome.status);
        object.insert(QStringLiteral("message"), outcome.message);
        object.insert(QStringLiteral("err_info"), outcome.errInfo);
        out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    } else if (outcome.ok && !text.isEmpty()) {
        // Lists such as the one from read-r already end with a line break, while single sentences
        // do not; either way exactly one ends up there.
        out(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
    }
    if (!outcome.ok)
        err(outcome.message);
    if (usage)
        err(QStringLiteral("Try orlo-cli --help."));
    return outcome.ok ? Success : usage ? Usage : Failed;
}

// For methods whose result is that of the client call just made. Streams and fleet build their
// outcome themselves.
int CCliRunner::report(bool ok, const QString& errInfo, const QJsonObject& extra, const QString& text)
{
    return report(lastCall(ok, errInfo), extra, text);
}

int CCliRunner::ping()
{
    QString errInfo;
    qint64 serverTime = 0;
    const bool ok = m_client->ping(errInfo, &serverTime);
    const QString text = QStringLiteral("Server answered; its time is %1.")
                             .arg(QDateTime::fromMSecsSinceEpoch(serverTime, Qt::UTC).toString(Qt::ISODateWithMs));
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above any present
    // time in milliseconds.
    return report(ok, errInfo, {{QStringLiteral("time_unix_ms"), static_cast<double>(serverTime)}}, text);
}

int CCliRunner::upload()
{
    // The position in this list is the type number handed to the client: macro is 0, program 1 and
    // report 2. Reordering the list would deliver files as the wrong type.
    static const QStringList types {QStringLiteral("macro"), QStringLiteral("program"), QStringLiteral("report")};
    const int type = types.indexOf(m_options.arguments.at(0));
    if (type < 0)
        return usageError(QStringLiteral("File type must be macro, program or report"));
    const QString file = m_options.arguments.at(1);
    // The bar is created with false under --json, where stdout is meant for the one result object.
    CProgressBar bar(!m_options.json);
    QString errInfo;
    const bool ok = m_client->uploadFile(type, file, errInfo,
                                         [&bar](quint64 done, quint64 total) { bar.update(done, total); },
                                         m_options.name);
    bar.finish();
    return report(ok, errInfo, {}, QStringLiteral("Upload succeeded."));
}

int CCliRunner::select()
{
    QString errInfo;
    const bool ok = m_client->selectProgram(m_options.arguments.at(0), errInfo);
    return report(ok, errInfo, {}, QStringLiteral("Select program succeeded."));
}

int CCliRunner::readR()
{
    int index = 0;
    int count = 0;
    // The second number is not looked at when the first one fails, so only one error is reported.
    if (!number(m_options.arguments.at(0), index) || !number(m_options.arguments.at(1), count))
        return Usage;
    QList<double> values;
    QString errInfo;
    const bool ok = m_client->readR(index, count, values, errInfo);
    QJsonArray array;
    QString text;
    // Runs over the values that came back, not over the count asked for. With index 10 and the
    // values 1.5 and 2 the text is "R10=1.5" and "R11=2", a line each.
    for (int i = 0; i < values.size(); ++i) {
        array.append(values.at(i));
        text += QStringLiteral("R%1=%2\n").arg(index + i).arg(Number(values.at(i)));
    }
    return report(ok, errInfo, {{QStringLiteral("values"), array}}, text);
}

int CCliRunner::writeR()
{
    int index = 0;
    if (!number(m_options.arguments.at(0), index))
        return Usage;
    QList<double> values;
    // Starts at 1 because argument 0 is the index. All values are converted before the call, so
    // one bad number means that nothing is written.
    for (int i = 1; i < m_options.arguments.size(); ++i) {
        bool ok = false;
        values.append(m_options.arguments.at(i).toDouble(&ok));
        if (!ok)
            return usageError(QStringLiteral("Not a number: %1").arg(m_options.arguments.at(i)));
    }
    QString errInfo;
    const bool ok = m_client->writeR(index, values, errInfo);
    return report(ok, errInfo, {}, QStringLiteral("Write R parameters succeeded."));
}

int CCliRunner::msg()
{
    const QStringList& a = m_options.arguments;
    bool idOk = false;
    // Parsed here and not with number(), because the id is an unsigned 64-bit value that may not
    // fit an int.
    const quint64 id = a.at(0).toULongLong(&idOk);
    int type = 0;
    int style = 0;
    if (!idOk)
        return usageError(QStringLiteral("Not a message id: %1").arg(a.at(0)));
    if (!number(a.at(1), type) || !number(a.at(2), style))
        return Usage;
    int clicked = 0;
    QString input;
    QString errInfo;
    // The fifth argument is optional; value(4) gives an empty string where at(4) would be out of
    // range.
    const bool ok =
        m_client->sendMessage(id, type, style, a.at(3), a.value(4), clicked, input, errInfo, m_options.timeoutMs);
    return report(ok, errInfo, {{QStringLiteral("clicked_button"), clicked}, {QStringLiteral("input_value"), input}},
                  QStringLiteral("Button=%1\nInput=%2").arg(clicked).arg(input));
}

int CCliRunner::machineConfig()
{
    QString document;
    QString errInfo;
    const bool ok = m_client->machineConfiguration(document, errInfo);
    // The document serves both as the JSON field and as plain output, which has no sentence of its
    // own around it.
    return report(ok, errInfo, {{QStringLiteral("content"), document}}, document);
}

int CCliRunner::calibration()
{
    QString document;
    QString errInfo;
    const bool ok = m_client->calibrationResult(document, errInfo);
    return report(ok, errInfo, {{QStringLiteral("content"), document}}, document);
}

int CCliRunner::skip()
{
    COrloClient::CSkipPosition p;
    QString errInfo;
    const bool ok = m_client->skipPosition(p, errInfo);
    const QJsonObject extra {{QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}, {QStringLiteral("z"), p.z},
                             {QStringLiteral("a"), p.a}, {QStringLiteral("b"), p.b}, {QStringLiteral("c"), p.c}};
    const QString text = QStringLiteral("X=%1 Y=%2 Z=%3 A=%4 B=%5 C=%6")
                             .arg(Number(p.x), Number(p.y), Number(p.z), Number(p.a), Number(p.b), Number(p.c));
    return report(ok, errInfo, extra, text);
}

// A file that is not there is still a successful answer, so the exit code is the same in both
// cases. Scripts have to read the text or the exists field.
int CCliRunner::exists()
{
    bool found = false;
    QString errInfo;
    const bool ok = m_client->checkFileExists(m_options.arguments.at(0), found, errInfo);
    return report(ok, errInfo, {{QStringLiteral("exists"), found}},
                  found ? QStringLiteral("exists") : QStringLiteral("not found"));
}

int CCliRunner::download()
{
    CProgressBar bar(!m_options.json);
    QString errInfo;
    const QString local = m_options.arguments.at(1);
    const bool ok = m_client->downloadFile(m_options.arguments.at(0), local, errInfo,
                                           [&bar](quint64 done, quint64 total) { bar.update(done, total); });
    bar.finish();
    // The file field holds the local path even when the download failed; only ok tells whether it
    // succeeded.
    return report(ok, errInfo, {{QStringLiteral("file"), local}}, QStringLiteral("Saved %1").arg(local));
}

int CCliRunner::req()
{
    const QString file = m_options.arguments.at(0);
    const int timeoutMs = m_options.timeoutMs > 0 ? m_options.timeoutMs : kDefaultRequestTimeoutMs;
    // Subscribed before sending, so that the answer cannot pass unseen.
    auto subscription = m_client->subscribe(orlo::v1::SubscribeRequest(), timeoutMs);
    orlo::v1::Event event;
    QString errInfo;
    // Waits for a first event before sending, which shows that the stream is being served. The
    // event itself is not looked at. If none comes, the stream's own code and text explain the
    // failure.
    if (!subscription->read(event)) {
        subscription->finish(errInfo);
        return report(outcome(false, subscription->code(), errInfo));
    }
    quint64 id = 0;
    QString resultName;
    if (!m_client->sendRequestFile(file, id, resultName, errInfo, m_options.name))
        return report(false, errInfo);

    bool answered = false;
    bool succeeded = false;
    bool haveResult = false;
    QString failure;
    QString savedAs;
    QString printed;
    // The wait ends with a failed state, with a success that promises no result file, or with a
    // success whose result has come. The result may arrive before the state: haveResult is then
    // already true, but the loop goes on until answered is true too.
    const auto waiting = [&] { return !answered || (succeeded && !resultName.isEmpty() && !haveResult); };
    while (waiting() && subscription->read(event)) {
        // The stream can carry events of other requests, so the id is compared. Any state but
        // STATE_SUCCEEDED counts as a failure.
        if (event.has_request_state() && event.request_state().request_id() == id) {
            answered = true;
            succeeded = event.request_state().state() == orlo::v1::RequestState::STATE_SUCCEEDED;
            failure = QString::fromStdString(event.request_state().err_info());
        } else if (event.has_result_file() && event.result_file().request_id() == id) {
            haveResult = true;
            const std::string& content = event.result_file().content();
            if (m_options.print) {
                printed = QString::fromUtf8(content.data(), static_cast<int>(content.size()));
                continue;
            }
            // Only the last part of the name is used, so that the result lands beside the request
            // file: "out/r.xml" becomes "r.xml".
            const QString name = QFileInfo(QString::fromStdString(event.result_file().name())).fileName();
            savedAs = QFileInfo(file).dir().filePath(name);
            // QSaveFile puts the data under the final name only on commit, so an existing result
            // stays as it was when writing fails.
            QSaveFile result(savedAs);
            if (!result.open(QIODevice::WriteOnly) || result.write(content.data(), static_cast<qint64>(content.size())) < 0
                || !result.commit())
                return report(localFailure(QStringLiteral("Cannot write %1: %2").arg(savedAs, result.errorString())));
        }
    }
    subscription->cancel();
    if (waiting()) {
        // Dividing by 1000.0 keeps fractions: 60000 ms gives 60 s and 1500 ms gives 1.5 s.
        const QString late = QStringLiteral("No answer to the request within %1 s").arg(timeoutMs / 1000.0);
        return report(COutcome {false, CFailureText::statusName(grpc::StatusCode::DEADLINE_EXCEEDED), late, late});
    }
    const QJsonObject extra {{QStringLiteral("request_id"), static_cast<double>(id)},
                             {QStringLiteral("state"), succeeded ? QStringLiteral("succeeded") : QStringLiteral("failed")},
                             {QStringLiteral("result_file"), savedAs},
                             {QStringLiteral("result"), printed}};
    QString text = succeeded ? QStringLiteral("Request succeeded.") : QString();
    if (!savedAs.isEmpty())
        text += QStringLiteral("\nResult saved as %1").arg(savedAs);
    // With --print the result stands alone on stdout, without the success sentence, so that it can
    // be piped on.
    if (m_options.print && haveResult)
        text = printed;
    // The event may carry no text, and the failure sentence needs one.
    if (!succeeded && failure.isEmpty())
        failure = QStringLiteral("Request failed on the CNC");
    return report(succeeded, failure, extra, text);
}

int CCliRunner::journals()
{
    QList<COrloClient::CJournalInfo> list;
    QString errInfo;
    const bool ok = m_client->listJournals(list, errInfo);
    QJsonArray array;
    QString text;
    for (const auto& journal : list) {
        // The text shows local time, unlike ping, which shows UTC; the JSON field keeps the plain
        // milliseconds.
        const QString modified = QDateTime::fromMSecsSinceEpoch(journal.modifiedUnixMs).toString(Qt::ISODate);
        array.append(QJsonObject {{QStringLiteral("name"), journal.name},
                                  {QStringLiteral("size"), static_cast<double>(journal.size)},
                                  {QStringLiteral("modified_unix_ms"), static_cast<double>(journal.modifiedUnixMs)}});
        text += QStringLiteral("%1 %2 %3\n").arg(journal.name).arg(journal.size).arg(modified);
    }
    if (ok && list.isEmpty() && !m_options.json)
        text = QStringLiteral("No journals waiting.");
    return report(ok, errInfo, {{QStringLiteral("journals"), array}}, text);
}

int CCliRunner::journalGet()
{
    CProgressBar bar(!m_options.json);
    QString errInfo;
    const QString local = m_options.arguments.at(1);
    // The flag is inverted on the way: --keep passes false, and without it the client is given
    // true.
    const bool ok = m_client->fetchJournal(m_options.arguments.at(0), local, !m_options.keep, errInfo,
                                           [&bar](quint64 done, quint64 total) { bar.update(done, total); });
    bar.finish();
    return report(ok, errInfo, {{QStringLiteral("file"), local}}, QStringLiteral("Saved %1").arg(local));
}

int CCliRunner::subscribe()
{
    orlo::v1::SubscribeRequest request;
    if (m_options.hasFrom) {
        request.set_resume(true);
        // The server is asked for what comes after a number, while --from names the first one
        // wanted: --from 5 sends 4. For 0 there is nothing to subtract, and the unsigned value
        // would wrap to a huge one.
        request.set_resume_after_seq(m_options.from > 0 ? m_options.from - 1 : 0);
        request.set_stream_id(m_options.streamId);
    }
    auto subscription = m_client->subscribe(request, m_options.timeoutMs);
    int numbered = 0;
    orlo::v1::Event event;
    // The count is tested before reading, so that the command does not wait for another event
    // after the last one wanted. --count 0 reads none.
    while ((m_options.count < 0 || numbered < m_options.count) && subscription->read(event)) {
        out(QString::fromUtf8(COrloEventText::toJsonLine(event)) + QLatin1Char('\n'));
        // Events with number 0 are printed but not counted.
        if (event.seq() != 0)
            ++numbered;
    }
    const QJsonObject extra {{QStringLiteral("events"), numbered}};
    if (m_options.count >= 0 && numbered >= m_options.count) {
        subscription->cancel();
        return report(outcome(true, grpc::StatusCode::OK, QString()), extra);
    }
    QString errInfo;
    subscription->finish(errInfo);
    const grpc::StatusCode code = subscription->code();
    // Running out the time is how a subscription without a count ends.
    if (code == grpc::StatusCode::DEADLINE_EXCEEDED && m_options.count < 0)
        return report(outcome(true, grpc::StatusCode::OK, QString()), extra);
    COutcome ended = outcome(false, code, errInfo);
    // Only a subscription with a count gets here on timeout. The sentence then says how far it
    // came, such as "3 of 5 events within 10 s"; err_info keeps the original text.
    if (code == grpc::StatusCode::DEADLINE_EXCEEDED)
        ended.message = QStringLiteral("%1 of %2 events within %3 s")
                            .arg(numbered)
                            .arg(m_options.count)
                            .arg(Number(m_options.timeoutMs / 1000.0));
    return report(ended, extra);
}

int CCliRunner::fleet()
{
    CMqttSubscriber::COptions options;
    if (!CMqttSubscriber::parseBroker(m_options.broker, options.host, options.port))
        return usageError(QStringLiteral("fleet needs --broker HOST[:PORT]"));
    // Plus and hash are MQTT wildcards. The filter built below adds its own "/#", and a hash is
    // valid only at the end of a filter.
    if (m_options.prefix.isEmpty() || m_options.prefix.contains(QLatin1Char('+')) || m_options.prefix.contains(QLatin1Char('#')))
        return usageError(QStringLiteral("Invalid --prefix %1: no wildcards").arg(m_options.prefix));
    options.filter = m_options.prefix + QStringLiteral("/#");
    options.user = m_options.user;
    options.caFile = m_options.caFile;
    options.timeoutMs = m_options.timeoutMs;
    if (!m_options.passwordFile.isEmpty()) {
        QFile file(m_options.passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            return usageError(QStringLiteral("Cannot read %1: %2").arg(m_options.passwordFile, file.errorString()));
        // Only the first line counts; trimmed removes its line break and also blanks at both ends.
        options.password = QString::fromUtf8(file.readLine()).trimmed();
    }
    CFleetModel model(m_options.prefix);
    int messages = 0;
    // Starts as true so that a first picture appears even if no message has come.
    bool dirty = true;
    QElapsedTimer sinceDraw;
    sinceDraw.start();
    const bool terminal = isatty(fileno(stdout)) != 0;
    // Prints the model in one of three forms: a JSON line, a picture that replaces the last one on
    // a terminal, or a picture appended after an empty line when the output goes elsewhere.
    auto draw = [&] {
        const QJsonObject state = model.toJson();
        if (m_options.jsonState)
            out(QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
        else if (terminal)
            out(CFleetView::redrawPrefix() + CFleetView::render(state, m_options.broker, QDateTime::currentMSecsSinceEpoch(), TerminalSize()));
        else
            out(QLatin1Char('\n') + CFleetView::render(state, m_options.broker, QDateTime::currentMSecsSinceEpoch(), {}));
        dirty = false;
        sinceDraw.restart();
    };
    auto onMessage = [&](const QByteArray& topic, const QByteArray& payload) {
        // With --json the messages pass straight through and the model is not fed. Otherwise apply
        // has to stand before "|| dirty": the other way round, a pending redraw would skip it and
        // lose the message.
        if (m_options.json)
            out(QString::fromUtf8(CFleetView::messageLine(topic, payload)) + QLatin1Char('\n'));
        else
            dirty = model.apply(topic, payload, QDateTime::currentMSecsSinceEpoch()) || dirty;
        ++messages;
        return m_options.count < 0 || messages < m_options.count;
    };
    auto onStatus = [&](bool connected, const QString& reason) {
        if (connected)
            model.brokerConnected(QDateTime::currentMSecsSinceEpoch());
        else
            model.brokerLost(reason, QDateTime::currentMSecsSinceEpoch());
        dirty = true;
    };
    // On a terminal the running times and ages tick on; elsewhere only changes are printed.
    auto onTick = [&] {
        // Changes are drawn at most once in 200 ms, so a burst of messages costs one picture. On a
        // terminal an unchanged picture is drawn again after 1000 ms. With --json nothing is
        // drawn.
        if (!m_options.json && ((dirty && sinceDraw.elapsed() >= 200) || (terminal && !m_options.jsonState && sinceDraw.elapsed() >= 1000)))
            draw();
    };
    CMqttSubscriber subscriber;
    QString errInfo;
    const bool ok = subscriber.run(options, onMessage, onTick, onStatus, errInfo);
    // Shows what came after the last drawing, such as a message 50 ms later that the 200 ms limit
    // held back.
    if (!m_options.json && ok)
        draw();
    return fleetEnd(ok, errInfo, messages);
}

// Builds the outcome by hand because no client call was made whose status could be used. A failed
// run is reported as UNAVAILABLE, with the subscriber's text as the sentence.
int CCliRunner::fleetEnd(bool ok, const QString& errInfo, int messages)
{
    // A broker that refused us or was never reached is a failure, whatever the
    // view has shown meanwhile.
    const COutcome ended {ok, CFailureText::statusName(ok ? grpc::StatusCode::OK : grpc::StatusCode::UNAVAILABLE),
                          errInfo, ok ? QString() : errInfo};
    return report(ended, {{QStringLiteral("messages"), messages}});
}
