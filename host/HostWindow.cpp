/*
 * Draws what CHostShell reports and sends button clicks back to it. The constructor builds the
 * layout once, subscribes to the shell and fills the widgets; from then on each signalChanged runs
 * slotRefresh, which asks the shell for everything again. New forms arrive through
 * signalFormCreated and become pages of the stack. The window does not own the shell, so
 * detachShell has to be called before the shell goes down; after that, refreshes and clicks do
 * nothing.
 */
#include "HostWindow.h"

#include "HostShell.h"
#include "SlGfwDialogForm.h"
#include "SlGfwScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel* createPageLabel(const QString& text, QWidget* parent)
{
    auto* pLabel = new QLabel(text, parent);
    pLabel->setAlignment(Qt::AlignCenter);
    pLabel->setStyleSheet(QStringLiteral("QLabel { background: #d8dde3; color: #40464d; font-size: 18pt; }"));
    return pLabel;
}

} // namespace

CHostWindow::CHostWindow(CHostShell* pShell, QWidget* parent)
    : QWidget(parent)
    , m_pShell(pShell)
{
    setWindowTitle(QStringLiteral("gleanix-host"));
    resize(1024, 768);

    auto* pHeader = new QWidget(this);
    pHeader->setStyleSheet(QStringLiteral("QWidget { background: #1f4e79; color: white; } QLabel { padding: 4px; }"));
    m_pCaptionLayout = new QHBoxLayout(pHeader);
    m_pCaptionLayout->setContentsMargins(0, 0, 0, 0);
    m_pAreaLabel = new QLabel(pHeader);
    m_pAreaLabel->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    m_pCaptionLayout->addWidget(m_pAreaLabel);

    m_pStack = new QStackedWidget(this);
    m_pMachinePage = createPageLabel(QStringLiteral("Machine area"), m_pStack);
    // Shown while the dialog's area is in front but no form is active.
    m_pEmptyPage = createPageLabel(QString(), m_pStack);
    m_pStack->addWidget(m_pEmptyPage);
    m_pStack->addWidget(m_pMachinePage);

    m_pStatusBar = new QWidget(this);
    m_pStatusBar->setStyleSheet(QStringLiteral("QWidget { background: #e9ecef; } QLabel { padding: 2px; }"));
    m_pStatusLayout = new QHBoxLayout(m_pStatusBar);
    m_pStatusLayout->setContentsMargins(0, 0, 0, 0);

    m_verticalSoftkeys = createSoftkeys(QLatin1String(SlGfwScreen::MenuVertical));
    m_horizontalSoftkeys = createSoftkeys(QLatin1String(SlGfwScreen::MenuHorizontal));

    auto* pVertical = new QVBoxLayout;
    for (QPushButton* pButton : qAsConst(m_verticalSoftkeys)) {
        pVertical->addWidget(pButton);
    }
    auto* pFormColumn = new QVBoxLayout;
    pFormColumn->addWidget(m_pStack, 1);
    pFormColumn->addWidget(m_pStatusBar);
    auto* pMiddle = new QHBoxLayout;
    pMiddle->addLayout(pFormColumn, 1);
    pMiddle->addLayout(pVertical);
    auto* pHorizontal = new QHBoxLayout;
    for (QPushButton* pButton : qAsConst(m_horizontalSoftkeys)) {
        pHorizontal->addWidget(pButton);
    }
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pHeader);
    pLayout->addLayout(pMiddle, 1);
    pLayout->addLayout(pHorizontal);

    connect(m_pShell, &CHostShell::signalFormCreated, this, &CHostWindow::slotFormCreated);
    connect(m_pShell, &CHostShell::signalChanged, this, &CHostWindow::slotRefresh);
    // The signals report only later changes, so the first fill is done by hand.
    slotRefresh();
}

CHostWindow::~CHostWindow() = default;

void CHostWindow::detachShell()
{
    if (m_pShell != nullptr) {
        // The null arguments stand for any signal and any slot, so both connections made in the
        // constructor go at once. The buttons stay connected, which is why their handler tests
        // m_pShell itself.
        disconnect(m_pShell, nullptr, this, nullptr);
        m_pShell = nullptr;
    }
}

void CHostWindow::slotFormCreated(SlGfwDialogForm* pForm)
{
    // This makes the stack the form's parent but does not bring the form to the front; choosing
    // the page is left to slotRefresh.
    m_pStack->addWidget(pForm);
}

void CHostWindow::slotRefresh()
{
    if (m_pShell == nullptr) {
        return;
    }
    SlGfwDialogForm* pForm = m_pShell->activeForm();
    const bool bDialogArea = m_pShell->isDialogAreaShown();
    m_pAreaLabel->setText(m_pShell->area());
    // The machine page wins even if a form is still active behind it. setCurrentWidget needs a
    // page that is already in the stack, so slotFormCreated must have run for the form before it
    // can be shown.
    m_pStack->setCurrentWidget(!bDialogArea ? m_pMachinePage : pForm != nullptr ? pForm : m_pEmptyPage);
    // With no form in front there is no bar to ask for alignments, so null is passed and
    // refreshBar aligns the texts to the left.
    refreshBar(m_pCaptionLayout, m_captionLabels, m_pShell->captionTexts(),
               bDialogArea && pForm != nullptr ? &pForm->captionBar() : nullptr);
    refreshBar(m_pStatusLayout, m_statusLabels, m_pShell->statusTexts(),
               bDialogArea && pForm != nullptr ? &pForm->statusBar() : nullptr);
    m_pStatusBar->setVisible(m_pShell->isStatusBarVisible());
    refreshSoftkeys(QLatin1String(SlGfwScreen::MenuVertical), m_verticalSoftkeys);
    refreshSoftkeys(QLatin1String(SlGfwScreen::MenuHorizontal), m_horizontalSoftkeys);
}

QList<QPushButton*> CHostWindow::createSoftkeys(const QString& menuName)
{
    QList<QPushButton*> buttons;
    for (int nIndex = 1; nIndex <= SlGfwScreen::SoftkeyCount; ++nIndex) {
        auto* pButton = new QPushButton(this);
        pButton->setObjectName(QStringLiteral("%1.%2").arg(menuName).arg(nIndex));
        pButton->setMinimumSize(110, 44);
        // Keeps the keyboard focus in the form when the operator clicks a softkey, as a hardware
        // key beside the screen would.
        pButton->setFocusPolicy(Qt::NoFocus);
        // menuName and nIndex are copied into the lambda, because both are gone by the time the
        // button is clicked.
        connect(pButton, &QPushButton::clicked, this, [this, menuName, nIndex]() {
            if (m_pShell != nullptr) {
                m_pShell->pressSoftkey(menuName, nIndex);
            }
        });
        buttons.append(pButton);
    }
    return buttons;
}

void CHostWindow::refreshSoftkeys(const QString& menuName, const QList<QPushButton*>& buttons)
{
    // The list counts from 0 and the softkeys from 1, so buttons.at(0) shows softkey 1. The caller
    // has already made sure that m_pShell is set.
    for (int i = 0; i < buttons.size(); ++i) {
        const QString text = m_pShell->softkeyText(menuName, i + 1);
        buttons.at(i)->setText(text);
        // A position without a text is disabled whatever the shell says, and drawn flat so that it
        // does not look like a key.
        buttons.at(i)->setEnabled(!text.isEmpty() && m_pShell->isSoftkeyEnabled(menuName, i + 1));
        buttons.at(i)->setFlat(text.isEmpty());
    }
}

void CHostWindow::refreshBar(QHBoxLayout* pLayout, QList<QLabel*>& labels, const QStringList& texts,
                             const SlGfwElementBar* pBar)
{
    // Labels are reused, and only the difference in number is removed or added: going from three
    // texts to one deletes the last two. Deleting a label also takes it out of its layout. The
    // area label shares the caption layout but is not in the list, so it stays.
    while (labels.size() > texts.size()) {
        delete labels.takeLast();
    }
    while (labels.size() < texts.size()) {
        auto* pLabel = new QLabel(pLayout->parentWidget());
        pLayout->addWidget(pLabel, 1);
        labels.append(pLabel);
    }
    for (int i = 0; i < texts.size(); ++i) {
        labels.at(i)->setText(texts.at(i));
        labels.at(i)->setAlignment(pBar != nullptr ? pBar->elementAlignment(i) : Qt::AlignLeft | Qt::AlignVCenter);
    }
}
