// Collects the measuring part program's result file: when TVX_FILE becomes 1 the result file is
// copied into the journal folder as "Tarvex<yyyyMMddhhmmss>.cnp", TVX_FILE is reset to 0, the copy
// is renamed to ".cna" and, while the server library runs, handed to the metrology clients with
// progress texts in the report form's status bar. Without the server library the journal file
// is only written into the folder Journal under the target path. GUI thread only.
#pragma once

#include "api/HotlinkResultType.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class CSiemensAPI;
class CSiemensHotlink;
class CSiemensNC;

class CSiemensTvxResultMonitor final : public QObject {
    Q_OBJECT

public:
    // Neither is owned; nc (the facade that owns this monitor) only shows status texts.
    CSiemensTvxResultMonitor(CSiemensAPI* api, CSiemensNC* nc);
    ~CSiemensTvxResultMonitor() override;

    // Always 0; failures are logged.
    int start();

private slots:
    void slotHotlinkResult(unsigned int handleID, const QVector<HotlinkResultType>& results);

private:
    int ensureResultFile();
    int initResultFileHandle();
    int handleResultFile();
    // Creates the folder when the file service does not report it as existing.
    long ensureFolder(const QString& folder);
    void sendJournal(const QString& journalFile);
    void showStatus(const QString& text);

    CSiemensAPI* m_pApi = nullptr;
    CSiemensNC* m_pNc = nullptr;
    std::unique_ptr<CSiemensHotlink> m_pResultFileHotlink;
};
