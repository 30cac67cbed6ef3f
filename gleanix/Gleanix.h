#pragma once

#include <SlGfwHmiDialog.h>

#include <QList>
#include <QString>

class CSiemensNC;

// The plug-in's main component: the HMI dialog "Gleanix" that the host
// creates once. Its constructor starts the whole system (folders, log,
// configuration, network server) and its destructor stops it again.
class Gleanix : public SlGfwHmiDialog
{
    Q_OBJECT

public:
    Gleanix(QObject *parent, const QString &name);
    ~Gleanix() override;

    // Name of the form that currently holds the operator ("formIMSG" while the
    // interactive message is shown); switching the operating area is refused
    // while it is set.
    QString activeModalForm() const { return m_activeModalForm; }
    void setActiveModalForm(const QString &formName) { m_activeModalForm = formName; }

    QString applDir() const { return m_applDir; }
    QString cfgFile() const { return m_cfgFile; }
    // What the plug-in found at start-up it cannot write (log, settings, the server's
    // folder), one sentence each; the settings screen shows them.
    QStringList unwritablePlaces() const { return m_unwritablePlaces; }

    // Forwarded to the NC facade for the forms; -100 without a facade.
    int writeFindSphereParams(double p1, double p2, int p3);
    int writeTvxFile(int value);

public slots:
    // Shows a text in the report form's status bar, when the form exists.
    void SetReportFormStatusBarText(const QString &text);

protected:
    void onSwitchToArea(const QString &area, const QString &dialog, QString &args,
                        bool &allowed) override;
    void onShowMenu(const QString &menuName, const QString &formName) override;

private slots:
    // Remote requests, invoked by the callback bridge's signals over blocking
    // queued connections; each logs exactly one line naming the peer.
    void slotUploadFile(const QString &peer, int fileType, const QString &filePath, bool &isOK,
                        QString &errInfo);
    void slotSelectProgram(const QString &peer, const QString &prgFileName, bool &isOK,
                           QString &errInfo);
    void slotReadRVar(const QString &peer, int index, int count, QList<double> &values, bool &isOK,
                      QString &errInfo);
    void slotWriteRVar(const QString &peer, int index, int count, const QList<double> &values,
                       bool &isOK, QString &errInfo);
    void slotSendMsg(const QString &peer, unsigned long long id, int type, int style,
                     const QString &messageText, const QString &inputName, int &clickedButton,
                     QString &inputValue, bool &isOK, QString &errInfo);
    void slotClientAction(const QString &peer, const QString &callMethodName, int actionType);
    void slotCancelMsg(const QString &peer, unsigned long long id, const QString &reason);
    void slotGetLogFiles(const QString &peer, const QString &logFileName, int sendState);
    void slotGetMachineConfiguration(const QString &peer, QString &fileContent, bool &isOK,
                                     QString &errInfo);
    void slotCheckFileExists(const QString &peer, const QString &fileName, bool &isExists,
                             bool &isOK, QString &errInfo);
    void slotDownloadFile(const QString &peer, const QString &srcFileName, QString &dstFileName,
                          bool &dstFileNeedRemove, bool &isOK, QString &errInfo);
    void slotGetCalibrationResult(const QString &peer, QString &fileContent, bool &isOK,
                                  QString &errInfo);
    void slotReceivedReqFile(const QString &reqFilePath);
    void slotGetSkipPosition(const QString &peer, double &x, double &y, double &z, double &a,
                             double &b, double &c, bool &isOK, QString &errInfo);

private:
    void connectBridge();
    void resolveFolders(const QString &libFile);
    int start();
    void reportUnwritablePlaces(bool bServerEnabled);

    CSiemensNC *m_pNC = nullptr;
    QString m_applDir;
    QString m_cfgFile;
    QString m_activeModalForm;
    QStringList m_unwritablePlaces;
};
