#pragma once

#include "HostCallGate.h"
#include "OrloNetServer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orlo {

// The host's 16 callbacks (the last one optional) behind typed calls: every
// call allocates the buffers the host writes into and turns what it wrote into
// valid UTF-8. A callback the host left null answers false with kNotSupported.
class CCallbackTable final {
public:
    static constexpr const char* kNotSupported = "Request not supported by the host";
    static constexpr int kErrInfoSize = 64 * 1024;
    static constexpr int kInputValueSize = 64 * 1024;
    static constexpr int kPathSize = 4096;
    // Documents that fill this buffer completely may have been cut; they are
    // refused rather than passed on damaged.
    static constexpr int kDocumentSize = 16 * 1024 * 1024;

    struct CMessageAnswer {
        int clickedButton = 0;
        std::string inputValue;
    };
    struct CDownloadSource {
        std::string filePath;
        bool needRemove = false;
    };
    struct CSkipPosition {
        double x = 0, y = 0, z = 0, a = 0, b = 0, c = 0;
    };

    CCallbackTable() = default;
    CCallbackTable(void** callbacks, int count);

    // Calls start again (StartServer).
    void openCalls() const { m_gate->open(); }
    // No call starts after this (StopServer); true when none is still with the host after
    // graceMs. Copies of the table share this.
    bool closeCalls(int graceMs) const { return m_gate->close(graceMs); }

    bool uploadFile(const std::string& peer, int fileType, const std::string& filePath,
                    std::string& errInfo) const;
    void sendResultFile(const std::string& peer, const std::string& resultFile, bool succeeded) const;
    bool receivedReqFile(const std::string& peer, const std::string& reqFileName,
                         const std::string& receivedFile, std::string& errInfo) const;
    bool releaseFile(const std::string& peer, const std::string& srcFileName, bool keepFile,
                     const std::string& filePath, std::string& errInfo) const;
    bool selectProgram(const std::string& peer, const std::string& program, std::string& errInfo) const;
    bool readRVar(const std::string& peer, int index, int count, std::vector<double>& values,
                  std::string& errInfo) const;
    bool writeRVar(const std::string& peer, int index, const std::vector<double>& values,
                   std::string& errInfo) const;
    bool sendMsg(const std::string& peer, unsigned long long id, int type, int style,
                 const std::string& text, const std::string& inputName, CMessageAnswer& answer,
                 std::string& errInfo) const;
    void cancelMsg(const std::string& peer, unsigned long long id, const std::string& reason) const;
    void clientAction(const std::string& peer, const std::string& method, int actionType) const;
    void getLogFiles(const std::string& peer, const std::string& logFileName, int sendState) const;
    bool getMachineConfiguration(const std::string& peer, std::string& content, std::string& errInfo) const;
    bool checkFileExists(const std::string& peer, const std::string& fileName, bool& exists,
                         std::string& errInfo) const;
    bool downloadFile(const std::string& peer, const std::string& srcFileName,
                      CDownloadSource& source, std::string& errInfo) const;
    bool getCalibrationResult(const std::string& peer, std::string& content, std::string& errInfo) const;
    bool getSkipPosition(const std::string& peer, CSkipPosition& position, std::string& errInfo) const;

private:
    // One call into the host's function, for as long as it lives: none when the host left
    // the entry null or the calls are closed.
    template <class Fn>
    class CHostCall final {
    public:
        CHostCall(Fn fn, CHostCallGate* gate)
            : m_pass(fn ? gate : nullptr)
            , m_fn(m_pass ? fn : nullptr)
            , m_closed(fn && !m_pass)
        {
        }
        explicit operator bool() const { return m_fn != nullptr; }
        const char* whyNot() const { return m_closed ? "Server stopping" : kNotSupported; }
        template <class... Args>
        auto operator()(Args&&... args) const
        {
            return m_fn(std::forward<Args>(args)...);
        }

    private:
        CHostCallGate::CPass m_pass;
        Fn m_fn;
        bool m_closed;
    };

    template <class Fn>
    CHostCall<Fn> entry(int index) const
    {
        return CHostCall<Fn>(reinterpret_cast<Fn>(m_entries[index]), m_gate.get());
    }
    using DocumentFn = bool (*)(const char*, char*, int, char*, int);
    bool getDocument(const CHostCall<DocumentFn>& fn, const std::string& peer, std::string& content,
                     std::string& errInfo) const;

    void* m_entries[ORLO_CB_COUNT] = {};
    std::shared_ptr<CHostCallGate> m_gate = std::make_shared<CHostCallGate>();
};

} // namespace orlo
