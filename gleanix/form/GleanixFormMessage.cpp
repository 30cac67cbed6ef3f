/*
 * Shows one centred text taken from the screen's properties and hands the operator's answer to
 * ReturnFromModalScreen as text.
 */
#include "form/GleanixFormMessage.h"

#include "ScreenHelpers.h"

#include <SlGfwLabel.h>

#include <QGridLayout>

namespace {
constexpr Qt::Alignment Centered = Qt::AlignHCenter | Qt::AlignVCenter;
}

GleanixFormMessage::GleanixFormMessage(QWidget *parent, const QString &name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    m_pLabel = new SlGfwLabel(QString(), this);
    m_pLabel->setAlignment(Centered);
    m_pLabel->setWordWrap(true);
    // Shown as written: a file name or a client's text is no markup.
    m_pLabel->setTextFormat(Qt::PlainText);
    auto *pLayout = new QGridLayout(this);
    pLayout->addWidget(m_pLabel, 1, 1, 1, 1);
    setCaptionBarElementCount(1);
    setCaptionBarElementAlignment(Centered, 0);
    setStatusBarVisible(false);
}

GleanixFormMessage::~GleanixFormMessage() = default;

void GleanixFormMessage::attachedToScreen(const QString &screenName)
{
    // The properties are still empty in the constructor, so caption and text are filled in here,
    // at each attach.
    setCaptionBarElementText(propCaption, 0);
    if (m_pLabel)
        m_pLabel->setText(DecodePropertyValue(propMessage));
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormMessage::onFunction(const QString &name, const QString &args, bool &handled)
{
    // Every function name ends up at ReturnFromModalScreen, not just doOK; any other name gives
    // the null string. The base class gets the call only if that returns false and handled was not
    // set before.
    const QString result = name == QLatin1String("doOK") ? QStringLiteral("OK") : QString();
    if (ReturnFromModalScreen(this, QVariant(result), propBackScreen))
        handled = true;
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}
