#pragma once

#include "api/MachineInfoType.h"

#include <QList>
#include <QString>

#include <memory>

class CSiemensAPI;
class CSiemensAxisPosMonitor;
class CSiemensDialogMonitor;
class CSiemensFindSphereCenterMonitor;
class CSiemensInteractive;
class CSiemensStatusMonitor;
class CSiemensTvxResultMonitor;
class Gleanix;

// The one object through which the main component reaches the NC: owns the
// NC access object and the monitors, keeps the machine information read at
// start, and carries out the remote clients' requests. Operations that can
// fail return false with an exact English errInfo that goes back to the
// client unchanged. GUI thread only.
class CSiemensNC
{
public:
    // dataDir is the application folder; owner may be null (no screen work then).
    CSiemensNC(const QString &dataDir, Gleanix *owner);
    virtual ~CSiemensNC();

    CSiemensNC(const CSiemensNC &) = delete;
    CSiemensNC &operator=(const CSiemensNC &) = delete;

    int start();

    bool checkFile(const QString &fileName, bool &isExists, bool &isNC, QString &errInfo);
    bool downloadFile(const QString &srcFileName, QString &dstFileName, bool &dstFileNeedRemove,
                      QString &errInfo);
    // fileType 0 macro, 1 program, 2 PDF report.
    bool uploadFile(int fileType, const QString &filePath, QString &dstFilePath, QString &errInfo);
    bool selectProgram(const QString &prgFileName, QString &errInfo);
    // R parameters are numbered from 0 by the client.
    bool readRVariables(int index, int count, QList<double> &values, QString &errInfo);
    bool writeRVariables(int index, int count, const QList<double> &values, QString &errInfo);
    // Puts the interactive message on the operator panel and waits for the answer.
    bool showMessageBox(const QString &peer, unsigned long long id, int type, int style,
                        const QString &messageText, const QString &inputName, int &clickedButton,
                        QString &inputValue, QString &errInfo);
    // The call of the message (peer, id) has ended: when its box is on the panel it closes,
    // and showMessageBox fails with the reason.
    void closeMessageBox(const QString &peer, unsigned long long id, const QString &reason);
    bool getMachineConfigXml(QString &fileContent, QString &errInfo);
    bool getCalibrationXml(QString &fileContent, QString &errInfo);
    bool getSkipPosition(double &x, double &y, double &z, double &a, double &b, double &c,
                         QString &errInfo);
    void queueReqFile(const QString &reqFilePath);

    int writeFindSphereParams(double p1, double p2, int p3);
    int writeTvxFile(int value);
    void setReportFormStatusBarText(const QString &text);
    // Hands a find-sphere-center state (2: with the measured centre) to its screen and,
    // with a result, brings the dialog to the front.
    void showFindSphereCenter(int mode, double x, double y, double z);

private:
    QString bringOwnerToFront(const QString &emptyScreenFallback);
    // Whether a client's path is on the NC; a local one must lie in the installation's
    // folders (CDownloadScope), else false with the refusal.
    bool checkClientPath(const QString &path, bool &isNC, QString &errInfo);
    bool checkRParameterRange(int index, int count, QString &errInfo);
    // The NC has R parameters index to index + count - 1.
    bool checkRParameterAddress(int index, int count, QString &errInfo);

    Gleanix *m_pOwner = nullptr;
    std::unique_ptr<CSiemensAPI> m_pApi;
    std::unique_ptr<CSiemensInteractive> m_pInteractive;
    std::unique_ptr<CSiemensTvxResultMonitor> m_pTvxResultMonitor;
    std::unique_ptr<CSiemensStatusMonitor> m_pStatusMonitor;
    std::unique_ptr<CSiemensDialogMonitor> m_pDialogMonitor;
    std::unique_ptr<CSiemensFindSphereCenterMonitor> m_pFindSphereCenterMonitor;
    std::unique_ptr<CSiemensAxisPosMonitor> m_pAxisPosMonitor;
    MachineInfoType m_machineInfo;
    QString m_versionsXmlPath;
    QString m_appDir;
    // The message whose box is on the panel, and why it was closed unanswered.
    struct SShownMessage
    {
        bool shown = false;
        QString peer;
        unsigned long long id = 0;
        QString endReason;
    };
    SShownMessage m_shownMessage;
};
