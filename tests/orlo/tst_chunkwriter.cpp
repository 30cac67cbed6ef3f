// The writer of received files: chunks written in order while the caller reads on, the bytes
// it holds bounded, a failed write reported once with the rest dropped, and the end of a call
// waiting for the write under way. A pipe the test reads or closes holds the writes.

#include "ChunkWriter.h"
#include "WorkerPool.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using orlo::CChunkWriter;

namespace {

std::string Pattern(std::size_t length, char seed)
{
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<char>(seed + i * 7);
    return data;
}

// The data in two slices, as a transport delivers a chunk.
CChunkWriter::CChunk Sliced(const std::string& data)
{
    CChunkWriter::CChunk chunk;
    const std::size_t half = data.size() / 2;
    chunk.slices.emplace_back(data.data(), half);
    chunk.slices.emplace_back(data.data() + half, data.size() - half);
    for (const grpc::Slice& slice : chunk.slices)
        chunk.pieces.push_back({const_cast<std::uint8_t*>(slice.begin()), slice.size()});
    return chunk;
}

std::string ReadExactly(int fd, std::size_t length)
{
    std::string data(length, '\0');
    for (std::size_t got = 0; got < length;) {
        const ssize_t n = read(fd, &data[got], length - got);
        if (n <= 0)
            return data.substr(0, got);
        got += static_cast<std::size_t>(n);
    }
    return data;
}

// Whatever the pipe holds now, without waiting.
std::string ReadAvailable(int fd)
{
    std::string data;
    char buffer[4096];
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, static_cast<std::size_t>(n));
    return data;
}

} // namespace

class TestChunkWriter final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writesInOrderAndStopsTheReaderAtTheBound();
    void chunksQueuedMeanwhileFollowInOrder();
    void tinyChunksCountAgainstTheBound();
    void failedWriteIsReportedOnceAndDropsTheRest();
    void endWaitsForTheWriteUnderWay();

private:
    // A writer on a pipe that holds one page: any chunk here waits for the test to read.
    std::shared_ptr<CChunkWriter> writer(std::size_t maxHeldBytes);
    static constexpr std::size_t kChunk = 64 * 1024;

    std::unique_ptr<orlo::CWorkerPool> m_pool;
    int m_read = -1;
    int m_write = -1;
    std::atomic<int> m_rooms {0};
    std::atomic<int> m_failures {0};
    std::atomic<int> m_error {0};
};

void TestChunkWriter::initTestCase()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void TestChunkWriter::init()
{
    m_pool = std::make_unique<orlo::CWorkerPool>(2);
    int ends[2];
    QCOMPARE(pipe2(ends, O_CLOEXEC), 0);
    m_read = ends[0];
    m_write = ends[1];
    QVERIFY(fcntl(m_write, F_SETPIPE_SZ, 4096) > 0);
    m_rooms = 0;
    m_failures = 0;
    m_error = 0;
}

void TestChunkWriter::cleanup()
{
    // The writes end once nobody reads; the pool then ends with nothing running.
    if (m_read >= 0)
        close(m_read);
    m_pool->shutdown(5000);
    m_pool.reset();
    close(m_write);
    m_read = m_write = -1;
}

std::shared_ptr<CChunkWriter> TestChunkWriter::writer(std::size_t maxHeldBytes)
{
    return std::make_shared<CChunkWriter>(m_write, maxHeldBytes, *m_pool,
                                          CChunkWriter::CEvents {[this] { ++m_rooms; },
                                                                 [this](int err) {
                                                                     m_error = err;
                                                                     ++m_failures;
                                                                 }});
}

void TestChunkWriter::writesInOrderAndStopsTheReaderAtTheBound()
{
    auto chunks = writer(2 * kChunk);
    const std::string first = Pattern(kChunk, 'a');
    const std::string second = Pattern(kChunk, 'b');
    const std::string third = Pattern(1000, 'c');
    QVERIFY(chunks->push(Sliced(first)));
    // The first is still held (the pipe takes a page): two chunks reach the bound.
    QVERIFY(!chunks->push(CChunkWriter::ofBytes(second)));
    QCOMPARE(m_rooms.load(), 0);
    QCOMPARE(ReadExactly(m_read, first.size()), first);
    QTRY_COMPARE(m_rooms.load(), 1);
    QVERIFY(chunks->push(Sliced(third)));
    std::atomic<int> idle {0};
    chunks->whenIdle([&idle](bool ok) { idle = ok ? 1 : -1; });
    QCOMPARE(ReadExactly(m_read, second.size() + third.size()), second + third);
    QTRY_COMPARE(idle.load(), 1);
    QCOMPARE(m_failures.load(), 0);
    QCOMPARE(m_rooms.load(), 1);
}

// Chunks queued while a write waits follow it in their order.
void TestChunkWriter::chunksQueuedMeanwhileFollowInOrder()
{
    auto chunks = writer(4 * 1024 * 1024);
    const std::string first = Pattern(8192, 'a');
    QVERIFY(chunks->push(CChunkWriter::ofBytes(first)));
    QCOMPARE(ReadExactly(m_read, 1), first.substr(0, 1));
    const std::string tiny = Pattern(3000, 'b');
    for (const char byte : tiny)
        QVERIFY(chunks->push(CChunkWriter::ofBytes(std::string(1, byte))));
    std::atomic<int> idle {0};
    chunks->whenIdle([&idle](bool ok) { idle = ok ? 1 : -1; });
    QCOMPARE(ReadExactly(m_read, first.size() - 1 + tiny.size()), first.substr(1) + tiny);
    QTRY_COMPARE(idle.load(), 1);
    QCOMPARE(m_failures.load(), 0);
}

// A stream of one-byte chunks is stopped long before its bytes reach the bound.
void TestChunkWriter::tinyChunksCountAgainstTheBound()
{
    constexpr std::size_t bound = 16 * 1024;
    auto chunks = writer(bound);
    QVERIFY(chunks->push(CChunkWriter::ofBytes(Pattern(8192, 'a'))));
    std::size_t pushed = 0;
    while (pushed < bound && chunks->push(CChunkWriter::ofBytes("x")))
        ++pushed;
    QVERIFY2(pushed < bound / CChunkWriter::kChunkCost, qPrintable(QString::number(pushed)));
    QCOMPARE(m_rooms.load(), 0);
}

void TestChunkWriter::failedWriteIsReportedOnceAndDropsTheRest()
{
    auto chunks = writer(8 * kChunk);
    QVERIFY(chunks->push(CChunkWriter::ofBytes(Pattern(kChunk, 'a'))));
    QVERIFY(chunks->push(CChunkWriter::ofBytes(Pattern(kChunk, 'b'))));
    // A byte read: the first chunk's write is under way and waits for more room.
    QCOMPARE(ReadExactly(m_read, 1).size(), std::size_t(1));
    close(m_read);
    m_read = -1;
    QTRY_COMPARE(m_failures.load(), 1);
    QCOMPARE(m_error.load(), EPIPE);
    QVERIFY(!chunks->push(CChunkWriter::ofBytes(Pattern(kChunk, 'c'))));
    std::atomic<int> idle {0};
    chunks->whenIdle([&idle](bool ok) { idle = ok ? 1 : -1; });
    QTRY_COMPARE(idle.load(), -1);
    QCOMPARE(m_failures.load(), 1);
    QCOMPARE(m_rooms.load(), 0);
}

void TestChunkWriter::endWaitsForTheWriteUnderWay()
{
    auto chunks = writer(8 * kChunk);
    const std::string first = Pattern(kChunk, 'a');
    QVERIFY(chunks->push(CChunkWriter::ofBytes(first)));
    QVERIFY(chunks->push(CChunkWriter::ofBytes(Pattern(kChunk, 'b'))));
    QCOMPARE(ReadExactly(m_read, 1), first.substr(0, 1));
    chunks->discard();
    std::atomic<int> idle {0};
    chunks->whenIdle([&idle](bool ok) { idle = ok ? 1 : -1; });
    // The first chunk cannot be written whole before the test reads it.
    QCOMPARE(idle.load(), 0);
    QVERIFY(!chunks->push(CChunkWriter::ofBytes(Pattern(kChunk, 'c'))));
    QCOMPARE(ReadExactly(m_read, first.size() - 1), first.substr(1));
    QTRY_COMPARE(idle.load(), -1);
    QCOMPARE(ReadAvailable(m_read), std::string());
    QCOMPARE(m_failures.load(), 0);
}

QTEST_GUILESS_MAIN(TestChunkWriter)
#include "tst_chunkwriter.moc"
