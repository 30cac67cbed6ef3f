#pragma once

#include "OrloClient.h"

#include <grpcpp/impl/rpc_method.h>
#include <grpcpp/support/byte_buffer.h>

#include <QByteArray>
#include <QString>

#include <vector>

// Both streams of a transfer (orlo.v1.Orlo UploadFile and DownloadFile) driven on
// gRPC's synchronous API as leanly as it allows, so that a benchmark sees the
// server's cost and not the client's: the content lives in memory and goes out
// as messages built once, each the chunk's tag and length and then 64 KiB of the
// content itself (no copy, no serialisation per chunk); what comes back is taken
// as gRPC's raw buffers, and the bytes of each data chunk are compared in place
// with the content at their offset (no protobuf parse or copy of them). No disk
// behind either end. Calls go over the connection of the given client, with
// its token and client id.
class CTransferClient final {
public:
    // content: what every upload sends and every download must bring back.
    CTransferClient(const COrloClient& connection, const QByteArray& content);

    // The content as a file of the kind fileType, named name.
    bool upload(int fileType, const QString& name, QString& errInfo);
    // True when the file at path arrived whole and equal to the content.
    bool download(const QString& path, QString& errInfo);
    // Of the last download: nanoseconds from its start until its header arrived (the
    // server's part before the stream: its checks, the host's preparation of the file).
    qint64 headerNs() const { return m_headerNs; }

private:
    // Compares the data chunk raw with the content at offset and moves offset past it.
    bool checkChunk(const grpc::ByteBuffer& raw, qint64& offset, QString& errInfo);
    bool checkData(const char* data, std::size_t length, qint64& offset, QString& errInfo) const;

    const COrloClient& m_connection;
    const QByteArray m_content;
    const grpc::internal::RpcMethod m_upload;
    const grpc::internal::RpcMethod m_download;
    std::vector<grpc::ByteBuffer> m_chunks;
    // Kept from one chunk to the next, so that none allocates.
    std::vector<grpc::Slice> m_slices;
    qint64 m_headerNs = 0;
};
