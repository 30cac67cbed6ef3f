#pragma once

#include <SlGfwHmiDialog.h>

#include <QString>

// The plug-in's main component: the HMI dialog "Gleanix" that the host
// creates once. Its constructor starts the whole system (folders, log,
// configuration, network server) and its destructor stops it again.
class Gleanix : public SlGfwHmiDialog
{
    Q_OBJECT

public:
    Gleanix(QObject *parent, const QString &name);
    ~Gleanix() override;

    // Name of the form that currently holds the operator ("formIMSG" while the
    // interactive message is shown); switching the operating area is refused
    // while it is set.
    QString activeModalForm() const { return m_activeModalForm; }
    void setActiveModalForm(const QString &formName) { m_activeModalForm = formName; }

    QString applDir() const { return m_applDir; }
    QString cfgFile() const { return m_cfgFile; }

protected:
    void onSwitchToArea(const QString &area, const QString &dialog, QString &args,
                        bool &allowed) override;
    void onShowMenu(const QString &menuName, const QString &formName) override;

private:
    void resolveFolders(const QString &libFile);
    int start();

    QString m_applDir;
    QString m_cfgFile;
    QString m_activeModalForm;
};
