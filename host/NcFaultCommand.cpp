/*
 * Handles the words after "nc fault" by passing them to the process-wide fault registry, then
 * answers with the list of faults as it stands after the request.
 */
#include "NcFaultCommand.h"

#include "NcFaultRegistry.h"

#include <QJsonArray>

namespace {

QString codeText(long code)
{
    // Negative codes stay decimal and others become hex: -5 gives "-5", 16 gives "0x10".
    return code < 0 ? QString::number(code) : QStringLiteral("0x") + QString::number(static_cast<quint32>(code), 16);
}

QJsonArray faultList()
{
    QJsonArray list;
    for (const CNcFaultRegistry::SFault& fault : CNcFaultRegistry::instance().faults()) {
        list.append(QJsonObject{{QStringLiteral("service"), fault.service},
                                {QStringLiteral("operation"), fault.operation},
                                {QStringLiteral("code"), fault.cancel ? QStringLiteral("cancel") : codeText(fault.code)},
                                {QStringLiteral("times"), fault.times},
                                {QStringLiteral("delay"), fault.delayMs},
                                {QStringLiteral("match"), fault.match}});
    }
    return list;
}

} // namespace

QString CNcFaultCommand::usage()
{
    return QStringLiteral("fault SERVICE OPERATION CODE|cancel [--times N] [--delay MS] [--match TEXT] | fault list | "
                          "fault clear");
}

bool CNcFaultCommand::run(const QStringList& args, QJsonObject& answer, QString& errInfo)
{
    CNcFaultRegistry& registry = CNcFaultRegistry::instance();
    if (args == QStringList{QStringLiteral("clear")}) {
        registry.clear();
    } else if (args != QStringList{QStringLiteral("list")} && !registry.add(args, errInfo)) {
        return false;
    }
    answer = QJsonObject{{QStringLiteral("faults"), faultList()}};
    return true;
}
