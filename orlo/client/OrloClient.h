#pragma once

#include "orlo.grpc.pb.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace grpc {
class Channel;
class ClientContext;
}

// Client of the Orlo network server (orlo.v1.Orlo). Every request returns true
// only when the call went through and the CNC side answered ok; errInfo then
// holds the CNC side's error text unchanged, or the server's refusal. One
// object is one connection; it may be used from several threads at once.
class COrloClient final {
public:
    static constexpr const char* kDefaultServer = "127.0.0.1:8510";

    struct COptions {
        QString server = kDefaultServer; // HOST:PORT
        QString token;                   // access token
        QString caFile;                  // PEM roots; set = TLS
        QString clientId;                // empty = a new random id
    };
    struct CSkipPosition {
        double x = 0, y = 0, z = 0, a = 0, b = 0, c = 0;
    };
    struct CJournalInfo {
        QString name;
        quint64 size = 0;
        qint64 modifiedUnixMs = 0;
    };
    // Bytes done and total (0 when unknown).
    using Progress = std::function<void(quint64 done, quint64 total)>;

    // A running Subscribe call; read() blocks until the next event or the end.
    class CSubscription final {
    public:
        ~CSubscription();
        bool read(orlo::v1::Event& event);
        // Ends the stream from any thread.
        void cancel();
        // After read() returned false: how the stream ended. True for a
        // stream that the caller cancelled or whose deadline passed.
        bool finish(QString& errInfo);
        grpc::StatusCode code() const { return m_code; }

    private:
        friend class COrloClient;
        CSubscription() = default;
        std::unique_ptr<grpc::ClientContext> m_context;
        std::unique_ptr<grpc::ClientReader<orlo::v1::Event>> m_reader;
        grpc::StatusCode m_code = grpc::StatusCode::OK;
    };

    explicit COrloClient(const COptions& options);
    ~COrloClient();

    // appDir/orlo/OrloNetServer.token: where the server keeps its token.
    static QString defaultTokenFile(const QString& appDir);
    static bool readTokenFile(const QString& path, QString& token, QString& errInfo);

    const QString& clientId() const { return m_clientId; }
    // gRPC status of the last call made on this thread.
    static grpc::StatusCode lastCode();
    // The last call made on this thread failed here (a local file could not
    // be read or written), not on the server or the CNC.
    static bool lastFailedLocally();

    // serverTimeUnixMs: the server's clock when it answered.
    bool ping(QString& errInfo, qint64* serverTimeUnixMs = nullptr);
    bool uploadFile(int fileType, const QString& localPath, QString& errInfo, const Progress& progress = {},
                    const QString& remoteName = QString());
    bool selectProgram(const QString& program, QString& errInfo);
    bool readR(int index, int count, QList<double>& values, QString& errInfo);
    bool writeR(int index, const QList<double>& values, QString& errInfo);
    // timeoutMs > 0 gives the call that deadline: the box closes when it passes unanswered.
    bool sendMessage(quint64 id, int type, int style, const QString& text, const QString& inputName,
                     int& clickedButton, QString& inputValue, QString& errInfo, int timeoutMs = 0);
    bool checkFileExists(const QString& path, bool& exists, QString& errInfo);
    bool downloadFile(const QString& remotePath, const QString& localPath, QString& errInfo,
                      const Progress& progress = {});
    bool machineConfiguration(QString& document, QString& errInfo);
    bool calibrationResult(QString& document, QString& errInfo);
    bool skipPosition(CSkipPosition& position, QString& errInfo);
    // Hands over a request file; its outcome and result arrive on a
    // subscription (subscribe first).
    bool sendRequestFile(const QString& localPath, quint64& requestId, QString& resultFileName, QString& errInfo,
                         const QString& remoteName = QString());
    bool listJournals(QList<CJournalInfo>& journals, QString& errInfo);
    bool fetchJournal(const QString& name, const QString& localPath, bool markReceived, QString& errInfo,
                      const Progress& progress = {});

    // timeoutMs > 0 ends the stream after that long (DEADLINE_EXCEEDED).
    std::unique_ptr<CSubscription> subscribe(const orlo::v1::SubscribeRequest& request, int timeoutMs = 0);

    // For a call made by hand on this connection (raw messages): its channel, and the
    // token and client id every call of this object carries.
    const std::shared_ptr<grpc::Channel>& channel() const { return m_channel; }
    void prepare(grpc::ClientContext& context) const;

private:
    using DocumentCall = grpc::Status (orlo::v1::Orlo::Stub::*)(grpc::ClientContext*,
                                                               const orlo::v1::GetDocumentRequest&,
                                                               orlo::v1::DocumentReply*);

    // The two document calls differ only in the rpc they make.
    bool fetchDocument(DocumentCall call, QString& document, QString& errInfo);
    template <class Chunk, class Header>
    bool sendFile(std::unique_ptr<grpc::ClientWriter<Chunk>> writer, grpc::ClientContext& context,
                  const QString& localPath, Header header, const Progress& progress, QString& errInfo);
    bool receiveFile(grpc::ClientReader<orlo::v1::FileChunk>& reader, grpc::ClientContext& context,
                     const QString& localPath, const Progress& progress, QString& errInfo);
    static bool answered(const grpc::Status& status, const orlo::v1::Answer& answer, QString& errInfo);
    static bool failed(const grpc::Status& status, QString& errInfo);
    static bool failLocally(QString& errInfo, const QString& text);

    QString m_clientId;
    std::string m_authorization;
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<orlo::v1::Orlo::Stub> m_stub;
};
