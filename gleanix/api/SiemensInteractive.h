// Executes the request files of the part programs and of the metrology clients: reads and
// checks the first line, runs the requested operation (work offset, tool offset, write or read
// a TVX_VAR value), answers by renaming the file to ".REC" or ".REP" or by deleting it, and
// counts the synchronisation variable TVX_VINT[1] down after each successful NC change.
//
// The mode is fixed at construction. With the server library running, the library hands over
// local files (addReqFile) that are processed where they are every 300 ms, and read-variable
// results go into its answer folder. Otherwise the request folder "<target>/req" is listed every
// 1000 ms and each file is copied into the application folder before it is read.
//
// GUI thread only; a polling pass ends after the first file that takes it past 500 ms, the rest
// waits for the next tick.
#pragma once

#include "api/CorrectionValue.h"
#include "api/ReqFileInfo.h"

#include <NodeInfoArray.h>
#include <SlQFileSvc.h>

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class CSiemensAPI;

class CSiemensInteractive final : public QObject {
    Q_OBJECT

public:
    // api is not owned and must outlive the interpreter.
    CSiemensInteractive(const QString& appDir, CSiemensAPI* api);
    ~CSiemensInteractive() override;

    CSiemensInteractive(const CSiemensInteractive&) = delete;
    CSiemensInteractive& operator=(const CSiemensInteractive&) = delete;

    void start();
    // Server mode: queues a received request file; an empty path is ignored.
    void addReqFile(const QString& path);
    bool isServerMode() const { return m_serverMode; }

public slots:
    void slotTimer();
    void slotListReqFilesFinished(long asyncId, NodeInfoArray& nodes, long nError);
    void slotListReqFilesCanceled(long asyncId);

private:
    void listReqFiles();
    void filterReqFiles(NodeInfoArray& nodes);
    void processQueue();
    bool budgetSpent() const;
    int processReqFile(bool serverMode, const QString& reqPath);
    int runOperation(bool serverMode, const QString& reqPath, const ReqFileInfo& info);
    int parseReqFile(bool serverMode, const QString& reqPath, ReqFileInfo& info);
    int readReqFile(bool serverMode, const QString& reqPath, QString& firstLine, QString& errInfo);
    int decrementSyncVar(const QString& reqPath);
    // Logs the failure line and keeps its ErrInfo as the reason of the request at hand.
    int failWith(int code, const QString& line);
    // Server mode: the reason goes with the ".REP" answer, after the request's first line.
    void tellFailure(const QString& reqPath) const;

    int updateWorkOffset(const QString& reqPath, const QStringList& params);
    int updateToolOffset(const QString& reqPath, const QStringList& params);
    int writeVariable(const QString& reqPath, const QStringList& params);
    int readVariable(bool serverMode, const QString& reqPath, const QStringList& params);
    int copyResultToTarget(const QString& reqPath, int index, double value,
                           const QString& resFileName, const QString& localPath);
    int setToolOffset(int toolNumber, const CorrectionValue values[2], QString& errInfo);
    int setWorkOffset(const QString& gCode, const CorrectionValue values[6], bool isRot, bool add,
                      QString& errInfo);
    int setWorkOffsetValue(int row, double value, int component, bool add, QString& errInfo);

    QTimer m_timer;
    QString m_appDir;
    CSiemensAPI* m_pApi = nullptr;
    SlQFileSvc m_fileSvc;
    long m_listAsyncId = 0;
    QAtomicInt m_listBusy{0};
    bool m_serverMode = false;
    QStringList m_reqQueue;
    QElapsedTimer m_elapsed;
    QString m_failure; // ErrInfo of the request at hand's failure
    static constexpr int MaxFailureLength = 1000;
};
