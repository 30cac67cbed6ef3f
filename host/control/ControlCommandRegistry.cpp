/*
 * Keeps the control commands by name and runs them from JSON requests. A line goes through
 * dispatchLine, which checks its shape, to dispatch, which finds the handler; the outcome leaves
 * through the responder. Handlers are stored in the deferred form, which gets the responder
 * itself, and add wraps simple ones to fit.
 */
#include "ControlCommandRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>

CControlCommandRegistry& CControlCommandRegistry::instance()
{
    static CControlCommandRegistry registry;
    return registry;
}

bool CControlCommandRegistry::add(const QString& name, const QString& usage, Handler handler)
{
    // Tested here because the wrapping lambda below is never empty, so addDeferred could not
    // notice a missing handler.
    if (!handler) {
        return false;
    }
    return addDeferred(name, usage, [handler](const QStringList& args, const CControlResponder& responder) {
        QJsonObject answer;
        QString errInfo;
        if (handler(args, answer, errInfo)) {
            responder.reply(answer);
        } else {
            responder.fail(errInfo);
        }
    });
}

bool CControlCommandRegistry::addDeferred(const QString& name, const QString& usage, DeferredHandler handler)
{
    // "help" is answered by dispatch itself, so a handler of that name would never run. A name
    // already taken keeps its first handler.
    if (name.isEmpty() || name == QLatin1String("help") || m_commands.contains(name) || !handler) {
        return false;
    }
    m_commands.insert(name, Command{usage, std::move(handler)});
    return true;
}

bool CControlCommandRegistry::remove(const QString& name)
{
    return m_commands.remove(name) > 0;
}

bool CControlCommandRegistry::contains(const QString& name) const
{
    return m_commands.contains(name);
}

void CControlCommandRegistry::dispatchLine(const QByteArray& line, const CControlResponder& responder) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (!document.isObject()) {
        responder.fail(QStringLiteral("request is not a JSON object: %1").arg(error.errorString()));
        return;
    }
    const QJsonObject request = document.object();
    const QJsonValue args = request.value(QStringLiteral("args"));
    // "args" may be left out, which counts as an empty list, but null is refused:
    // {"command":"help"} passes, while adding "args":null fails.
    if (!request.value(QStringLiteral("command")).isString() || !(args.isArray() || args.isUndefined())) {
        responder.fail(QStringLiteral("request needs a \"command\" text and an \"args\" array of texts"));
        return;
    }
    QStringList argList;
    for (const QJsonValue& arg : args.toArray()) {
        // Numbers are not converted: 1 is refused where "1" passes. One bad argument rejects the
        // request before any handler runs.
        if (!arg.isString()) {
            responder.fail(QStringLiteral("request needs a \"command\" text and an \"args\" array of texts"));
            return;
        }
        argList.append(arg.toString());
    }
    dispatch(request.value(QStringLiteral("command")).toString(), argList, responder);
}

void CControlCommandRegistry::dispatch(const QString& name, const QStringList& args,
                                       const CControlResponder& responder) const
{
    if (name == QLatin1String("help")) {
        responder.reply(help());
        return;
    }
    const auto it = m_commands.constFind(name);
    // Names must match exactly, including case.
    if (it == m_commands.constEnd()) {
        responder.fail(QStringLiteral("unknown command '%1' (try help)").arg(name));
        return;
    }
    // Copied: a handler may remove its own command while it runs.
    const DeferredHandler handler = it->handler;
    handler(args, responder);
}

QJsonObject CControlCommandRegistry::help() const
{
    QJsonArray commands;
    // Lists the registered commands only, so help itself does not appear.
    for (auto it = m_commands.constBegin(); it != m_commands.constEnd(); ++it) {
        commands.append(QJsonObject{{QStringLiteral("command"), it.key()}, {QStringLiteral("usage"), it->usage}});
    }
    return QJsonObject{{QStringLiteral("commands"), commands}};
}
