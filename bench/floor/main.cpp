// orlo-floor-server [PORT]: serves orlo.v1.Orlo on 127.0.0.1:PORT (0 or none: a
// free port) with gRPC's plain synchronous server. Ping and ReadRParameters are
// answered at once with nothing behind them (no token check, no CNC side), every
// other method is left unimplemented. Prints "listening PORT" once it serves and
// runs until its standard input closes, so that it ends with the benchmark that
// started it.
#include "orlo.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr int kMaxValues = 10000;

class CFloorService final : public orlo::v1::Orlo::Service {
    grpc::Status Ping(grpc::ServerContext*, const orlo::v1::PingRequest*, orlo::v1::PingReply* reply) override
    {
        reply->set_time_unix_ms(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
        return grpc::Status::OK;
    }

    // As many values as asked, all zero, so that the reply is as long as the real one.
    grpc::Status ReadRParameters(grpc::ServerContext*, const orlo::v1::ReadRParametersRequest* request,
                                 orlo::v1::ReadRParametersReply* reply) override
    {
        reply->mutable_answer()->set_ok(true);
        for (int i = 0; i < std::min(request->count(), kMaxValues); ++i)
            reply->add_values(0.0);
        return grpc::Status::OK;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    const int requestedPort = argc > 1 ? std::atoi(argv[1]) : 0;
    CFloorService service;
    int port = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:" + std::to_string(requestedPort), grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&service);
    const std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || port == 0) {
        std::fprintf(stderr, "orlo-floor-server: cannot listen on 127.0.0.1:%d\n", requestedPort);
        return 1;
    }
    std::printf("listening %d\n", port);
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
    return 0;
}
