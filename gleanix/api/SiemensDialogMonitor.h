// Answers the part program's operator questions: when the request flag TVX_DIALOG_VINT[1] becomes
// 1 the question is read from TVX_DIALOG_VINT/TVX_DIALOG_VSTR, shown on the interactive message
// screen through the facade, and the operator's button and input are written back with the flag
// set to 2. The flag is served by its level (CHandshakeTrigger): a part program that asks its
// next question the moment it sees the answer is served although the hotlink never reports the
// flag's change. The question shares the panel with the clients' message boxes (CMessagePanel):
// while a client's box is shown it waits, as long as the flag stays 1, and is shown when that
// box is answered. GUI thread only; the question's modal screen runs the event loop until the
// operator answers.
#pragma once

#include "api/HandshakeTrigger.h"
#include "api/HotlinkResultType.h"

#include <QObject>
#include <QVector>

#include <memory>

class CSiemensAPI;
class CSiemensHotlink;
class CSiemensNC;

class CSiemensDialogMonitor final : public QObject {
    Q_OBJECT

public:
    // Neither is owned; nc is the facade that owns this monitor and shows the message box.
    CSiemensDialogMonitor(CSiemensAPI* api, CSiemensNC* nc);
    ~CSiemensDialogMonitor() override;

    // Always 0; failures are logged.
    int start();

private slots:
    void slotDialogHandle(unsigned int handleID, const QVector<HotlinkResultType>& results);

private:
    int initDialogHandle();
    bool isRequestWaiting();
    CHandshakeTrigger::EOutcome serveRequest();
    CHandshakeTrigger::EOutcome processDialog();
    // The panel has become the question's while it waited for a client's box.
    void panelGranted();

    CSiemensAPI* m_pApi = nullptr;
    CSiemensNC* m_pNc = nullptr;
    std::unique_ptr<CSiemensHotlink> m_pDialogHotlink;
    CHandshakeTrigger m_trigger;
    bool m_waitingForPanel = false; // queued behind a client's box
};
