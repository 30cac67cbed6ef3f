/*
 * Plays the host behind the server's callback table, so that a test can see what the server asked
 * for and steer what it gets back. The server's threads enter the C functions, which record the
 * call in the single CTestHost, fill the output parameters from the configured values and mostly
 * finish with the configured answer. The test sets those answers and values and reads the recorded
 * calls meanwhile, so this state sits behind one mutex. It lives as long as the process, so
 * whatever one test configures stays until reset() is called.
 */
#include "TestHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>

namespace {

QString In(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

// Copies at most size - 1 bytes and then the terminator: "abcdef" into a buffer of 5 becomes
// "abcd". The limit counts UTF-8 bytes, not characters. A null buffer or a size of 0 is left
// alone.
void Out(const QString& text, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    const QByteArray bytes = text.toUtf8();
    const int n = qMin(bytes.size(), size - 1);
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
}

CTestHost& Host()
{
    return CTestHost::instance();
}

// Writes the error text on success as well, so the caller's buffer ends up terminated either way.
// A callback the test has not configured succeeds with an empty text.
bool Answer(int callback, char* errInfo, int errInfoSize)
{
    const CTestHost::CAnswer answer = Host().answer(callback);
    Out(answer.errInfo, errInfo, errInfoSize);
    return answer.ok;
}

bool OnUploadFile(const char* peer, int fileType, const char* filePath, char* errInfo, int errInfoSize)
{
    // Like the plug-in: the file leaves the library's folder either way.
    QFile file(In(filePath));
    // The content is read before the removal below and recorded as Base64, which keeps binary
    // bytes intact in a QString. A file that cannot be opened is recorded with empty content.
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    Host().record(ORLO_CB_UPLOAD_FILE, In(peer),
                  {QString::number(fileType), In(filePath), QString::fromLatin1(content.toBase64())});
    QFile::remove(In(filePath));
    return Answer(ORLO_CB_UPLOAD_FILE, errInfo, errInfoSize);
}

void OnSendResultFile(const char* peer, const char* resultFile, bool succeeded)
{
    Host().record(ORLO_CB_SEND_RESULT_FILE, In(peer), {In(resultFile), succeeded ? "1" : "0"});
}

void AnswerRequest(const QString& reqFile)
{
    QFile request(reqFile);
    request.open(QIODevice::ReadWrite);
    // Trimming drops the line end, which would otherwise stick to the last word. The fifth word
    // names the result file: "a b c d out.txt" is answered in autoAnswerDir/out.txt, and a shorter
    // line gets no result file.
    const QList<QByteArray> tokens = request.readLine().trimmed().split(' ');
    const QString failure = Host().values()->failReason;
    if (!failure.isEmpty()) {
        // As the plug-in fails a request: its reason after the request, the file renamed.
        request.seek(request.size());
        request.write("\nErrInfo=" + failure.toUtf8() + '\n');
        // Closing flushes the reason, so the file is complete by the time it shows up as .REP.
        request.close();
        QFile::rename(reqFile, QFileInfo(reqFile).dir().filePath(QFileInfo(reqFile).completeBaseName() + ".REP"));
        return;
    }
    request.close();
    if (tokens.size() >= 5) {
        QFile result(Host().values()->autoAnswerDir + QLatin1Char('/') + QString::fromUtf8(tokens.at(4)));
        if (result.open(QIODevice::WriteOnly))
            result.write(Host().values()->autoAnswer);
    }
    // The result file was closed at the end of the block above, so it is complete before the
    // request disappears.
    QFile::remove(reqFile);
}

bool OnReceivedReqFile(const char* peer, const char* reqFileName, const char* receivedFile, char* errInfo,
                       int errInfoSize)
{
    // Like the plug-in: x.tmp becomes x.req in the same folder.
    const QFileInfo received(In(receivedFile));
    const QString target = received.dir().filePath(received.completeBaseName() + QStringLiteral(".req"));
    const bool renamed = QFile::rename(received.filePath(), target);
    Host().record(ORLO_CB_RECEIVED_REQ_FILE, In(peer), {In(reqFileName), In(receivedFile), target});
    const bool ok = Answer(ORLO_CB_RECEIVED_REQ_FILE, errInfo, errInfoSize);
    if (!ok && renamed)
        QFile::rename(target, received.filePath());
    // The lock taken by values() ends with this condition. AnswerRequest takes it again, and the
    // mutex is not recursive.
    if (ok && renamed && !Host().values()->autoAnswerDir.isEmpty())
        AnswerRequest(target);
    return ok && renamed;
}

// Ignores setAnswer(): the result is true for a kept file and otherwise tells whether the removal
// worked.
bool OnReleaseFile(const char* peer, const char* srcFileName, bool keepFile, const char* filePath, char* errInfo,
                   int errInfoSize)
{
    Host().record(ORLO_CB_RELEASE_FILE, In(peer), {In(srcFileName), keepFile ? "1" : "0", In(filePath)});
    Out(QString(), errInfo, errInfoSize);
    return keepFile || QFile::remove(In(filePath));
}

bool OnSelectProgram(const char* peer, const char* prgFileName, char* errInfo, int errInfoSize)
{
    // Recorded before the wait, so a test can watch the count to learn that the call has arrived.
    // The answer is read after the wait and may still be changed while the call is held.
    Host().record(ORLO_CB_SELECT_PROGRAM, In(peer), {In(prgFileName)});
    Host().waitWhileHeld(ORLO_CB_SELECT_PROGRAM);
    return Answer(ORLO_CB_SELECT_PROGRAM, errInfo, errInfoSize);
}

bool OnReadRVar(const char* peer, int index, int count, double* values, char* errInfo, int errInfoSize)
{
    Host().record(ORLO_CB_READ_R_VAR, In(peer), {QString::number(index), QString::number(count)});
    const bool ok = Answer(ORLO_CB_READ_R_VAR, errInfo, errInfoSize);
    // One copy under the lock serves the check and the whole loop. If its length differs from
    // count, the caller's array stays untouched.
    const QList<double> readValues = Host().values()->readValues;
    if (ok && values && readValues.size() == count) {
        for (int i = 0; i < count; ++i)
            values[i] = readValues.at(i);
    }
    return ok;
}

bool OnWriteRVar(const char* peer, int index, int count, const double* values, char* errInfo, int errInfoSize)
{
    QStringList args {QString::number(index), QString::number(count)};
    // 17 significant digits are enough to read back the same double; 0.1 is recorded as
    // 0.10000000000000001.
    for (int i = 0; values && i < count; ++i)
        args.append(QString::number(values[i], 'g', 17));
    Host().record(ORLO_CB_WRITE_R_VAR, In(peer), args);
    return Answer(ORLO_CB_WRITE_R_VAR, errInfo, errInfoSize);
}

bool OnSendMsg(const char* peer, unsigned long long id, int type, int style, const char* messageText,
               const char* inputName, int* clickedButton, char* inputValue, int inputValueSize, char* errInfo,
               int errInfoSize)
{
    Host().record(ORLO_CB_SEND_MSG, In(peer),
                  {QString::number(id), QString::number(type), QString::number(style), In(messageText), In(inputName)});
    // The button and the input value are read only after the release, so a test can choose them
    // while the message is open.
    Host().waitWhileHeld(ORLO_CB_SEND_MSG);
    if (clickedButton)
        *clickedButton = Host().values()->clickedButton;
    Out(Host().values()->inputValue, inputValue, inputValueSize);
    return Answer(ORLO_CB_SEND_MSG, errInfo, errInfoSize);
}

bool OnClientAction(const char* peer, const char* callMethodName, int actionType)
{
    Host().record(ORLO_CB_CLIENT_ACTION, In(peer), {In(callMethodName), QString::number(actionType)});
    return true;
}

bool OnGetLogFiles(const char* peer, const char* logFileName, int sendState)
{
    Host().record(ORLO_CB_GET_LOG_FILES, In(peer), {In(logFileName), QString::number(sendState)});
    return true;
}

bool OnGetMachineConfiguration(const char* peer, char* fileContent, int fileContentSize, char* errInfo,
                               int errInfoSize)
{
    Host().record(ORLO_CB_GET_MACHINE_CONFIGURATION, In(peer), {});
    Out(Host().values()->document, fileContent, fileContentSize);
    return Answer(ORLO_CB_GET_MACHINE_CONFIGURATION, errInfo, errInfoSize);
}

bool OnCheckFileExists(const char* peer, const char* fileName, bool* isExists, char* errInfo, int errInfoSize)
{
    Host().record(ORLO_CB_CHECK_FILE_EXISTS, In(peer), {In(fileName)});
    if (isExists)
        *isExists = Host().values()->fileExists;
    return Answer(ORLO_CB_CHECK_FILE_EXISTS, errInfo, errInfoSize);
}

bool OnDownloadFile(const char* peer, const char* srcFileName, char* dstFileName, int dstFileNameSize,
                    bool* dstFileNeedRemove, char* errInfo, int errInfoSize)
{
    Host().record(ORLO_CB_DOWNLOAD_FILE, In(peer), {In(srcFileName)});
    Out(Host().values()->downloadPath, dstFileName, dstFileNameSize);
    if (dstFileNeedRemove)
        *dstFileNeedRemove = Host().values()->downloadNeedRemove;
    // The path has already been handed out here. Its file is removed first because a link cannot
    // be created over an existing name; the caller then finds the link under the path it was
    // given.
    const QString swapTo = Host().values()->downloadSwapTo;
    if (!swapTo.isEmpty()) {
        const QString checked = Host().values()->downloadPath;
        QFile::remove(checked);
        QFile::link(swapTo, checked);
    }
    return Answer(ORLO_CB_DOWNLOAD_FILE, errInfo, errInfoSize);
}

bool OnGetCalibrationResult(const char* peer, char* fileContent, int fileContentSize, char* errInfo,
                            int errInfoSize)
{
    Host().record(ORLO_CB_GET_CALIBRATION_RESULT, In(peer), {});
    Out(Host().values()->document, fileContent, fileContentSize);
    return Answer(ORLO_CB_GET_CALIBRATION_RESULT, errInfo, errInfoSize);
}

bool OnGetSkipPosition(const char* peer, double* x, double* y, double* z, double* a, double* b, double* c,
                       char* errInfo, int errInfoSize)
{
    Host().record(ORLO_CB_GET_SKIP_POSITION, In(peer), {});
    double* out[6] = {x, y, z, a, b, c};
    for (int i = 0; i < 6; ++i) {
        if (out[i])
            *out[i] = Host().values()->skip[i];
    }
    return Answer(ORLO_CB_GET_SKIP_POSITION, errInfo, errInfoSize);
}

// The id is recorded in the same form and place as in OnSendMsg, so the two calls can be matched.
// A held message stays held.
void OnCancelMsg(const char* peer, unsigned long long id, const char* reason)
{
    Host().record(ORLO_CB_CANCEL_MSG, In(peer), {QString::number(id), In(reason)});
}

} // namespace

CTestHost& CTestHost::instance()
{
    static CTestHost host;
    return host;
}

// The casts switch off type checking: the compiler verifies neither the order of the entries nor
// that a signature fits the call. The array is static, so the pointer stays valid.
void** CTestHost::table()
{
    static void* callbacks[ORLO_CB_COUNT] = {
        reinterpret_cast<void*>(&OnUploadFile),
        reinterpret_cast<void*>(&OnSendResultFile),
        reinterpret_cast<void*>(&OnReceivedReqFile),
        reinterpret_cast<void*>(&OnReleaseFile),
        reinterpret_cast<void*>(&OnSelectProgram),
        reinterpret_cast<void*>(&OnReadRVar),
        reinterpret_cast<void*>(&OnWriteRVar),
        reinterpret_cast<void*>(&OnSendMsg),
        reinterpret_cast<void*>(&OnClientAction),
        reinterpret_cast<void*>(&OnGetLogFiles),
        reinterpret_cast<void*>(&OnGetMachineConfiguration),
        reinterpret_cast<void*>(&OnCheckFileExists),
        reinterpret_cast<void*>(&OnDownloadFile),
        reinterpret_cast<void*>(&OnGetCalibrationResult),
        reinterpret_cast<void*>(&OnGetSkipPosition),
        reinterpret_cast<void*>(&OnCancelMsg),
    };
    return callbacks;
}

// Also lets go of a held callback. It goes on once the lock is free and then finds the defaults,
// unless the test has set something new by then.
void CTestHost::reset()
{
    QMutexLocker lock(&m_mutex);
    m_answers.clear();
    m_calls.clear();
    m_held = -1;
    m_released.wakeAll();
    m_values = CValues();
}

// The returned object holds the mutex until the caller's full expression ends. A second access, or
// a call such as setAnswer(), within the same expression would block forever.
CTestHost::CValuesAccess CTestHost::values()
{
    return CValuesAccess(m_mutex, m_values);
}

void CTestHost::setAnswer(int callback, bool ok, const QString& errInfo)
{
    QMutexLocker lock(&m_mutex);
    m_answers[callback] = {ok, errInfo};
}

CTestHost::CAnswer CTestHost::answer(int callback) const
{
    QMutexLocker lock(&m_mutex);
    return m_answers.value(callback);
}

void CTestHost::record(int callback, const QString& peer, const QStringList& args)
{
    QMutexLocker lock(&m_mutex);
    m_calls[callback].append({peer, args});
}

QList<CTestHost::CCall> CTestHost::calls(int callback) const
{
    QMutexLocker lock(&m_mutex);
    return m_calls.value(callback);
}

int CTestHost::count(int callback) const
{
    QMutexLocker lock(&m_mutex);
    return m_calls.value(callback).size();
}

// One callback can be held at a time; a later call replaces the earlier choice.
void CTestHost::hold(int callback)
{
    QMutexLocker lock(&m_mutex);
    m_held = callback;
}

void CTestHost::releaseMessages()
{
    QMutexLocker lock(&m_mutex);
    m_held = -1;
    m_released.wakeAll();
}

// Waiting gives up the mutex, so other threads can still record calls and set answers. The loop
// checks again after each wake-up, since a wait may also end without a release.
void CTestHost::waitWhileHeld(int callback)
{
    QMutexLocker lock(&m_mutex);
    while (m_held == callback)
        m_released.wait(&m_mutex);
}
