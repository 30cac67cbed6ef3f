#pragma once

#include "SlGfwDialogForm.h"

class SlGfwLabel;

// The one form class of the test plug-in, offered under every form class name of the
// dialog configuration. On a modal screen (propBackScreen set) every function ends the
// screen: "doOK" answers "OK", anything else "". On a top-level screen "readSettings"
// asks a question on screenMessage and shows the answer in the status bar
// ("answer=OK" or "answer="), "saveSettings" disables softkey myVr 3 of its screen,
// other names are left to the framework.
class TestForm : public SlGfwDialogForm
{
    Q_OBJECT
    Q_PROPERTY(QString propCaption MEMBER m_caption)
    Q_PROPERTY(QString propBackScreen MEMBER m_backScreen)
    Q_PROPERTY(QString propMessage MEMBER m_message)

public:
    TestForm(QWidget* parent, const QString& name, Qt::WindowFlags flags);
    ~TestForm() override;

    void onFunction(const QString& name, const QString& args, bool& handled) override;
    void attachedToScreen(const QString& screenName) override;
    void detachedFromScreen(const QString& screenName) override;

private:
    bool isModal() const;
    void ask();

    QString m_caption;
    QString m_backScreen;
    QString m_message;
    QString m_screenName;
    SlGfwLabel* m_pLabel = nullptr;
};
