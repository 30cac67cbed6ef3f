#pragma once

#include "ControlResponder.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>

// The commands of the host's control socket, one handler each. The host registers its
// own (show, softkey, screen, screenshot, quit); services started by the host (the
// virtual NC, drives) add theirs when they start and remove them when they stop.
//
// A request is one JSON object per line: {"command": "softkey", "args": ["myVr", "8"]}.
// The answer is one JSON object per line with "ok" true and the handler's fields, or
// "ok" false and "error". The command "help" lists the commands with their usage.
//
// Requests on one connection may be answered in the order their commands finish.
// Used from the GUI thread only; handlers run there.
class HOSTCONTROL_EXPORT CControlCommandRegistry
{
public:
    // Fills answer, or errInfo and false.
    using Handler = std::function<bool(const QStringList& args, QJsonObject& answer, QString& errInfo)>;
    // Answers through the responder, possibly later.
    using DeferredHandler = std::function<void(const QStringList& args, const CControlResponder& responder)>;

    static CControlCommandRegistry& instance();

    // False when the name is taken or empty.
    bool add(const QString& name, const QString& usage, Handler handler);
    bool addDeferred(const QString& name, const QString& usage, DeferredHandler handler);
    bool remove(const QString& name);
    bool contains(const QString& name) const;

    // Parses one request line and runs its command; every request gets exactly one
    // answer, also a malformed one.
    void dispatchLine(const QByteArray& line, const CControlResponder& responder) const;
    void dispatch(const QString& name, const QStringList& args, const CControlResponder& responder) const;

private:
    struct Command {
        QString usage;
        DeferredHandler handler;
    };

    CControlCommandRegistry() = default;

    QJsonObject help() const;

    QMap<QString, Command> m_commands;
};
