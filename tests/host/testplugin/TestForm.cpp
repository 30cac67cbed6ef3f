/*
 * Plays both sides of a question with one form class. On the asking side onFunction calls ask,
 * which waits in execModalScreen; on the modal side onFunction stores a result and switches back,
 * and ask then shows it. Which side a form is on depends on m_backScreen alone, and the way back
 * is the m_screenName that attachedToScreen has stored before.
 */
#include "TestForm.h"

#include "SlGfwHmiDialog.h"
#include "SlGfwLabel.h"
#include "SlGfwScreen.h"
#include "SlGfwSoftkey.h"

#include <QGridLayout>

TestForm::TestForm(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
    , m_pLabel(new SlGfwLabel(QString(), this))
{
    m_pLabel->setAlignment(Qt::AlignCenter);
    m_pLabel->setWordWrap(true);
    auto* pLayout = new QGridLayout(this);
    pLayout->addWidget(m_pLabel, 1, 1, 1, 1);
    setCaptionBarElementCount(1);
    setStatusBarElementCount(2);
    setStatusBarElementAlignment(Qt::AlignRight, 1);
}

TestForm::~TestForm() = default;

void TestForm::onFunction(const QString& name, const QString& args, bool& handled)
{
    // Set before any branch, so the second status element names the last function that arrived,
    // whoever handles it.
    setStatusBarElementText(QStringLiteral("function %1").arg(name), 1);
    if (isModal() && dialog() != nullptr) {
        SlGfwScreen* pScreen = dialog()->screenRef(dialog()->activeScreen());
        // Stored before the switch back, so that the result is there when execModalScreen returns.
        pScreen->setModalResult(name == QLatin1String("doOK") ? QStringLiteral("OK") : QString());
        dialog()->switchToScreen(m_backScreen);
        handled = true;
    } else if (name == QLatin1String("readSettings")) {
        ask();
        handled = true;
    } else if (name == QLatin1String("saveSettings")) {
        dialog()->screenRef(m_screenName)->menuSoftkey(QStringLiteral("myVr"), 3)->setEnabled(false);
        handled = true;
    }
    if (!handled) {
        SlGfwDialogForm::onFunction(name, args, handled);
    }
}

void TestForm::attachedToScreen(const QString& screenName)
{
    m_screenName = screenName;
    // The properties must be set by now: caption and text are chosen here once.
    setCaptionBarElementText(isModal() ? m_caption : QStringLiteral("Test %1").arg(objectName()), 0);
    m_pLabel->setText(isModal() ? m_message : screenName);
    SlGfwDialogForm::attachedToScreen(screenName);
}

void TestForm::detachedFromScreen(const QString& screenName)
{
    SlGfwDialogForm::detachedFromScreen(screenName);
}

bool TestForm::isModal() const
{
    return !m_backScreen.isEmpty();
}

void TestForm::ask()
{
    const QVariant answer = dialog()->execModalScreen(
        QStringLiteral("screenMessage"),
        QStringLiteral("-slgfwprop1 formMessage.propCaption=%1 -slgfwprop2 formMessage.propBackScreen=%2 "
                       "-slgfwprop3 formMessage.propMessage=%3")
            .arg(QStringLiteral("Query"), m_screenName, QStringLiteral("Do you want to go on?")));
    // An invalid answer and an empty one both show as "answer=".
    setStatusBarElementText(QStringLiteral("answer=%1").arg(answer.toString()), 0);
}
