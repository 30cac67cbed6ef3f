/*
 * Asks one question on a modal screen and hands the answer back to whoever opened it. The prop
 * members must be set before the screen is attached, because attachedToScreen reads them to build
 * the texts, the input field and the softkeys. A softkey then arrives in onFunction as a function
 * name, which answerCode turns into the number for the result list. Both ways out, onFunction and
 * closeUnanswered, go through ReturnFromModalScreen and clear the form name registered with the
 * main dialog only when that succeeds.
 */
#include "form/GleanixFormIMSG.h"

#include "Gleanix.h"
#include "ScreenHelpers.h"

#include <SlGfwLabel.h>
#include <SlGfwTextEdit.h>

#include <QGridLayout>

namespace {

constexpr Qt::Alignment Centered = Qt::AlignHCenter | Qt::AlignVCenter;
const char FormName[] = "formIMSG";

// Answer codes of the message box buttons by function name.
int answerCode(const QString &functionName)
{
    // The position fixes the code, index plus one: doOK gives 1, doCancel 2 and doNo 7. Reordering
    // the names would change the answers that callers receive.
    static const char *const names[] = {"doOK", "doCancel", "doAbort", "doRetry",
                                        "doIgnore", "doYes", "doNo"};
    for (int i = 0; i < int(std::size(names)); ++i) {
        if (functionName == QLatin1String(names[i]))
            return i + 1;
    }
    return 0;
}

// Whether vertical softkey nIndex (2 to 8) belongs to the button set of style.
bool softkeyEnabled(int nIndex, int style)
{
    // Style 5, for example, enables keys 3 and 7, Retry and Cancel. A style outside 0 to 5 enables
    // no key.
    switch (nIndex) {
    case 2: return style == 2;                            // Abort
    case 3: return style == 2 || style == 5;              // Retry
    case 4: return style == 2;                            // Ignore
    case 5:                                               // Yes
    case 6: return style == 3 || style == 4;              // No
    case 7: return style == 1 || style == 3 || style == 5; // Cancel
    case 8: return style == 0 || style == 1;              // OK
    default: return false;
    }
}

} // namespace

GleanixFormIMSG::GleanixFormIMSG(QWidget *parent, const QString &name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    m_pMessageLabel = new SlGfwLabel(QStringLiteral("Message:"), this);
    m_pMessageView = new SlGfwTextEdit(this);
    m_pInputLabel = new SlGfwLabel(QString(), this);
    m_pInputField = new SlGfwTextEdit(this);
    m_pMessageView->setReadOnly(true);
    // The input name is the asking side's text, no markup.
    m_pInputLabel->setTextFormat(Qt::PlainText);
    m_pMessageView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pInputField->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *pLayout = new QGridLayout(this);
    pLayout->addWidget(m_pMessageLabel, 1, 1, 1, 1);
    pLayout->addWidget(m_pMessageView, 2, 1, 1, 1);
    pLayout->addWidget(m_pInputLabel, 3, 1, 1, 1);
    pLayout->addWidget(m_pInputField, 4, 1, 1, 1);

    setCaptionBarElementCount(1);
    setCaptionBarElementAlignment(Centered, 0);
    setStatusBarElementCount(2);
    setStatusBarVisible(true);
    setStatusBarElementAlignment(Qt::AlignLeft, 0);
    setStatusBarElementAlignment(Qt::AlignRight, 1);
}

GleanixFormIMSG::~GleanixFormIMSG() = default;

void GleanixFormIMSG::setActiveModalForm(const QString &formName)
{
    // The cast yields null when the dialog is not a Gleanix, and then nothing is registered.
    if (auto *pMain = qobject_cast<Gleanix *>(dialog()))
        pMain->setActiveModalForm(formName);
}

void GleanixFormIMSG::attachedToScreen(const QString &screenName)
{
    setActiveModalForm(QLatin1String(FormName));
    setCaptionBarElementText(propCaption, 0);
    setStatusBarElementText(QStringLiteral("ID: %1").arg(propMsgID), 0);
    setStatusBarElementText(QStringLiteral("Sender: %1").arg(DecodePropertyValue(propSender)), 1);

    const bool withInput = propMsgType == 1;
    m_pMessageView->setPlainText(DecodePropertyValue(propMessageText));
    QString inputName = DecodePropertyValue(propInputName);
    // "Depth" becomes "Depth:", while a name that already ends in a colon stays as it is.
    if (!inputName.endsWith(QLatin1Char(':')))
        inputName.append(QLatin1Char(':'));
    m_pInputLabel->setText(inputName);
    m_pInputLabel->setVisible(withInput);
    m_pInputField->setVisible(withInput);
    // Cleared even when hidden, since onFunction returns this text whatever the message type.
    // Otherwise an answer could carry the input of an earlier question.
    m_pInputField->clear();
    if (withInput)
        m_pInputField->setFocus(Qt::OtherFocusReason);

    updateSoftkeys();
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormIMSG::updateSoftkeys()
{
    // Keys outside the set are switched off here too, so none stays enabled from an earlier
    // question: style 1 leaves only 7 and 8 on.
    for (unsigned int nIndex = 2; nIndex <= 8; ++nIndex) {
        SetSoftkeyEnabled(dialog(), QStringLiteral("screenIMSG"), nIndex,
                          softkeyEnabled(int(nIndex), propMsgStyle), QStringLiteral("myVr"));
    }
}

void GleanixFormIMSG::closeUnanswered()
{
    // The invalid QVariant sets this exit apart from an answer, which is a two-element list.
    if (ReturnFromModalScreen(this, QVariant(), propBackScreen))
        setActiveModalForm(QString());
}

void GleanixFormIMSG::onFunction(const QString &name, const QString &args, bool &handled)
{
    const int code = answerCode(name);
    if (code != 0) {
        const QVariantList result{code, m_pInputField->toPlainText()};
        // If the return fails, handled is left alone and the function goes on to the base class.
        if (ReturnFromModalScreen(this, QVariant(result), propBackScreen)) {
            setActiveModalForm(QString());
            handled = true;
        }
    }
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}
