#pragma once

#include "SlGfwHmiDialog.h"

// The dialog of the test plug-in. It writes what the framework tells it, one line per
// call, to testplugin-events.log in the installation folder, so that a test can see
// the calls from outside the host process ("constructed" first, "destroyed" last).
class TestDialog : public SlGfwHmiDialog
{
    Q_OBJECT

public:
    TestDialog(QObject* parent, const QString& name);
    ~TestDialog() override;

    void onSwitchToArea(const QString& area, const QString& dialog, QString& args, bool& allowed) override;
    void onShowForm(const QString& formName, const QString& screenName) override;
    void onShowMenu(const QString& menuName, const QString& formName) override;
    void onHideMenu(const QString& menuName, const QString& formName) override;

private:
    void record(const QString& event) const;
};
