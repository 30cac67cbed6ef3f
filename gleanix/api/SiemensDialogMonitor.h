// Answers the part program's operator questions: when the request flag TVX_DIALOG_VINT[1] becomes
// 1 the question is read from TVX_DIALOG_VINT/TVX_DIALOG_VSTR, shown on the interactive message
// screen through the facade, and the operator's button and input are written back with the flag
// set to 2. GUI thread only; the slot stays inside the modal screen until the operator answers.
#pragma once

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
    void processDialog();

    CSiemensAPI* m_pApi = nullptr;
    CSiemensNC* m_pNc = nullptr;
    std::unique_ptr<CSiemensHotlink> m_pDialogHotlink;
};
