// Collects the measuring part program's result file: when TVX_FILE becomes 1 the result file is
// copied into the journal folder as "Tarvex<yyyyMMddhhmmss>.cnp", TVX_FILE is reset to 0, the copy
// is renamed to ".cna" and, while the server library runs, handed to the metrology clients with
// progress texts in the report form's status bar. Without the server library the journal file
// is only written into the folder Journal under the target path. A journal file is never
// overwritten: a second collection within the same second is named
// "Tarvex<yyyyMMddhhmmss>_001.cna" (and so on), which sorts after the first. TVX_FILE is served
// by its level (CHandshakeTrigger), so a part program that sets it again the moment it sees the
// 0 is collected although the hotlink never reports the change. GUI thread only.
#pragma once

#include "api/HandshakeTrigger.h"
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
    bool isCollectionWaiting();
    // 0 with TVX_FILE reset, else the code of the failed step.
    int handleResultFile();
    // The journal base name ("<folder>/Tarvex<stamp>[_NNN].cn") that no journal file has yet.
    long freeJournalBase(const QString& folder, QString& base);
    // Creates the folder when the file service does not report it as existing.
    long ensureFolder(const QString& folder);
    void sendJournal(const QString& journalFile);
    void showStatus(const QString& text);

    CSiemensAPI* m_pApi = nullptr;
    CSiemensNC* m_pNc = nullptr;
    std::unique_ptr<CSiemensHotlink> m_pResultFileHotlink;
    CHandshakeTrigger m_trigger;
};
