#pragma once

#include <SlGfwDialogForm.h>

#include <QList>
#include <QPair>

class SlGfwListWidget;
struct LogExportInfo;

// The log screen: shows the lines of the current log file and exports log
// files to a USB stick or, through the network server, to connected clients.
class GleanixFormLog final : public SlGfwDialogForm
{
    Q_OBJECT

public:
    // Steps of an export as the status bar shows them.
    enum ExportState { Exporting = 1, ExportSucceeded = 2, ExportFailed = 3 };

    GleanixFormLog(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormLog() override;

    void refreshLog();
    // Copies the files of an export choice to its USB destinations or hands them
    // to the network server for its clients.
    void exportFiles(const LogExportInfo &info);

    // One export step: status bar and, for the outcome, one log line. The main
    // component reports the steps of network exports through it with the
    // client's peer text as target.
    Q_INVOKABLE void showExportStatus(const QString &logFileName, int exportKind, const QString &peer,
                                      int sendState, int errorCode);

public slots:
    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;

private:
    void exportLog();
    void copyToUsb(const QString &filePath, const QList<QPair<QString, QString>> &targets);

    bool m_refreshOnAttach = true;
    SlGfwListWidget *m_pList = nullptr;
};
