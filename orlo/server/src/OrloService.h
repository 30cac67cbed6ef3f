#pragma once

#include "ServerCore.h"
#include "orlo.grpc.pb.h"

#include <memory>

namespace orlo {

// The RPCs of orlo.v1.Orlo: each checks the token, then hands the request to
// the host's callback on a worker thread, so a long request (an operator
// dialog) never holds up another.
class COrloService final : public orlo::v1::Orlo::CallbackService {
public:
    explicit COrloService(std::shared_ptr<CServerCore> core);

    grpc::ServerReadReactor<orlo::v1::UploadFileChunk>* UploadFile(grpc::CallbackServerContext* context,
                                                                    orlo::v1::Answer* reply) override;
    grpc::ServerUnaryReactor* SelectProgram(grpc::CallbackServerContext* context,
                                            const orlo::v1::SelectProgramRequest* request,
                                            orlo::v1::Answer* reply) override;
    grpc::ServerUnaryReactor* ReadRParameters(grpc::CallbackServerContext* context,
                                              const orlo::v1::ReadRParametersRequest* request,
                                              orlo::v1::ReadRParametersReply* reply) override;
    grpc::ServerUnaryReactor* WriteRParameters(grpc::CallbackServerContext* context,
                                               const orlo::v1::WriteRParametersRequest* request,
                                               orlo::v1::Answer* reply) override;
    grpc::ServerUnaryReactor* SendMessage(grpc::CallbackServerContext* context,
                                          const orlo::v1::SendMessageRequest* request,
                                          orlo::v1::SendMessageReply* reply) override;
    grpc::ServerUnaryReactor* CheckFileExists(grpc::CallbackServerContext* context,
                                              const orlo::v1::CheckFileExistsRequest* request,
                                              orlo::v1::CheckFileExistsReply* reply) override;
    grpc::ServerWriteReactor<orlo::v1::FileChunk>* DownloadFile(grpc::CallbackServerContext* context,
                                                                const orlo::v1::DownloadFileRequest* request) override;
    grpc::ServerUnaryReactor* GetMachineConfiguration(grpc::CallbackServerContext* context,
                                                      const orlo::v1::GetDocumentRequest* request,
                                                      orlo::v1::DocumentReply* reply) override;
    grpc::ServerUnaryReactor* GetCalibrationResult(grpc::CallbackServerContext* context,
                                                   const orlo::v1::GetDocumentRequest* request,
                                                   orlo::v1::DocumentReply* reply) override;
    grpc::ServerUnaryReactor* GetSkipPosition(grpc::CallbackServerContext* context,
                                              const orlo::v1::GetSkipPositionRequest* request,
                                              orlo::v1::SkipPositionReply* reply) override;
    grpc::ServerReadReactor<orlo::v1::RequestFileChunk>* SendRequestFile(grpc::CallbackServerContext* context,
                                                                         orlo::v1::RequestFileReply* reply) override;
    grpc::ServerWriteReactor<orlo::v1::Event>* Subscribe(grpc::CallbackServerContext* context,
                                                         const orlo::v1::SubscribeRequest* request) override;
    grpc::ServerUnaryReactor* ListJournals(grpc::CallbackServerContext* context,
                                           const orlo::v1::ListJournalsRequest* request,
                                           orlo::v1::ListJournalsReply* reply) override;
    grpc::ServerWriteReactor<orlo::v1::FileChunk>* FetchJournal(grpc::CallbackServerContext* context,
                                                                const orlo::v1::FetchJournalRequest* request) override;
    grpc::ServerUnaryReactor* Ping(grpc::CallbackServerContext* context, const orlo::v1::PingRequest* request,
                                   orlo::v1::PingReply* reply) override;

private:
    // Folder for one received file, named by the library.
    bool newReceiveFolder(std::string& folder) const;

    std::shared_ptr<CServerCore> m_core;
};

} // namespace orlo
