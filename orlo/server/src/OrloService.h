/*
 * Declares the gRPC service as handlers that exchange raw byte buffers and return a reactor,
 * through which gRPC drives the rest of the call. CBase nests one WithRawCallbackMethod wrapper
 * for each overridden call around the generated service. A new call therefore needs both a wrapper
 * in that chain and an override in COrloService; without the wrapper the override matches no
 * virtual function and does not compile. The reactor type gives the direction of a call: unary,
 * messages streaming in, or messages streaming out. State common to the calls is reached through
 * the shared core.
 */
#pragma once

#include "ServerCore.h"
#include "orlo.grpc.pb.h"

#include <memory>

namespace orlo {

namespace service {
using orlo::v1::Orlo;
// Every call parses its request itself (RawMessage.h), so that a malformed one
// is answered as the protocol promises rather than by gRPC.
using CBase = Orlo::WithRawCallbackMethod_Subscribe<
    Orlo::WithRawCallbackMethod_UploadFile<Orlo::WithRawCallbackMethod_SelectProgram<
        Orlo::WithRawCallbackMethod_ReadRParameters<Orlo::WithRawCallbackMethod_WriteRParameters<
            Orlo::WithRawCallbackMethod_SendMessage<Orlo::WithRawCallbackMethod_CheckFileExists<
                Orlo::WithRawCallbackMethod_DownloadFile<Orlo::WithRawCallbackMethod_GetMachineConfiguration<
                    Orlo::WithRawCallbackMethod_GetCalibrationResult<Orlo::WithRawCallbackMethod_GetSkipPosition<
                        Orlo::WithRawCallbackMethod_SendRequestFile<Orlo::WithRawCallbackMethod_ListJournals<
                            Orlo::WithRawCallbackMethod_FetchJournal<Orlo::WithRawCallbackMethod_Ping<
                                Orlo::Service>>>>>>>>>>>>>>>;
} // namespace service

// The RPCs of orlo.v1.Orlo: each checks the token, then hands the request to
// the host's callback on a worker thread, so a long request (an operator
// dialog) never holds up another.
class COrloService final : public service::CBase {
public:
    // Takes a share of the core that CServerInstance::start() has just created, so service and
    // instance work on the same hub, pools and peer tracker.
    explicit COrloService(std::shared_ptr<CServerCore> core);

    // The client streams messages in and gets one reply at the end, so there is no request
    // parameter: the chunks arrive through the reactor's reads.
    grpc::ServerReadReactor<grpc::ByteBuffer>* UploadFile(grpc::CallbackServerContext* context,
                                                          grpc::ByteBuffer* reply) override;
    // gRPC owns both buffers of a unary call. The reply has to be filled before the reactor
    // finishes, which is the order FinishWithReply keeps.
    grpc::ServerUnaryReactor* SelectProgram(grpc::CallbackServerContext* context, const grpc::ByteBuffer* request,
                                            grpc::ByteBuffer* reply) override;
    grpc::ServerUnaryReactor* ReadRParameters(grpc::CallbackServerContext* context, const grpc::ByteBuffer* request,
                                              grpc::ByteBuffer* reply) override;
    grpc::ServerUnaryReactor* WriteRParameters(grpc::CallbackServerContext* context, const grpc::ByteBuffer* request,
                                               grpc::ByteBuffer* reply) override;
    grpc::ServerUnaryReactor* SendMessage(grpc::CallbackServerContext* context, const grpc::ByteBuffer* request,
                                          grpc::ByteBuffer* reply) override;
    grpc::ServerUnaryReactor* CheckFileExists(grpc::CallbackServerContext* context, const grpc::ByteBuffer* request,
                                              grpc::ByteBuffer* reply) override;
    // The answer leaves as a stream of messages written through the reactor, which is why there is
    // a request but no reply buffer.
    grpc::ServerWriteReactor<grpc::ByteBuffer>* DownloadFile(grpc::CallbackServerContext* context,
                                                             const grpc::ByteBuffer* request) override;
    grpc::ServerUnaryReactor* GetMachineConfiguration(grpc::CallbackServerContext* context,
                                                      const grpc::ByteBuffer* request,
                                                      grpc::ByteBuffer* reply) override;
    grpc::ServerUnaryReactor* GetCalibrationResult(grpc::CallbackServerContext* context,
                                                   const grpc::ByteBuffer* request, grpc::ByteBuffer* reply) override;
    grpc::ServerUnaryReactor* GetSkipPosition(grpc::CallbackServerContext* context, const grpc::ByteBuffer* request,
                                              grpc::ByteBuffer* reply) override;
    grpc::ServerReadReactor<grpc::ByteBuffer>* SendRequestFile(grpc::CallbackServerContext* context,
                                                               grpc::ByteBuffer* reply) override;
    // A stream that the server writes to. beginStop() closes the hub's subscriptions so that such
    // streams need not wait for the shutdown deadline.
    grpc::ServerWriteReactor<grpc::ByteBuffer>* Subscribe(grpc::CallbackServerContext* context,
                                                          const grpc::ByteBuffer* request) override;
    grpc::ServerUnaryReactor* ListJournals(grpc::CallbackServerContext* context, const grpc::ByteBuffer* request,
                                           grpc::ByteBuffer* reply) override;
    grpc::ServerWriteReactor<grpc::ByteBuffer>* FetchJournal(grpc::CallbackServerContext* context,
                                                             const grpc::ByteBuffer* request) override;
    grpc::ServerUnaryReactor* Ping(grpc::CallbackServerContext* context, const grpc::ByteBuffer* request,
                                   grpc::ByteBuffer* reply) override;

private:
    // Folder for one received file, named by the library.
    bool newReceiveFolder(std::string& folder) const;

    // Shared, not owned alone: a worker still held by the host after the service is destroyed can
    // keep its own share.
    std::shared_ptr<CServerCore> m_core;
};

} // namespace orlo
