#include "OrloNetServerCallback.h"

#include "CallbackGate.h"
#include "ClientRegistry.h"
#include "Common.h"
#include "GuiThreadCall.h"
#include "Log.h"
#include "MessagePanel.h"
#include "OrloNetServer.h"

#include <type_traits>

// The callbacks below run on the server library's threads. Each request
// callback prepares empty answers, has its signal emitted in the GUI thread
// and waits until the connected slot has run there (at once when no slot is
// connected), then copies the answers into the library's buffers.

namespace {

// How long a box the panel ended waits for the plug-in's shut-down to tell a closing
// operator interface from a panel that failed it.
constexpr int PanelClosingWaitMs = 3000;

// Created when the plug-in is loaded, so it lives in the loading (GUI) thread.
COrloNetServerCallback *const g_instance = COrloNetServerCallback::instance();

// A null pointer from the library becomes a null QString, so the callbacks need no checks of their
// own for text arguments.
QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Emits a signal of the bridge in the GUI thread and returns once its slots have run, or once
// the gate has dropped the call; the references among the arguments carry the answers back.
template<typename... Params, typename... Args>
void emitInGuiThread(void (COrloNetServerCallback::*signal)(Params...), Args &&...args)
{
    auto emitSignal = [&] { (g_instance->*signal)(std::forward<Args>(args)...); };
    CGuiThreadCall::run(g_instance, emitSignal);
}

template<typename T>
void setIfNotNull(T *target, const T &value)
{
    if (target)
        *target = value;
}

bool OnUploadFile(const char *peer, int fileType, const char *filePath, char *errInfo,
                  int errInfoSize)
{
    bool isOK = false;
    QString err;
    emitInGuiThread(&COrloNetServerCallback::signalUploadFile, fromUtf8(peer), fileType,
                    fromUtf8(filePath), isOK, err);
    ToUtf8Buffer(err, errInfo, errInfoSize);
    return isOK;
}

void OnSendResultFile(const char *peer, const char *resultFile, bool succeeded)
{
    const QString text = succeeded ? QStringLiteral("Send result file succeeded. Peer=%1, ResultFile=%2")
                                   : QStringLiteral("Send result file failed. Peer=%1, ResultFile=%2");
    const QString line = text.arg(fromUtf8(peer), fromUtf8(resultFile));
    if (succeeded)
        LogInfo(line);
    else
        LogError(line);
}

bool OnReceivedReqFile(const char *peer, const char *reqFileName, const char *receivedFile,
                       char *errInfo, int errInfoSize)
{
    const QString received = fromUtf8(receivedFile);
    const QString target = GetFileDirectory(received) + GetFileBaseName(received, QLatin1Char('.'))
                           + QStringLiteral(".req");
    const bool renamed = RenameFile(received, target, true);
    const QString err = renamed ? QString() : QStringLiteral("Cannot rename file");
    ToUtf8Buffer(err, errInfo, errInfoSize);
    if (renamed) {
        LogInfo(QStringLiteral("Receive req file succeeded. Peer=%1, ReqFile=%2")
                    .arg(fromUtf8(peer), fromUtf8(reqFileName)));
        emitInGuiThread(&COrloNetServerCallback::signalReceivedReqFile, target);
    } else {
        LogError(QStringLiteral("Receive req file failed. Peer=%1, ReqFile=%2, ErrInfo=%3")
                     .arg(fromUtf8(peer), fromUtf8(reqFileName), err));
    }
    return renamed;
}

bool OnReleaseFile(const char * /*peer*/, const char * /*srcFileName*/, bool keepFile,
                   const char *filePath, char *errInfo, int errInfoSize)
{
    ToUtf8Buffer(QString(), errInfo, errInfoSize);
    // With keepFile set the file is not touched and the answer is true; otherwise the answer is
    // the result of the removal.
    return keepFile || RemoveFile(fromUtf8(filePath));
}

bool OnSelectProgram(const char *peer, const char *prgFileName, char *errInfo, int errInfoSize)
{
    bool isOK = false;
    QString err;
    emitInGuiThread(&COrloNetServerCallback::signalSelectProgram, fromUtf8(peer),
                    fromUtf8(prgFileName), isOK, err);
    ToUtf8Buffer(err, errInfo, errInfoSize);
    return isOK;
}

bool OnReadRVar(const char *peer, int index, int count, double *values, char *errInfo,
                int errInfoSize)
{
    bool isOK = false;
    QString err;
    QList<double> list;
    // Taken here, on the thread that frees it, so that the GUI thread only fills it in. The
    // library's buffer already holds count values.
    if (values && count > 0)
        list.reserve(count);
    emitInGuiThread(&COrloNetServerCallback::signalReadRVar, fromUtf8(peer), index, count, list,
                    isOK, err);
    if (isOK && values && list.size() == count)
        std::copy(list.cbegin(), list.cend(), values);
    ToUtf8Buffer(err, errInfo, errInfoSize);
    return isOK;
}

bool OnWriteRVar(const char *peer, int index, int count, const double *values, char *errInfo,
                 int errInfoSize)
{
    bool isOK = false;
    QString err;
    QList<double> list;
    if (values) {
        list.reserve(qMax(count, 0));
        for (int i = 0; i < count; ++i)
            list.append(values[i]);
    }
    emitInGuiThread(&COrloNetServerCallback::signalWriteRVar, fromUtf8(peer), index, count, list,
                    isOK, err);
    ToUtf8Buffer(err, errInfo, errInfoSize);
    return isOK;
}

bool OnSendMsg(const char *peer, unsigned long long id, int type, int style,
               const char *messageText, const char *inputName, int *clickedButton,
               char *inputValue, int inputValueSize, char *errInfo, int errInfoSize)
{
    bool isOK = false;
    QString err;
    int button = 0;
    QString input;
    const QString peerText = fromUtf8(peer);
    // Waits here, on the library's thread, while another client's box or the part program's
    // question is on the panel.
    QString reason;
    if (CMessagePanel::instance().acquire(peerText, id, reason)) {
        emitInGuiThread(&COrloNetServerCallback::signalSendMsg, peerText, id, type, style,
                        fromUtf8(messageText), fromUtf8(inputName), button, input, isOK, err);
        CMessagePanel::instance().release();
    } else {
        err = QStringLiteral("Message not shown: %1").arg(reason);
        LogError(QStringLiteral("Handle message failed. Peer=%1, MsgId=%2, ErrInfo=%3")
                     .arg(peerText, QString::number(id), err));
    }
    // The operator interface ends its modal screens as it closes and unloads the plug-in right
    // after: a box it ended, or one that never got to the panel, is then no refusal by the NC
    // side. A box the panel ended waits a while for that shut-down.
    const int closingWaitMs = err == CMessagePanel::endedByPanelText() ? PanelClosingWaitMs : 0;
    if (!isOK && CMessagePanel::instance().waitUntilClosed(closingWaitMs))
        err = QStringLiteral(ORLO_ERR_HOST_CLOSING);
    setIfNotNull(clickedButton, button);
    ToUtf8Buffer(input, inputValue, inputValueSize);
    ToUtf8Buffer(err, errInfo, errInfoSize);
    return isOK;
}

void OnCancelMsg(const char *peer, unsigned long long id, const char *reason)
{
    const QString peerText = fromUtf8(peer);
    const QString why = fromUtf8(reason);
    // Only a message that holds the panel needs the GUI to close its box. A waiting one has
    // already been woken inside cancel, and one that has not begun to wait finds its end recorded
    // when it calls acquire.
    if (CMessagePanel::instance().cancel(peerText, id, why))
        emit g_instance->signalCancelMsg(peerText, id, why);
}

bool OnClientAction(const char *peer, const char *callMethodName, int actionType)
{
    const QString peerText = fromUtf8(peer);
    const QString method = fromUtf8(callMethodName);
    if (actionType == 1)
        LogInfo(QStringLiteral("ORLO Net client disconnected. Peer=%1").arg(peerText));
    else if (actionType == 2)
        LogInfo(QStringLiteral("ORLO Net client connected. Peer=%1, Method=%2").arg(peerText, method));
    UpdateClientList(peerText, method, actionType == 1);
    emitInGuiThread(&COrloNetServerCallback::signalClientAction, peerText, method, actionType);
    return true;
}

bool OnGetLogFiles(const char *peer, const char *logFileName, int sendState)
{
    emitInGuiThread(&COrloNetServerCallback::signalGetLogFiles, fromUtf8(peer),
                    fromUtf8(logFileName), sendState);
    return true;
}

// The requests that answer with one document.
using DocumentSignal = void (COrloNetServerCallback::*)(const QString &, QString &, bool &,
                                                        QString &);

bool requestDocument(DocumentSignal signal, const char *peer, char *fileContent,
                     int fileContentSize, char *errInfo, int errInfoSize)
{
    bool isOK = false;
    QString err;
    QString content;
    emitInGuiThread(signal, fromUtf8(peer), content, isOK, err);
    // A cut document is a broken one: it goes out whole or not at all.
    const QByteArray utf8 = content.toUtf8();
    if (isOK && fileContent && utf8.contains('\0')) {
        isOK = false;
        err = QStringLiteral("Document holds a NUL character");
    } else if (isOK && fileContent && utf8.size() >= fileContentSize) {
        isOK = false;
        err = QStringLiteral("Document of %1 bytes does not fit the buffer of %2 bytes")
                  .arg(utf8.size())
                  .arg(fileContentSize);
    }
    if (!isOK)
        content.clear();
    ToUtf8Buffer(content, fileContent, fileContentSize);
    ToUtf8Buffer(err, errInfo, errInfoSize);
    return isOK;
}

bool OnGetMachineConfiguration(const char *peer, char *fileContent, int fileContentSize,
                               char *errInfo, int errInfoSize)
{
    return requestDocument(&COrloNetServerCallback::signalGetMachineConfiguration, peer,
                           fileContent, fileContentSize, errInfo, errInfoSize);
}

bool OnCheckFileExists(const char *peer, const char *fileName, bool *isExists, char *errInfo,
                       int errInfoSize)
{
    bool isOK = false;
    QString err;
    bool exists = false;
    emitInGuiThread(&COrloNetServerCallback::signalCheckFileExists, fromUtf8(peer),
                    fromUtf8(fileName), exists, isOK, err);
    setIfNotNull(isExists, exists);
    ToUtf8Buffer(err, errInfo, errInfoSize);
    return isOK;
}

bool OnDownloadFile(const char *peer, const char *srcFileName, char *dstFileName,
                    int dstFileNameSize, bool *dstFileNeedRemove, char *errInfo, int errInfoSize)
{
    bool isOK = false;
    QString err;
    QString dst;
    bool needRemove = false;
    emitInGuiThread(&COrloNetServerCallback::signalDownloadFile, fromUtf8(peer),
                    fromUtf8(srcFileName), dst, needRemove, isOK, err);
    setIfNotNull(dstFileNeedRemove, needRemove);
    ToUtf8Buffer(dst, dstFileName, dstFileNameSize);
    ToUtf8Buffer(err, errInfo, errInfoSize);
    return isOK;
}

bool OnGetCalibrationResult(const char *peer, char *fileContent, int fileContentSize,
                            char *errInfo, int errInfoSize)
{
    return requestDocument(&COrloNetServerCallback::signalGetCalibrationResult, peer, fileContent,
                           fileContentSize, errInfo, errInfoSize);
}

bool OnGetSkipPosition(const char *peer, double *x, double *y, double *z, double *a, double *b,
                       double *c, char *errInfo, int errInfoSize)
{
    bool isOK = false;
    QString err;
    double v[6] = {0, 0, 0, 0, 0, 0};
    emitInGuiThread(&COrloNetServerCallback::signalGetSkipPosition, fromUtf8(peer), v[0], v[1],
                    v[2], v[3], v[4], v[5], isOK, err);
    double *targets[6] = {x, y, z, a, b, c};
    for (int i = 0; i < 6; ++i)
        setIfNotNull(targets[i], v[i]);
    ToUtf8Buffer(err, errInfo, errInfoSize);
    return isOK;
}

// Every callback runs with a pass of the gate; without one (the plug-in is stopping the
// library) it answers at once with nothing done, as when no slot is connected.
template<typename R, typename... A>
struct CGated
{
    // The wrapped function is a template argument, so each callback gets a plain function of its
    // own with the same signature and needs no stored state. For OnSelectProgram, R is bool and A
    // is const char *, const char *, char *, int.
    template<R (*Fn)(A...)>
    static R call(A... args)
    {
        // A named local, so the pass is held until Fn has returned, including the time it blocks
        // on the GUI thread or waits for the panel.
        const CCallbackGate::CPass pass(CCallbackGate::instance());
        // R() is false for the bool callbacks and nothing for the void ones; the library's output
        // buffers are left unwritten.
        if (!pass)
            return R();
        return Fn(args...);
    }
};

// Declared without a body because it is used only inside decltype, where it deduces R and A from
// the type of a function.
template<typename R, typename... A>
CGated<R, A...> gatedOf(R (*)(A...));

template<auto Fn>
void *gated()
{
    // The cast drops the signature, so the compiler cannot notice when a callback's parameters
    // differ from what the library passes.
    return reinterpret_cast<void *>(&decltype(gatedOf(Fn))::template call<Fn>);
}

// The entry of position Index: Fn must have the type the library's header gives that
// position, or the table does not compile.
template<int Index, auto Fn>
void *entry()
{
    static_assert(std::is_same<decltype(Fn), typename OrloCallbackType<Index>::type>::value,
                  "the callback's signature differs from the server library's header");
    return gated<Fn>();
}

} // namespace

COrloNetServerCallback *COrloNetServerCallback::instance()
{
    static COrloNetServerCallback bridge;
    return &bridge;
}

void COrloNetServerCallback::customEvent(QEvent *event)
{
    CGuiThreadCall::runPosted(event);
}

void COrloNetServerCallback::fillCallbackTable(void *table[OrloCallbackCount])
{
    static_assert(OrloCallbackCount == ORLO_CB_COUNT, "the table has as many entries as the library knows");
    void *const callbacks[OrloCallbackCount] = {
        entry<ORLO_CB_UPLOAD_FILE, &OnUploadFile>(),
        entry<ORLO_CB_SEND_RESULT_FILE, &OnSendResultFile>(),
        entry<ORLO_CB_RECEIVED_REQ_FILE, &OnReceivedReqFile>(),
        entry<ORLO_CB_RELEASE_FILE, &OnReleaseFile>(),
        entry<ORLO_CB_SELECT_PROGRAM, &OnSelectProgram>(),
        entry<ORLO_CB_READ_R_VAR, &OnReadRVar>(),
        entry<ORLO_CB_WRITE_R_VAR, &OnWriteRVar>(),
        entry<ORLO_CB_SEND_MSG, &OnSendMsg>(),
        entry<ORLO_CB_CLIENT_ACTION, &OnClientAction>(),
        entry<ORLO_CB_GET_LOG_FILES, &OnGetLogFiles>(),
        entry<ORLO_CB_GET_MACHINE_CONFIGURATION, &OnGetMachineConfiguration>(),
        entry<ORLO_CB_CHECK_FILE_EXISTS, &OnCheckFileExists>(),
        entry<ORLO_CB_DOWNLOAD_FILE, &OnDownloadFile>(),
        entry<ORLO_CB_GET_CALIBRATION_RESULT, &OnGetCalibrationResult>(),
        entry<ORLO_CB_GET_SKIP_POSITION, &OnGetSkipPosition>(),
        entry<ORLO_CB_CANCEL_MSG, &OnCancelMsg>(),
    };
    std::copy(std::begin(callbacks), std::end(callbacks), table);
}
