#pragma once

#include <SlGfwDialogForm.h>

class XpdfWidget;

// The report screen: shows the PDF report a client uploaded last and lets the
// operator zoom it. The code that receives a report drives it through
// closeReport, setStatusText and loadReport.
class GleanixFormReport final : public SlGfwDialogForm
{
    Q_OBJECT

public:
    GleanixFormReport(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormReport() override;

    Q_INVOKABLE void loadReport(const QString &filePath);
    // Closes the shown file when filePath is empty or names it (ignoring case).
    Q_INVOKABLE void closeReport(const QString &filePath);
    Q_INVOKABLE void setStatusText(const QString &text);

public slots:
    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    // Shows the file with the time it arrived in the caption.
    void showReport(const QString &filePath, const QString &arrivalTime);
    void zoomBy(double factor);
    void resetZoom();
    void updateSoftkeys();
    void setCaptionFor(const QString &filePath, const QString &arrivalTime);

    XpdfWidget *m_pView = nullptr;
};
