#pragma once

#include <SlGfwDialogForm.h>

class SlGfwListWidget;

// The test screen: lets a service technician trigger the result-file
// collection by hand and shows the test entries of the log.
class GleanixFormTest final : public SlGfwDialogForm
{
    Q_OBJECT

public:
    GleanixFormTest(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormTest() override;

    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;

private:
    // An empty line reloads the test lines of the log; another one is appended.
    void showTestLines(const QString &line);
    void clearLines();
    void appendRow(const QString &line);
    QString triggerFileCollect();

    bool m_refreshOnAttach = true;
    SlGfwListWidget *m_pList = nullptr;
};
