/*
 * Ties the installation's drive table to one control command. Starting reads the table first, so a
 * declaration that cannot be used ends the start before the command is registered. The list read
 * is not kept, because the handler goes back to CLogicalDriveTable with the installation folder on
 * each call.
 */
#include "HostDriveService.h"

#include "ControlCommandRegistry.h"
#include "LogicalDriveTable.h"

namespace {

const QString CommandName = QStringLiteral("drive");

} // namespace

QString CHostDriveService::name() const
{
    return QStringLiteral("drives");
}

bool CHostDriveService::start(const CHostContext& context, QString& errInfo)
{
    QVector<SLogicalDriveDecl> drives;
    if (!CLogicalDriveTable::read(context.installDir, drives, errInfo)) {
        return false;
    }
    // The handler is called after start has returned, while context is only a reference, so the
    // lambda gets its own copy of the folder.
    const QString installDir = context.installDir;
    m_commandAdded = CControlCommandRegistry::instance().add(
        CommandName, QStringLiteral("drive mount|unmount PATH"),
        [installDir](const QStringList& args, QJsonObject& answer, QString& errInfo) {
            const bool bValid = args.size() == 2
                                && (args.at(0) == QLatin1String("mount") || args.at(0) == QLatin1String("unmount"));
            if (!bValid) {
                errInfo = QStringLiteral("usage: drive mount|unmount PATH");
                return false;
            }
            const bool bMount = args.at(0) == QLatin1String("mount");
            QString drivePath;
            if (!CLogicalDriveTable::setMounted(installDir, args.at(1), bMount, drivePath, errInfo)) {
                return false;
            }
            answer.insert(QStringLiteral("drive"), drivePath);
            answer.insert(QStringLiteral("mounted"), bMount);
            return true;
        });
    if (!m_commandAdded) {
        errInfo = QStringLiteral("the control command %1 is taken").arg(CommandName);
    }
    return m_commandAdded;
}

void CHostDriveService::stop()
{
    // Without the flag, a stop after a refused add would remove a command that belongs to someone
    // else. Clearing it makes a second stop do nothing.
    if (m_commandAdded) {
        CControlCommandRegistry::instance().remove(CommandName);
        m_commandAdded = false;
    }
}
