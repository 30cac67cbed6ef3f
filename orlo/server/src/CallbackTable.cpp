/*
 * Wraps the host's C function pointers in typed calls. Most methods follow one path: fetch the
 * entry, answer kNotSupported if there is none, lend the host a text buffer for its error, then
 * copy that text out as valid UTF-8. The notifications without a return value skip a missing entry
 * silently. Error buffers are shared per thread, while input values, paths and documents get a
 * buffer of their own for each call.
 */
#include "CallbackTable.h"

#include "ServerUtil.h"

#include <cstring>
#include <memory>

namespace orlo {

namespace {

// A buffer the host writes a NUL-terminated text into. Only its first byte
// is cleared: large buffers then cost no memory until written.
class CTextBuffer final {
public:
    // The size must be at least 1, since the first byte is written right away.
    explicit CTextBuffer(int size)
        : m_size(size)
        , m_owned(new char[static_cast<std::size_t>(size)])
        , m_data(m_owned.get())
    {
        m_data[0] = '\0';
    }
    char* data() { return m_data; }
    int size() const { return m_size; }
    // Bounded by the size, so a text the host left without a terminator is not read past the end.
    std::size_t length() const { return strnlen(m_data, static_cast<std::size_t>(m_size)); }
    std::string text() const { return ValidUtf8(std::string(m_data, length())); }
    // An exact fit counts as filled because it looks the same as a cut text. With 4096 bytes, 4095
    // characters are filled and 4094 are not.
    bool filled() const { return length() + 1 >= static_cast<std::size_t>(m_size); }

    // The error text buffer of this thread: every request has one, so it is
    // not allocated per request. A thread runs one callback at a time.
    static CTextBuffer errInfo()
    {
        // The returned object only points into this storage. The next errInfo() on the same thread
        // clears the text, so it has to be copied out before that.
        thread_local const std::unique_ptr<char[]> storage(new char[CCallbackTable::kErrInfoSize]);
        return CTextBuffer(storage.get(), CCallbackTable::kErrInfoSize);
    }

private:
    CTextBuffer(char* shared, int size)
        : m_size(size)
        , m_data(shared)
    {
        // Removes the text of the previous call, so a host that writes nothing leaves an empty
        // error.
        m_data[0] = '\0';
    }

    int m_size;
    // Must stay declared before m_data, which is initialised from it. It is empty when the storage
    // is borrowed.
    std::unique_ptr<char[]> m_owned;
    char* m_data;
};

} // namespace

CCallbackTable::CCallbackTable(void** callbacks, int count)
{
    // Stops at the smaller of the two counts. With a count of 2, entries 0 and 1 are set and the
    // rest stay null, as they all do for a null table.
    for (int i = 0; callbacks && i < count && i < ORLO_CB_COUNT; ++i)
        m_entries[i] = callbacks[i];
}

bool CCallbackTable::uploadFile(const std::string& peer, int fileType, const std::string& filePath,
                                std::string& errInfo) const
{
    // fn is a CHostCall living until the method returns, so its pass on the gate is still held
    // while the host's text is read. The same holds for the other methods that keep fn as a local.
    const auto fn = entry<OrloOnUploadFile>(ORLO_CB_UPLOAD_FILE);
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    CTextBuffer err = CTextBuffer::errInfo();
    const bool ok = fn(peer.c_str(), fileType, filePath.c_str(), err.data(), err.size());
    // Taken over on success too, so the return value and not an empty errInfo tells whether the
    // call worked.
    errInfo = err.text();
    return ok;
}

void CCallbackTable::sendResultFile(const std::string& peer, const std::string& resultFile,
                                    bool succeeded) const
{
    // There is no way to report a missing callback from here, so the notification is dropped.
    if (const auto fn = entry<OrloOnSendResultFile>(ORLO_CB_SEND_RESULT_FILE))
        fn(peer.c_str(), resultFile.c_str(), succeeded);
}

bool CCallbackTable::receivedReqFile(const std::string& peer, const std::string& reqFileName,
                                     const std::string& receivedFile, std::string& errInfo) const
{
    const auto fn = entry<OrloOnReceivedReqFile>(ORLO_CB_RECEIVED_REQ_FILE);
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    CTextBuffer err = CTextBuffer::errInfo();
    const bool ok = fn(peer.c_str(), reqFileName.c_str(), receivedFile.c_str(), err.data(), err.size());
    errInfo = err.text();
    return ok;
}

bool CCallbackTable::releaseFile(const std::string& peer, const std::string& srcFileName,
                                 bool keepFile, const std::string& filePath,
                                 std::string& errInfo) const
{
    const auto fn = entry<OrloOnReleaseFile>(ORLO_CB_RELEASE_FILE);
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    CTextBuffer err = CTextBuffer::errInfo();
    const bool ok = fn(peer.c_str(), srcFileName.c_str(), keepFile, filePath.c_str(), err.data(), err.size());
    errInfo = err.text();
    return ok;
}

bool CCallbackTable::selectProgram(const std::string& peer, const std::string& program,
                                   std::string& errInfo) const
{
    const auto fn = entry<OrloOnSelectProgram>(ORLO_CB_SELECT_PROGRAM);
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    CTextBuffer err = CTextBuffer::errInfo();
    const bool ok = fn(peer.c_str(), program.c_str(), err.data(), err.size());
    errInfo = err.text();
    return ok;
}

bool CCallbackTable::readRVar(const std::string& peer, int index, int count,
                              std::vector<double>& values, std::string& errInfo) const
{
    const auto fn = entry<OrloOnReadRVar>(ORLO_CB_READ_R_VAR);
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    // The host writes count values only on success; an invalid count still
    // reaches it so that it answers with its own error text.
    values.assign(count > 0 ? static_cast<std::size_t>(count) : 0, 0.0);
    CTextBuffer err = CTextBuffer::errInfo();
    const bool ok = fn(peer.c_str(), index, count, values.empty() ? nullptr : values.data(),
                       err.data(), err.size());
    errInfo = err.text();
    // Values the host wrote before it failed must not reach the caller.
    if (!ok)
        values.clear();
    return ok;
}

bool CCallbackTable::writeRVar(const std::string& peer, int index, const std::vector<double>& values,
                               std::string& errInfo) const
{
    const auto fn = entry<OrloOnWriteRVar>(ORLO_CB_WRITE_R_VAR);
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    CTextBuffer err = CTextBuffer::errInfo();
    // An empty vector is passed as count 0 with a null pointer, because data() of an empty vector
    // need not be null.
    const bool ok = fn(peer.c_str(), index, static_cast<int>(values.size()),
                       values.empty() ? nullptr : values.data(), err.data(), err.size());
    errInfo = err.text();
    return ok;
}

bool CCallbackTable::sendMsg(const std::string& peer, unsigned long long id, int type, int style,
                             const std::string& text, const std::string& inputName,
                             CMessageAnswer& answer, std::string& errInfo) const
{
    const auto fn = entry<OrloOnSendMsg>(ORLO_CB_SEND_MSG);
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    // Needs its own memory: the thread's shared buffer holds the error text during the same call.
    CTextBuffer input(kInputValueSize);
    CTextBuffer err = CTextBuffer::errInfo();
    int clicked = 0;
    const bool ok = fn(peer.c_str(), id, type, style, text.c_str(), inputName.c_str(), &clicked,
                       input.data(), input.size(), err.data(), err.size());
    // Filled in whatever the host returned; a host that sets nothing leaves button 0 and an empty
    // input.
    answer.clickedButton = clicked;
    answer.inputValue = input.text();
    errInfo = err.text();
    return ok;
}

void CCallbackTable::clientAction(const std::string& peer, const std::string& method, int actionType) const
{
    if (const auto fn = entry<OrloOnClientAction>(ORLO_CB_CLIENT_ACTION))
        fn(peer.c_str(), method.c_str(), actionType);
}

void CCallbackTable::getLogFiles(const std::string& peer, const std::string& logFileName, int sendState) const
{
    if (const auto fn = entry<OrloOnGetLogFiles>(ORLO_CB_GET_LOG_FILES))
        fn(peer.c_str(), logFileName.c_str(), sendState);
}

// Shared by the two document requests, whose callbacks have the same signature. On failure the
// host's own error text is kept, except that an oversized document gets the text built here.
bool CCallbackTable::getDocument(DocumentFn fn, const std::string& peer, std::string& content,
                                 std::string& errInfo) const
{
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    CTextBuffer doc(kDocumentSize);
    CTextBuffer err = CTextBuffer::errInfo();
    const bool ok = fn(peer.c_str(), doc.data(), doc.size(), err.data(), err.size());
    errInfo = err.text();
    // The buffer has 16777216 bytes, so the longest document accepted is 16777214 bytes. When a
    // document is refused here, content keeps what the caller had in it.
    if (ok && doc.filled()) {
        errInfo = "Document is larger than the transfer buffer of "
            + std::to_string(kDocumentSize) + " bytes";
        return false;
    }
    content = ok ? doc.text() : std::string();
    return ok;
}

bool CCallbackTable::getMachineConfiguration(const std::string& peer, std::string& content,
                                             std::string& errInfo) const
{
    return getDocument(entry<OrloOnGetMachineConfiguration>(ORLO_CB_GET_MACHINE_CONFIGURATION),
                       peer, content, errInfo);
}

bool CCallbackTable::getCalibrationResult(const std::string& peer, std::string& content,
                                          std::string& errInfo) const
{
    return getDocument(entry<OrloOnGetCalibrationResult>(ORLO_CB_GET_CALIBRATION_RESULT), peer,
                       content, errInfo);
}

bool CCallbackTable::checkFileExists(const std::string& peer, const std::string& fileName,
                                     bool& exists, std::string& errInfo) const
{
    const auto fn = entry<OrloOnCheckFileExists>(ORLO_CB_CHECK_FILE_EXISTS);
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    CTextBuffer err = CTextBuffer::errInfo();
    // Starts as false for a host that does not write it. The caller has to check the return value
    // first, since exists is also set when the call failed.
    bool found = false;
    const bool ok = fn(peer.c_str(), fileName.c_str(), &found, err.data(), err.size());
    exists = found;
    errInfo = err.text();
    return ok;
}

bool CCallbackTable::downloadFile(const std::string& peer, const std::string& srcFileName,
                                  CDownloadSource& source, std::string& errInfo) const
{
    const auto fn = entry<OrloOnDownloadFile>(ORLO_CB_DOWNLOAD_FILE);
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    CTextBuffer path(kPathSize);
    CTextBuffer err = CTextBuffer::errInfo();
    bool needRemove = false;
    bool ok = fn(peer.c_str(), srcFileName.c_str(), path.data(), path.size(), &needRemove,
                 err.data(), err.size());
    errInfo = err.text();
    // A path cut by the buffer would name another file.
    if (ok && path.filled()) {
        ok = false;
        errInfo = "File path is too long";
    }
    // Kept as raw bytes, unlike the other texts: changing bytes to make valid UTF-8 could name a
    // different file. It is set on failure too, so go by the return value.
    source.filePath = std::string(path.data(), path.length());
    source.needRemove = needRemove;
    return ok;
}

bool CCallbackTable::getSkipPosition(const std::string& peer, CSkipPosition& position,
                                     std::string& errInfo) const
{
    const auto fn = entry<OrloOnGetSkipPosition>(ORLO_CB_GET_SKIP_POSITION);
    if (!fn) {
        errInfo = kNotSupported;
        return false;
    }
    CTextBuffer err = CTextBuffer::errInfo();
    // Starts with all six values at zero and replaces position even when the host fails.
    CSkipPosition p;
    const bool ok = fn(peer.c_str(), &p.x, &p.y, &p.z, &p.a, &p.b, &p.c, err.data(), err.size());
    position = p;
    errInfo = err.text();
    return ok;
}

} // namespace orlo
