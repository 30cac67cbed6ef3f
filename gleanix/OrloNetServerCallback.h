#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Number of callbacks the network server library is created with: the fifteen requests and
// notifications, and the end of a message call whose client has gone.
constexpr int OrloCallbackCount = 16;

// Turns the server library's callbacks, which arrive on the library's own
// threads, into signals. The request signals are emitted in the GUI thread
// (CGuiThreadCall) while the library's thread waits, as with a blocking queued
// connection, until the slot has filled the reference arguments; the main
// component connects them to its slots directly.
// One process-wide instance, owned by the GUI thread that loads the plug-in.
class COrloNetServerCallback final : public QObject
{
    Q_OBJECT

public:
    static COrloNetServerCallback *instance();

    // Fills the table handed to the library's CreateInstance, in the
    // library's callback order.
    static void fillCallbackTable(void *table[OrloCallbackCount]);

signals:
    void signalUploadFile(const QString &peer, int fileType, const QString &filePath, bool &isOK,
                          QString &errInfo);
    void signalSelectProgram(const QString &peer, const QString &prgFileName, bool &isOK,
                             QString &errInfo);
    void signalReadRVar(const QString &peer, int index, int count, QList<double> &values,
                        bool &isOK, QString &errInfo);
    void signalWriteRVar(const QString &peer, int index, int count, const QList<double> &values,
                         bool &isOK, QString &errInfo);
    void signalSendMsg(const QString &peer, unsigned long long id, int type, int style,
                       const QString &messageText, const QString &inputName, int &clickedButton,
                       QString &inputValue, bool &isOK, QString &errInfo);
    void signalClientAction(const QString &peer, const QString &callMethodName, int actionType);
    void signalGetLogFiles(const QString &peer, const QString &logFileName, int sendState);
    void signalGetMachineConfiguration(const QString &peer, QString &fileContent, bool &isOK,
                                       QString &errInfo);
    void signalCheckFileExists(const QString &peer, const QString &fileName, bool &isExists,
                               bool &isOK, QString &errInfo);
    void signalDownloadFile(const QString &peer, const QString &srcFileName, QString &dstFileName,
                            bool &dstFileNeedRemove, bool &isOK, QString &errInfo);
    void signalGetCalibrationResult(const QString &peer, QString &fileContent, bool &isOK,
                                    QString &errInfo);
    void signalReceivedReqFile(const QString &reqFilePath);
    void signalGetSkipPosition(const QString &peer, double &x, double &y, double &z, double &a,
                               double &b, double &c, bool &isOK, QString &errInfo);
    // The message box of (peer, id) is on the panel, but its call has ended: it is to be
    // closed. Emitted without waiting; connected with a queued connection.
    void signalCancelMsg(const QString &peer, unsigned long long id, const QString &reason);

protected:
    // Runs the calls CGuiThreadCall posts to the bridge.
    void customEvent(QEvent *event) override;

private:
    COrloNetServerCallback() = default;
};
