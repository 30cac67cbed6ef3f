#pragma once

#include <QWidget>

class CHostShell;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class SlGfwDialogForm;
class SlGfwElementBar;

// The HMI-like window: a header with the area and the caption elements, the form (or
// the stand-in machine area), eight vertical softkeys at the right, the status bar
// elements and eight horizontal softkeys at the bottom. It shows what the shell says
// and hands button clicks to it.
class CHostWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit CHostWindow(CHostShell* pShell, QWidget* parent = nullptr);
    ~CHostWindow() override;

    // Stops following the shell (before the shell shuts down).
    void detachShell();

private:
    void slotFormCreated(SlGfwDialogForm* pForm);
    void slotRefresh();
    QList<QPushButton*> createSoftkeys(const QString& menuName);
    void refreshSoftkeys(const QString& menuName, const QList<QPushButton*>& buttons);
    static void refreshBar(QHBoxLayout* pLayout, QList<QLabel*>& labels, const QStringList& texts,
                           const SlGfwElementBar* pBar);

    CHostShell* m_pShell = nullptr;
    QLabel* m_pAreaLabel = nullptr;
    QHBoxLayout* m_pCaptionLayout = nullptr;
    QList<QLabel*> m_captionLabels;
    QStackedWidget* m_pStack = nullptr;
    QWidget* m_pMachinePage = nullptr;
    QWidget* m_pEmptyPage = nullptr;
    QHBoxLayout* m_pStatusLayout = nullptr;
    QWidget* m_pStatusBar = nullptr;
    QList<QLabel*> m_statusLabels;
    QList<QPushButton*> m_verticalSoftkeys;
    QList<QPushButton*> m_horizontalSoftkeys;
};
