/*
 * Sends the constructor, the destructor and four framework callbacks through record, which opens
 * and closes the file for each event, so earlier lines survive when the host is killed.
 */
#include "TestDialog.h"

#include "SlHmiFileAccessQt.h"

#include <QFile>

TestDialog::TestDialog(QObject* parent, const QString& name)
    : SlGfwHmiDialog(parent, name)
{
    record(QStringLiteral("constructed %1").arg(name));
}

TestDialog::~TestDialog()
{
    record(QStringLiteral("destroyed"));
}

void TestDialog::onSwitchToArea(const QString& area, const QString& dialog, QString& args, bool& allowed)
{
    record(QStringLiteral("onSwitchToArea %1").arg(area));
    // The base class still gets the area change, with args and allowed by reference.
    SlGfwHmiDialog::onSwitchToArea(area, dialog, args, allowed);
}

void TestDialog::onShowForm(const QString& formName, const QString& screenName)
{
    record(QStringLiteral("onShowForm %1 %2").arg(formName, screenName));
}

void TestDialog::onShowMenu(const QString& menuName, const QString& formName)
{
    record(QStringLiteral("onShowMenu %1 %2").arg(menuName, formName));
}

void TestDialog::onHideMenu(const QString& menuName, const QString& formName)
{
    record(QStringLiteral("onHideMenu %1 %2").arg(menuName, formName));
}

void TestDialog::record(const QString& event) const
{
    QFile file(SlHmiFileAccessQt::hmiInstallDirectory() + QStringLiteral("/testplugin-events.log"));
    // Append keeps the events of earlier runs in the same folder; if the file cannot be opened,
    // the event is dropped.
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        file.write(event.toUtf8() + '\n');
    }
}
