/*
 * OrloNetServer: the network server that links metrology clients with the CNC
 * operator interface. The host loads this library at run time, creates one
 * instance with its table of 16 callbacks (the fifteen requests and
 * notifications and the optional OnCancelMsg) and starts the server.
 *
 * Texts passed in are NUL-terminated; texts passed to the callbacks are UTF-8;
 * the callbacks write UTF-8 into the buffers they are given, cut to fit and
 * NUL-terminated. `bool` is one byte.
 *
 * Threads: every callback runs on a thread of this library, never on the
 * thread that calls an export. Several callbacks may run at once. Once
 * StopServer has begun no new callback starts.
 *
 * OnClientAction actionType: 1 = a client disconnected, 2 = a client
 * connected. A client is connected from its first call until it has had no
 * call open for the linger time of the settings (the peer text names one
 * connection, e.g. "ipv4:127.0.0.1:50512"); callMethodName is the name of the
 * call that made it connect (e.g. "ReadRParameters") or, for a disconnection,
 * its last call.
 *
 * OnGetLogFiles sendState: 1 exporting, 2 succeeded, 3 failed.
 */
#ifndef ORLONETSERVER_H
#define ORLONETSERVER_H

#ifdef __cplusplus
#include <cstdbool>
#else
#include <stdbool.h>
#endif

#if defined(_WIN32)
#  if defined(ORLONETSERVER_BUILD)
#    define ORLONETSERVER_EXPORT __declspec(dllexport)
#  else
#    define ORLONETSERVER_EXPORT __declspec(dllimport)
#  endif
#else
#  define ORLONETSERVER_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The callback table, in the order of the array passed to CreateInstance. */
enum OrloCallbackIndex {
    ORLO_CB_UPLOAD_FILE = 0,
    ORLO_CB_SEND_RESULT_FILE = 1,
    ORLO_CB_RECEIVED_REQ_FILE = 2,
    ORLO_CB_RELEASE_FILE = 3,
    ORLO_CB_SELECT_PROGRAM = 4,
    ORLO_CB_READ_R_VAR = 5,
    ORLO_CB_WRITE_R_VAR = 6,
    ORLO_CB_SEND_MSG = 7,
    ORLO_CB_CLIENT_ACTION = 8,
    ORLO_CB_GET_LOG_FILES = 9,
    ORLO_CB_GET_MACHINE_CONFIGURATION = 10,
    ORLO_CB_CHECK_FILE_EXISTS = 11,
    ORLO_CB_DOWNLOAD_FILE = 12,
    ORLO_CB_GET_CALIBRATION_RESULT = 13,
    ORLO_CB_GET_SKIP_POSITION = 14,
    /* Optional: a host that passes 15 callbacks never hears of it. */
    ORLO_CB_CANCEL_MSG = 15,
    ORLO_CB_COUNT = 16
};

enum OrloClientActionType {
    ORLO_CLIENT_DISCONNECTED = 1,
    ORLO_CLIENT_CONNECTED = 2
};

enum OrloLogFileSendState {
    ORLO_LOG_EXPORTING = 1,
    ORLO_LOG_SUCCEEDED = 2,
    ORLO_LOG_FAILED = 3
};

/* The errInfo of an OnSendMsg whose box the host's panel closed because the
 * host itself is closing: the client is told the call could not be carried
 * (UNAVAILABLE, as every call while the server stops), not that it was
 * refused. */
#define ORLO_ERR_HOST_CLOSING "The host is closing"

/* A received upload, at filePath; the callee moves it away or deletes it. */
typedef bool (*OrloOnUploadFile)(const char* peer, int fileType, const char* filePath,
                                 char* errInfo, int errInfoSize);
/* A result file from the answer folder was (or could not be) delivered. */
typedef void (*OrloOnSendResultFile)(const char* peer, const char* resultFile, bool succeeded);
/* A request file arrived at receivedFile; reqFileName is the client's name. */
typedef bool (*OrloOnReceivedReqFile)(const char* peer, const char* reqFileName,
                                      const char* receivedFile, char* errInfo, int errInfoSize);
/* A download of srcFileName has ended; filePath is the file that was sent and
 * is to be deleted when keepFile is false. */
typedef bool (*OrloOnReleaseFile)(const char* peer, const char* srcFileName, bool keepFile,
                                  const char* filePath, char* errInfo, int errInfoSize);
typedef bool (*OrloOnSelectProgram)(const char* peer, const char* prgFileName, char* errInfo,
                                    int errInfoSize);
typedef bool (*OrloOnReadRVar)(const char* peer, int index, int count, double* values,
                               char* errInfo, int errInfoSize);
typedef bool (*OrloOnWriteRVar)(const char* peer, int index, int count, const double* values,
                                char* errInfo, int errInfoSize);
typedef bool (*OrloOnSendMsg)(const char* peer, unsigned long long id, int type, int style,
                              const char* messageText, const char* inputName, int* clickedButton,
                              char* inputValue, int inputValueSize, char* errInfo,
                              int errInfoSize);
typedef bool (*OrloOnClientAction)(const char* peer, const char* callMethodName, int actionType);
typedef bool (*OrloOnGetLogFiles)(const char* peer, const char* logFileName, int sendState);
typedef bool (*OrloOnGetMachineConfiguration)(const char* peer, char* fileContent,
                                              int fileContentSize, char* errInfo,
                                              int errInfoSize);
typedef bool (*OrloOnCheckFileExists)(const char* peer, const char* fileName, bool* isExists,
                                      char* errInfo, int errInfoSize);
/* The callee names the file to send in dstFileName and whether it is a
 * temporary copy that is to be removed after the transfer. */
typedef bool (*OrloOnDownloadFile)(const char* peer, const char* srcFileName, char* dstFileName,
                                   int dstFileNameSize, bool* dstFileNeedRemove, char* errInfo,
                                   int errInfoSize);
typedef bool (*OrloOnGetCalibrationResult)(const char* peer, char* fileContent,
                                           int fileContentSize, char* errInfo, int errInfoSize);
typedef bool (*OrloOnGetSkipPosition)(const char* peer, double* x, double* y, double* z,
                                      double* a, double* b, double* c, char* errInfo,
                                      int errInfoSize);

/* A SendMessage call ended before the host answered it: its client cancelled
 * it or its deadline passed (reason says which, e.g. "the call's deadline
 * passed"). The host closes that message box, or stops waiting to show it;
 * its OnSendMsg then returns, and its answer is dropped. Must not block. */
typedef void (*OrloOnCancelMsg)(const char* peer, unsigned long long id, const char* reason);

#ifdef __cplusplus
} /* extern "C" */

/* For hosts written in C++: the type of each position of the callback table,
 * from the typedefs above. A table filled through OrloCallbackType<index>::type
 * does not compile with a function of another signature in a position. */
template <int Index> struct OrloCallbackType;
#define ORLO_CALLBACK_TYPE(index, fn) \
    template <> struct OrloCallbackType<index> { typedef fn type; };
ORLO_CALLBACK_TYPE(ORLO_CB_UPLOAD_FILE, OrloOnUploadFile)
ORLO_CALLBACK_TYPE(ORLO_CB_SEND_RESULT_FILE, OrloOnSendResultFile)
ORLO_CALLBACK_TYPE(ORLO_CB_RECEIVED_REQ_FILE, OrloOnReceivedReqFile)
ORLO_CALLBACK_TYPE(ORLO_CB_RELEASE_FILE, OrloOnReleaseFile)
ORLO_CALLBACK_TYPE(ORLO_CB_SELECT_PROGRAM, OrloOnSelectProgram)
ORLO_CALLBACK_TYPE(ORLO_CB_READ_R_VAR, OrloOnReadRVar)
ORLO_CALLBACK_TYPE(ORLO_CB_WRITE_R_VAR, OrloOnWriteRVar)
ORLO_CALLBACK_TYPE(ORLO_CB_SEND_MSG, OrloOnSendMsg)
ORLO_CALLBACK_TYPE(ORLO_CB_CLIENT_ACTION, OrloOnClientAction)
ORLO_CALLBACK_TYPE(ORLO_CB_GET_LOG_FILES, OrloOnGetLogFiles)
ORLO_CALLBACK_TYPE(ORLO_CB_GET_MACHINE_CONFIGURATION, OrloOnGetMachineConfiguration)
ORLO_CALLBACK_TYPE(ORLO_CB_CHECK_FILE_EXISTS, OrloOnCheckFileExists)
ORLO_CALLBACK_TYPE(ORLO_CB_DOWNLOAD_FILE, OrloOnDownloadFile)
ORLO_CALLBACK_TYPE(ORLO_CB_GET_CALIBRATION_RESULT, OrloOnGetCalibrationResult)
ORLO_CALLBACK_TYPE(ORLO_CB_GET_SKIP_POSITION, OrloOnGetSkipPosition)
ORLO_CALLBACK_TYPE(ORLO_CB_CANCEL_MSG, OrloOnCancelMsg)
#undef ORLO_CALLBACK_TYPE

extern "C" {
#endif

/* Creates the instance for the application folder appDir (replacing an
 * earlier one). Creates appDir/orlo with the settings, the log and the
 * library's folders, and writes the journal folder and the answer folder into
 * the caller's buffers. callbacks holds callbackCount (15, or 16 with
 * OnCancelMsg) function pointers; a null entry answers its requests as not
 * supported. False when appDir or
 * the table is unusable. */
ORLONETSERVER_EXPORT bool CreateInstance(const char* appDir, void** callbacks, int callbackCount,
                                         char* journalDir, int journalDirSize, char* answerDir,
                                         int answerDirSize);
/* Starts serving on address:port. False when there is no instance, the
 * address is invalid, the port is in use, or TLS files cannot be read. */
ORLONETSERVER_EXPORT bool StartServer(const char* address, unsigned short port);
/* Ends every stream and call, waits for the library's threads, and returns.
 * No callback starts after it has returned; a callback the host still holds
 * after the stop grace (stop_grace_ms) is the host's to let return before it
 * unloads its callbacks. */
ORLONETSERVER_EXPORT void StopServer(void);
/* Stops the server when running and frees the instance. */
ORLONETSERVER_EXPORT void ReleaseInstance(void);

/* Notifications to the subscribed clients. False when the server is not
 * running (NotifyJournal also when no client is subscribed). */
ORLONETSERVER_EXPORT bool NotifyMachineStatus(int status, const char* alarmText, const char* text2,
                                              const char* text3, int code);
ORLONETSERVER_EXPORT bool NotifyProgramStatus(int state, int isAutoMode, const char* programName,
                                              const char* message);
ORLONETSERVER_EXPORT bool NotifyAxisPos(char** axisNames, double* positions, int count);
/* Sends the journal file to the subscribed clients. A journal that no client
 * received stays listed (ListJournals) until one fetches it. */
ORLONETSERVER_EXPORT bool NotifyJournal(const char* journalFilePath);
/* Sends a log file to the listed clients (peer texts); progress per client
 * through OnGetLogFiles. False when nothing can be sent. */
ORLONETSERVER_EXPORT bool NotifyLogFile(const char* logFilePath, const char** peers, int count);

#ifdef __cplusplus
}
#endif

#endif /* ORLONETSERVER_H */
