#include <FileCopy.h>

#include <QtTest>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// The file copy the file service and the benchmarks' copy floor make: every byte in its
// place for sizes on either side of its buffer and of its split into two halves, and a
// source that ends early is a failure, not a short copy.
class TestVncFileCopy final : public QObject {
    Q_OBJECT

private slots:
    void copiesEveryByte_data();
    void copiesEveryByte();
    void sourceEndingEarlyFails_data();
    void sourceEndingEarlyFails();

private:
    // A file of size bytes in which no 4-byte word repeats; its path.
    QString sourceFile(qint64 size);
    // Copies the first size bytes of from into a new file to.
    static bool copied(const QString& from, const QString& to, qint64 size);

    QTemporaryDir m_dir;
    QByteArray m_content;
};

QString TestVncFileCopy::sourceFile(qint64 size)
{
    m_content = QByteArray(static_cast<int>(size), Qt::Uninitialized);
    for (int offset = 0; offset < m_content.size(); offset += 4) {
        const quint32 word = static_cast<quint32>(offset / 4) * 2654435761U;
        std::memcpy(m_content.data() + offset, &word, static_cast<std::size_t>(qMin(4, m_content.size() - offset)));
    }
    const QString path = m_dir.filePath(QStringLiteral("source.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_content) != m_content.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

bool TestVncFileCopy::copied(const QString& from, const QString& to, qint64 size)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = in >= 0 && out >= 0 && CFileCopy::copyBytes(in, out, size);
    ::close(in);
    ::close(out);
    return ok;
}

void TestVncFileCopy::copiesEveryByte_data()
{
    QTest::addColumn<qint64>("size");
    constexpr qint64 MiB = 1024 * 1024;
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("one buffer and a byte") << MiB + 1;
    QTest::newRow("just below the split") << 8 * MiB - 1;
    QTest::newRow("split, halves unequal") << 9 * MiB + 4097;
}

void TestVncFileCopy::copiesEveryByte()
{
    QFETCH(qint64, size);
    const QString target = m_dir.filePath(QStringLiteral("copy.bin"));
    QVERIFY(copied(sourceFile(size), target, size));
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.size(), size);
    QVERIFY(copy.readAll() == m_content);
}

void TestVncFileCopy::sourceEndingEarlyFails_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("one piece") << qint64(100);
    QTest::newRow("two halves") << qint64(9 * 1024 * 1024);
}

void TestVncFileCopy::sourceEndingEarlyFails()
{
    QFETCH(qint64, size);
    QVERIFY(!copied(sourceFile(size), m_dir.filePath(QStringLiteral("short.bin")), size + 1));
}

QTEST_GUILESS_MAIN(TestVncFileCopy)
#include "tst_vnc_filecopy.moc"
