// Chunks of a transfer handled as their bytes: what is encoded parses as the protocol's
// message, and what is decoded is what the protocol's parser would have read.

#include "RawChunk.h"
#include "orlo.pb.h"

#include <QtTest>

#include <string>

namespace {

std::string Pattern(std::size_t length)
{
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<char>(i * 13 + 7);
    return data;
}

std::string Flat(const grpc::ByteBuffer& raw)
{
    std::vector<grpc::Slice> slices;
    std::string bytes;
    if (raw.Dump(&slices).ok())
        for (const grpc::Slice& slice : slices)
            bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    return bytes;
}

// The message's bytes cut into slices at the given offsets, as a transport may deliver them.
grpc::ByteBuffer Sliced(const std::string& bytes, const QList<int>& cuts)
{
    std::vector<grpc::Slice> slices;
    int from = 0;
    for (int cut : cuts + QList<int> {static_cast<int>(bytes.size())}) {
        slices.emplace_back(bytes.data() + from, static_cast<std::size_t>(cut - from));
        from = cut;
    }
    return grpc::ByteBuffer(slices.data(), slices.size());
}

std::string Joined(const std::vector<iovec>& pieces)
{
    std::string data;
    for (const iovec& piece : pieces)
        data.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
    return data;
}

} // namespace

class TestRawChunk : public QObject
{
    Q_OBJECT

private slots:
    void encodedChunkParsesAsTheMessage_data();
    void encodedChunkParsesAsTheMessage();
    void decodedDataIsWhatTheParserReads_data();
    void decodedDataIsWhatTheParserReads();
    void partialWritesAdvanceThePieces();
};

void TestRawChunk::encodedChunkParsesAsTheMessage_data()
{
    QTest::addColumn<int>("length");
    for (int length : {0, 1, 127, 128, 16383, 16384, 65536})
        QTest::newRow(qPrintable(QString::number(length))) << length;
}

void TestRawChunk::encodedChunkParsesAsTheMessage()
{
    QFETCH(int, length);
    const std::string data = Pattern(static_cast<std::size_t>(length));
    char* buffer = new char[orlo::kChunkPrefixRoom + data.size()];
    data.copy(buffer + orlo::kChunkPrefixRoom, data.size());
    const grpc::ByteBuffer raw = orlo::EncodeDataChunk(buffer, data.size());

    orlo::v1::FileChunk chunk;
    QVERIFY(chunk.ParseFromString(Flat(raw)));
    QCOMPARE(chunk.part_case(), orlo::v1::FileChunk::kData);
    QVERIFY(chunk.data() == data);
    QCOMPARE(Flat(raw), chunk.SerializeAsString()); // the very bytes protobuf writes
}

void TestRawChunk::decodedDataIsWhatTheParserReads_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QList<int>>("cuts");
    QTest::addColumn<bool>("decoded");

    orlo::v1::UploadFileChunk data;
    data.set_data(Pattern(70000));
    const QByteArray plain = QByteArray::fromStdString(data.SerializeAsString());
    QTest::newRow("one slice") << plain << QList<int> {} << true;
    for (int cut : {1, 2, 3, 4, 5, 40000})
        QTest::newRow(qPrintable(QStringLiteral("cut at %1").arg(cut))) << plain << QList<int> {cut} << true;
    QTest::newRow("cut before every prefix byte") << plain << QList<int> {1, 2, 3} << true;

    orlo::v1::UploadFileChunk empty;
    empty.set_data(std::string());
    QTest::newRow("empty data") << QByteArray::fromStdString(empty.SerializeAsString()) << QList<int> {} << true;
    // A length written in more bytes than needed is still the same field.
    QTest::newRow("length not in its shortest form") << QByteArray("\x12\x83\x80\x00" "abc", 7) << QList<int> {}
                                                     << true;

    orlo::v1::UploadFileChunk header;
    header.mutable_header()->set_file_name("P.MPF");
    QTest::newRow("a header") << QByteArray::fromStdString(header.SerializeAsString()) << QList<int> {} << false;
    QTest::newRow("a second field after the data") << plain + QByteArray("\x12\x01x", 3) << QList<int> {} << false;
    QTest::newRow("fewer bytes than announced") << plain.left(plain.size() - 1) << QList<int> {} << false;
    QTest::newRow("a length beyond any chunk") << QByteArray("\x12\xff\xff\xff\xff\x01", 6) << QList<int> {}
                                               << false;
    QTest::newRow("nothing") << QByteArray() << QList<int> {} << false;
}

void TestRawChunk::decodedDataIsWhatTheParserReads()
{
    QFETCH(QByteArray, message);
    QFETCH(QList<int>, cuts);
    QFETCH(bool, decoded);

    const grpc::ByteBuffer raw = Sliced(message.toStdString(), cuts);
    std::vector<grpc::Slice> slices;
    std::vector<iovec> pieces;
    QCOMPARE(orlo::DecodeDataChunk(raw, slices, pieces), decoded);
    if (!decoded)
        return;
    orlo::v1::UploadFileChunk parsed;
    QVERIFY(parsed.ParseFromString(message.toStdString()));
    QVERIFY(Joined(pieces) == parsed.data());
}

void TestRawChunk::partialWritesAdvanceThePieces()
{
    std::string a = "abc", b, c = "defg";
    std::vector<iovec> pieces {{&a[0], 3}, {&b[0], 0}, {&c[0], 4}};
    std::size_t first = orlo::AdvancePieces(pieces, 0, 2);
    QCOMPARE(first, std::size_t(0));
    QCOMPARE(Joined({pieces.begin() + first, pieces.end()}), std::string("cdefg"));
    first = orlo::AdvancePieces(pieces, first, 1); // past the empty piece too
    QCOMPARE(first, std::size_t(2));
    first = orlo::AdvancePieces(pieces, first, 4);
    QCOMPARE(first, pieces.size());
}

QTEST_APPLESS_MAIN(TestRawChunk)
#include "tst_rawchunk.moc"
