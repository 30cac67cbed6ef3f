/*
 * Lists the log lines that carry the test mark and runs the file-collect trigger on request.
 * Attaching to the screen reloads the list from the log, while the trigger appends the single log
 * line that reports its outcome. Both go through showTestLines, which also refreshes the row count
 * in the status bar, and m_refreshOnAttach decides whether an attach may reload.
 */
#include "form/GleanixFormTest.h"

#include "Gleanix.h"
#include "Log.h"
#include "ScreenHelpers.h"
#include "api/NcStatus.h"

#include <SlGfwListWidget.h>

#include <QGridLayout>

namespace {
const char TestLevelMark[] = "| TST |";
}

GleanixFormTest::GleanixFormTest(QWidget *parent, const QString &name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    m_pList = new SlGfwListWidget(this);
    auto *pLayout = new QGridLayout(this);
    pLayout->addWidget(m_pList, 1, 1, 1, 1);
    setStatusBarElementCount(1);
    setStatusBarVisible(true);
    setStatusBarElementAlignment(Qt::AlignRight, 0);
    setCaptionBarElementCount(1);
    setCaptionBarElementText(QStringLiteral("Gleanix - Test"), 0);
}

GleanixFormTest::~GleanixFormTest() = default;

void GleanixFormTest::attachedToScreen(const QString &screenName)
{
    if (m_refreshOnAttach)
        showTestLines(QString());
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormTest::onFunction(const QString &name, const QString &args, bool &handled)
{
    if (name == QLatin1String("doTriggerFileCollect")) {
        // Off from before the question until the result row is in the list, so an attach in
        // between keeps the rows instead of rereading the log.
        m_refreshOnAttach = false;
        if (ShowMessageScreen(dialog(), QStringLiteral("screenTest"),
                              QStringLiteral("Do you want to set TVX_FILE to 1 for collecting TVX result file?"),
                              QStringLiteral("Query")))
            showTestLines(triggerFileCollect());
        m_refreshOnAttach = true;
        handled = true;
    }
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}

void GleanixFormTest::showTestLines(const QString &line)
{
    if (!m_pList)
        return;
    if (line.isEmpty()) {
        // The old rows go before the log is read, so an unreadable log leaves an empty list and
        // "Rows 0".
        clearLines();
        QStringList lines;
        if (ReadLogFile(lines)) {
            for (const QString &logLine : qAsConst(lines)) {
                if (logLine.contains(QLatin1String(TestLevelMark)))
                    appendRow(logLine);
            }
        }
    } else {
        appendRow(line);
    }
    setStatusBarElementText(QStringLiteral("Rows %1").arg(m_pList->count()), 0);
    m_pList->scrollToBottom();
}

void GleanixFormTest::clearLines()
{
    // takeItem only detaches the item, so it is deleted here.
    while (m_pList->count() > 0)
        delete m_pList->takeItem(0);
}

void GleanixFormTest::appendRow(const QString &line)
{
    QString row = line;
    // The mark shrinks to one bar: "a| TST |b" becomes "a|b". Line feeds are dropped to keep an
    // entry in one row.
    row.replace(QLatin1String(TestLevelMark), QLatin1String("|")).remove(QLatin1Char('\n'));
    m_pList->insertItem(m_pList->count(), row);
}

QString GleanixFormTest::triggerFileCollect()
{
    auto *pMain = qobject_cast<Gleanix *>(dialog());
    // A dialog of another class gives null; NoNcAccess then takes the place of the write result
    // and is reported like a failed write.
    const int result = pMain ? pMain->writeTvxFile(1) : NcStatus::NoNcAccess;
    if (result == 0)
        return LogTest(QStringLiteral("Trigger file collect succeeded"));
    return LogTest(QStringLiteral("Trigger file collect failed. ErrInfo=Cannot set TVX_FILE to 1, ErrCode=%1")
                       .arg(result));
}
