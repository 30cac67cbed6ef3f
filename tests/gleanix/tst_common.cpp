/*
 * Checks the free helper functions of Common.h against tables of inputs and expected results, and
 * the file helpers against real files. Qt Test calls each `_data` function once to fill the rows,
 * then runs init(), the test and cleanup() for each row, so a row begins with an empty temporary
 * folder of its own. The file tests build their files there through path() and writeFile(), call
 * the helper and read the result back with plain Qt calls or readAll(). Rows share nothing but
 * m_dir, which init() replaces, so no test may count on files left by another.
 */
#include "Common.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A file that can't be opened gives the same empty array as an empty file. Comparing the result
// with non-empty text therefore also proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders, so callers can pass nested names such as "sub/deeper/d.log".
// QVERIFY returns only from the function it stands in: after a failure here the test is marked as
// failed, but the calling test goes on with its next line.
void writeFile(const QString& path, const QByteArray& content,
               const QDateTime& modified = QDateTime())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    QVERIFY(file.flush());  // a later flush would set the time again
    // An invalid time, the default, leaves the time the system gave the file. setFileTime() needs
    // the file to be open, so it has to come before the destructor closes it.
    if (modified.isValid())
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

}  // namespace

// Qt Test finds the tests through the meta-object: it runs the private slots by name, in the order
// of declaration, and takes the rows for `x` from `x_data`. A new test has to be declared among
// these slots, and a misspelt `_data` name leaves its test without rows.
class TestCommon final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pathParts_data();
    void pathParts();
    void hasFileSuffix_data();
    void hasFileSuffix();
    void normalizePath_data();
    void normalizePath();
    void emptyTexts();

    void numbers_data();
    void numbers();
    void printable_data();
    void printable();
    void isEqual_data();
    void isEqual();
    void toUtf8Buffer_data();
    void toUtf8Buffer();
    void toUtf8BufferRefusesMissingBuffer();
    void uuidString();

    void axisTypes_data();
    void axisTypes();
    void workOffsetIndex_data();
    void workOffsetIndex();
    void hostAddresses();
    void moduleFilePath();

    void dates();
    void copyMoveRename_data();
    void copyMoveRename();
    void sameFileIsNeverDestroyed_data();
    void sameFileIsNeverDestroyed();
    void listFiles();
    void removeOldFiles_data();
    void removeOldFiles();
    void makeDirectory();
    void readTextFile();
    void readTextFileAsUtf8_data();
    void readTextFileAsUtf8();
    void writeTextFile();

private:
    // Gives the full path of a name inside the current temporary folder. It needs m_dir, so the
    // `_data` functions, which run before the first init() of their rows, must not use it.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Null until the first init(). The folder on disk goes with the object, either when the next
    // init() replaces it or when the test object is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each row, not just before each test function. If the folder can't be created, the
// failed check here makes Qt Test skip the test body.
void TestCommon::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Keeps the folder of a failed row on disk for a look at its files; the folder of a passed row is
// deleted with its QTemporaryDir.
void TestCommon::cleanup()
{
    m_dir->setAutoRemove(!QTest::currentTestFailed());
}

void TestCommon::pathParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("empty") << "" << "" << "" << "" << "";
    QTest::newRow("name only") << "report.pdf" << "report.pdf" << "report" << "" << ".pdf";
    QTest::newRow("slashes") << "//NC/WKS.DIR/PART.MPF" << "PART.MPF" << "PART" << "//NC/WKS.DIR/"
                             << ".MPF";
    QTest::newRow("backslashes") << "C:\\data\\run.log" << "run.log" << "run" << "C:\\data\\"
                                 << ".log";
    // Slash and backslash both separate, and whichever comes last in the path decides. Here that
    // is the backslash before "file.txt", in the next row the slash.
    QTest::newRow("mixed, backslash last") << "C:/data\\sub/x\\file.txt" << "file.txt" << "file"
                                           << "C:/data\\sub/x\\" << ".txt";
    QTest::newRow("mixed, slash last") << "C:\\data/file" << "file" << "file" << "C:\\data/"
                                       << "";
    // The suffix is searched in the whole path, not just in the name: it starts at the last dot,
    // which here lies in the folder "logs.old", and runs to the end. The base name does look at
    // the name alone and stays "Gleanix".
    QTest::newRow("dot in folder only") << "/logs.old/Gleanix" << "Gleanix" << "Gleanix"
                                        << "/logs.old/" << ".old/Gleanix";
    // Base name and suffix are split at the last dot, so "b.tar.gz" gives "b.tar" and ".gz".
    QTest::newRow("two dots") << "a/b.tar.gz" << "b.tar.gz" << "b.tar" << "a/" << ".gz";
    QTest::newRow("trailing separator") << "a/b/" << "" << "" << "a/b/" << "";
    // The only dot is the first character, so everything counts as suffix and the base name is
    // empty.
    QTest::newRow("hidden file") << "a/.profile" << ".profile" << "" << "a/" << ".profile";
}

void TestCommon::pathParts()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, baseName);
    QFETCH(QString, directory);
    QFETCH(QString, suffix);
    QCOMPARE(GetFileName(path), name);
    QCOMPARE(GetFileBaseName(path, QLatin1Char('.')), baseName);
    QCOMPARE(GetFileDirectory(path), directory);
    QCOMPARE(GetFileSuffix(path), suffix);
}

void TestCommon::hasFileSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("expected");
    QTest::newRow("same") << "report.pdf" << ".pdf" << true;
    QTest::newRow("other case") << "REPORT.PDF" << ".pdf" << true;
    // The suffix has to be given with its dot; "pdf" does not match although the path ends with
    // it.
    QTest::newRow("without dot") << "report.pdf" << "pdf" << false;
    QTest::newRow("other") << "report.pdf" << ".txt" << false;
    QTest::newRow("no suffix") << "report" << ".pdf" << false;
}

void TestCommon::hasFileSuffix()
{
    QFETCH(QString, path);
    QFETCH(QString, suffix);
    QFETCH(bool, expected);
    QCOMPARE(HasFileSuffix(path, suffix), expected);
}

void TestCommon::normalizePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nc folder") << "//NC/WKS.DIR/" << "//NC/WKS.DIR";
    // Both trailing separators go, not just one, and the remaining backslashes become slashes. The
    // double slash that starts a network path, as in the row before, is kept.
    QTest::newRow("backslashes") << "D:\\data\\tarvex\\\\" << "D:/data/tarvex";
    // The root is nothing but a trailing separator, so an empty text is left. Callers can't tell
    // it from an empty path.
    QTest::newRow("root") << "/" << "";
    QTest::newRow("unchanged") << "//127.0.0.1/tarvex" << "//127.0.0.1/tarvex";
    QTest::newRow("empty") << "" << "";
}

void TestCommon::normalizePath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(NormalizePath(path), expected);
    // The overload for C strings has to agree with the one for QString. The temporary byte array
    // lives until the comparison is done, so its pointer stays valid for the call.
    QCOMPARE(NormalizePath(path.toUtf8().constData()), expected);
}

void TestCommon::emptyTexts()
{
    QVERIFY(IsNullOrEmpty(QString()));
    QVERIFY(IsNullOrEmpty(QStringLiteral("")));
    QVERIFY(!IsNullOrEmpty(QStringLiteral(" ")));
    // The cast picks the C string overload. QCOMPARE treats a null and an empty QString as equal,
    // so this only demands a text without characters.
    QCOMPARE(NormalizePath(static_cast<const char*>(nullptr)), QString());
    QCOMPARE(NormalizePath(QString::fromUtf8("C:\\Prüfung\\").toUtf8().constData()),
             QString::fromUtf8("C:/Prüfung"));
    QVERIFY(!FileExists(QString()));
    // A folder counts as existing too, not just a regular file.
    QVERIFY(FileExists(m_dir->path()));
    QVERIFY(!FileExists(path(QStringLiteral("missing"))));
}

void TestCommon::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isDouble");
    QTest::addColumn<double>("doubleValue");
    QTest::addColumn<bool>("isInt");
    QTest::addColumn<int>("intValue");
    QTest::addColumn<bool>("isUShort");
    QTest::addColumn<int>("ushortValue");
    QTest::newRow("integer") << "8510" << true << 8510.0 << true << 8510 << true << 8510;
    QTest::newRow("negative") << "-1" << true << -1.0 << true << -1 << false << 0;
    QTest::newRow("largest port") << "65535" << true << 65535.0 << true << 65535 << true << 65535;
    // 65535 is the largest value of an unsigned short, so 65536 still reads as int but is refused
    // as a port instead of wrapping round to 0.
    QTest::newRow("above port range") << "65536" << true << 65536.0 << true << 65536 << false
                                      << 0;
    QTest::newRow("decimal") << "1.5" << true << 1.5 << false << 0 << false << 0;
    // The value is whole, but the notation is not that of an integer: "1e3" reads as 1000.0 and is
    // refused by ToInt and ToUShort.
    QTest::newRow("exponent") << "1e3" << true << 1000.0 << false << 0 << false << 0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0 << false << 0 << false << 0;
    QTest::newRow("word") << "abc" << false << 0.0 << false << 0 << false << 0;
    QTest::newRow("empty") << "" << false << 0.0 << false << 0 << false << 0;
    // Read as numbers by QString, but no value for an NC.
    QTest::newRow("not a number") << "nan" << false << 0.0 << false << 0 << false << 0;
    QTest::newRow("infinity") << "inf" << false << 0.0 << false << 0 << false << 0;
    QTest::newRow("minus infinity") << "-inf" << false << 0.0 << false << 0 << false << 0;
    QTest::newRow("overflow") << "1e999" << false << 0.0 << false << 0 << false << 0;
}

void TestCommon::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, isDouble);
    QFETCH(double, doubleValue);
    QFETCH(bool, isInt);
    QFETCH(int, intValue);
    QFETCH(bool, isUShort);
    QFETCH(int, ushortValue);
    // These start values differ from the results in the table, so a helper that reports success
    // without storing a value is noticed. What the variables hold after a refusal is not checked;
    // the zeros in those rows are fillers.
    double d = -99;
    int i = -99;
    unsigned short u = 99;
    QCOMPARE(ToDouble(text, d), isDouble);
    QCOMPARE(ToInt(text, i), isInt);
    QCOMPARE(ToUShort(text, u), isUShort);
    if (isDouble)
        QCOMPARE(d, doubleValue);
    if (isInt)
        QCOMPARE(i, intValue);
    if (isUShort)
        QCOMPARE(int(u), ushortValue);
}

void TestCommon::printable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QString::fromUtf8("Maß //NC/WKS.DIR/A.MPF %1") << 1024
                           << QString::fromUtf8("Maß //NC/WKS.DIR/A.MPF %1");
    // Carriage return and line feed come out as visible "\x0d\x0a", so the text stays on one line
    // and its second half can't pass for a log record of its own.
    QTest::newRow("line breaks") << "A.MPF\r\n2027-01-03 10:00:00.000 | INF | 1 | FORGED" << 1024
                                 << "A.MPF\\x0d\\x0a2027-01-03 10:00:00.000 | INF | 1 | FORGED";
    // Besides the characters below 0x20, DEL (0x7f) and the range from 0x80 to 0x9f are escaped.
    // Of the terminal sequence only the escape character changes; "[2J" is ordinary text.
    QTest::newRow("other controls") << QStringLiteral("a\tb\x1b[2Jc\x7f") + QChar(0x85) + QChar(0x9f) << 1024
                                    << "a\\x09b\\x1b[2Jc\\x7f\\x85\\x9f";
    QTest::newRow("a NUL") << QString(QChar(0)) + QStringLiteral("x") << 1024 << "\\x00x";
    QTest::newRow("just at the bound") << QString(8, QLatin1Char('a')) << 8 << QString(8, QLatin1Char('a'));
    // The bound applies to the text itself, and the note about the cut comes on top: 8 of 9
    // characters are kept, yet the result is longer than 8. The note tells the full length before
    // the cut.
    QTest::newRow("beyond the bound") << QString(9, QLatin1Char('a')) << 8
                                      << QString(8, QLatin1Char('a')) + "...[cut, 9 characters in all]";
    // Characters are counted before escaping. Two of the five line feeds are kept and become eight
    // output characters, though the bound is 2.
    QTest::newRow("cut and escaped") << QStringLiteral("\n").repeated(5) << 2
                                     << "\\x0a\\x0a...[cut, 5 characters in all]";
    // A character outside the basic plane is two UTF-16 units; the cut keeps it whole or drops it.
    QTest::newRow("cut before a pair") << QStringLiteral("ab") + QString::fromUtf8("\xf0\x9f\x98\x80") << 3
                                       << "ab...[cut, 4 characters in all]";
}

void TestCommon::printable()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, expected);
    QCOMPARE(Printable(text, maxLength), expected);
}

void TestCommon::isEqual_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("expected");
    QTest::newRow("same") << 12.5 << 12.5 << true;
    // The tolerance is relative to the size of the values: 1e-10 on 1000 is a ratio of 1e-13 and
    // passes, while 1e-11 on 1 in the next row is too much. An absolute bound of 1e-12 would
    // refuse this row.
    QTest::newRow("within 1e-12") << 1000.0 << 1000.0 + 1e-10 << true;
    QTest::newRow("beyond 1e-12") << 1.0 << 1.0 + 1e-11 << false;
    QTest::newRow("zeros") << 0.0 << 0.0 << true;
    // With zero on one side a relative tolerance shrinks to nothing, so even 1e-300 differs from
    // 0. Callers who test for "nearly zero" can't use this comparison.
    QTest::newRow("zero and tiny") << 0.0 << 1e-300 << false;
    QTest::newRow("opposite signs") << 1.0 << -1.0 << false;
}

void TestCommon::isEqual()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, expected);
    QCOMPARE(IsEqual(a, b), expected);
    // Swapping the arguments must not change the answer.
    QCOMPARE(IsEqual(b, a), expected);
}

void TestCommon::toUtf8Buffer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("fits") << "abc" << 8 << QByteArray("abc");
    // The size includes the terminating zero: three letters need four bytes. With the same four
    // bytes, "abcdef" in the next row is cut to "abc".
    QTest::newRow("exactly") << "abc" << 4 << QByteArray("abc");
    QTest::newRow("cut") << "abcdef" << 4 << QByteArray("abc");
    QTest::newRow("one byte") << "abc" << 1 << QByteArray();
    QTest::newRow("utf-8") << QString::fromUtf8("µm") << 8 << QByteArray("\xc2\xb5m");
    // The cut goes by bytes, not by characters. "aµ" takes three bytes in UTF-8, and a buffer of
    // three has room for two of them, so the first half of "µ" remains and the result is no longer
    // valid UTF-8.
    QTest::newRow("cut inside a character") << QString::fromUtf8("aµ") << 3 << QByteArray("a\xc2");
}

void TestCommon::toUtf8Buffer()
{
    QFETCH(QString, text);
    QFETCH(int, bufferSize);
    QFETCH(QByteArray, expected);
    QByteArray buffer(bufferSize + 1, 'x');  // one guard byte
    // A cut text still counts as success; only a missing buffer or a size of 0 is refused.
    QVERIFY(ToUtf8Buffer(text, buffer.data(), bufferSize));
    // Reads up to the first zero byte. The buffer was filled with 'x', so a missing terminator
    // would show up as extra characters in the comparison.
    QCOMPARE(QByteArray(buffer.constData()), expected);
    QCOMPARE(buffer.at(bufferSize), 'x');
}

void TestCommon::toUtf8BufferRefusesMissingBuffer()
{
    char buffer[4] = {'x', 'x', 'x', 'x'};
    QVERIFY(!ToUtf8Buffer(QStringLiteral("abc"), nullptr, 4));
    QVERIFY(!ToUtf8Buffer(QStringLiteral("abc"), buffer, 0));
    // With a size of 0 there is no room even for the terminator, so not a single byte may be
    // written.
    QCOMPARE(buffer[0], 'x');
}

void TestCommon::uuidString()
{
    const QString first = CreateUuidString();
    // Exactly 32 lower-case hexadecimal digits, without the braces and hyphens of the usual UUID
    // notation.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch(),
             qPrintable(first));
    QVERIFY(first != CreateUuidString());
}

void TestCommon::axisTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("linearOrRotary");
    QTest::newRow("linear") << 0 << "Linear" << true;
    QTest::newRow("rotary") << 1 << "Rotary" << true;
    QTest::newRow("spindle") << 2 << "Spindle" << false;
    // Types outside 0 to 2 get an empty name and count neither as linear nor as rotary.
    QTest::newRow("other") << -1 << "" << false;
    QTest::newRow("unknown") << 3 << "" << false;
}

void TestCommon::axisTypes()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(bool, linearOrRotary);
    QCOMPARE(GetAxisTypeName(type), name);
    QCOMPARE(IsLinearOrRotaryAxis(type), linearOrRotary);
}

void TestCommon::workOffsetIndex_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("ok");
    // G54 to G57 map to 1 to 4, and G500 to G599 to their last two digits, so G505 gives 5 and
    // follows on from G57 with 4. Case and surrounding blanks don't matter.
    QTest::newRow("g54 lower case") << "g54" << 1 << true;
    QTest::newRow("G57") << "G57" << 4 << true;
    QTest::newRow("G505") << "G505" << 5 << true;
    QTest::newRow("G500") << "G500" << 0 << true;
    QTest::newRow("G599") << "G599" << 99 << true;
    QTest::newRow("blanks") << "  G55 " << 2 << true;
    // An index comes back even when the code is refused: 1 if it starts with G, otherwise 0. The
    // index alone therefore doesn't show a failure, as G54 also gives 1; only the flag does.
    QTest::newRow("G58") << "G58" << 1 << false;
    QTest::newRow("G600") << "G600" << 1 << false;
    QTest::newRow("G alone") << "G" << 1 << false;
    QTest::newRow("T1") << "T1" << 0 << false;
    QTest::newRow("empty") << "" << 0 << false;
}

void TestCommon::workOffsetIndex()
{
    QFETCH(QString, code);
    QFETCH(int, index);
    QFETCH(bool, ok);
    // Starts as the opposite of the expected flag, so a call that leaves the flag untouched fails
    // the comparison below.
    bool isOk = !ok;
    QCOMPARE(GetWorkOffsetIndex(code, &isOk), index);
    QCOMPARE(isOk, ok);
    // The flag is optional, and leaving it out must not change the index.
    QCOMPARE(GetWorkOffsetIndex(code), index);
}

void TestCommon::hostAddresses()
{
    QStringList ipv4{QStringLiteral("kept")};
    GetHostAddresses(ipv4, false);
    QCOMPARE(ipv4.mid(0, 2), QStringList({"kept", "0.0.0.0"}));
    QVERIFY(ipv4.contains(QStringLiteral("127.0.0.1")));
    QVERIFY(!ipv4.contains(QStringLiteral("[::]")));
    for (const QString& address : ipv4.mid(2))
        QVERIFY2(!address.contains(QLatin1Char(':')), qPrintable(address));

    QStringList all;
    GetHostAddresses(all, true);
    QCOMPARE(all.mid(0, 2), QStringList({"0.0.0.0", "[::]"}));
    QVERIFY(all.contains(QStringLiteral("127.0.0.1")));
    // Asking for IPv6 as well only adds addresses: whatever the IPv4 call found has to appear
    // again.
    for (const QString& address : ipv4.mid(2))
        QVERIFY(all.contains(address));
}

void TestCommon::moduleFilePath()
{
    // Linked statically, the helpers live in the test program itself.
    const QString path = GetModuleFilePath();
    QVERIFY(QFileInfo(path).isAbsolute());
    // Both sides are resolved to canonical paths, because the same program can be reached through
    // different paths when symbolic links are involved.
    QCOMPARE(QFileInfo(path).canonicalFilePath(),
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

void TestCommon::dates()
{
    const QString file = path(QStringLiteral("dated.txt"));
    const QDateTime modified(QDate(2026, 5, 28), QTime(7, 8, 9));
    writeFile(file, "x", modified);
    QCOMPARE(FileModifiedString(file, QStringLiteral("yyyyMMdd hh:mm:ss")),
             QStringLiteral("20260528 07:08:09"));
    QCOMPARE(FileModifiedString(path(QStringLiteral("missing")), QStringLiteral("yyyyMMdd")),
             QString());
    // The expected text is also formatted in local time, so the check holds in whatever time zone
    // the test runs.
    QCOMPARE(TimeToString(1779955200u, QStringLiteral("yyyy-MM-dd hh:mm")),
             QDateTime::fromSecsSinceEpoch(1779955200).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    // The date can change between two calls at midnight. Taking it before and after the call
    // allows for that: the helper's answer has to equal one of the two.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd"));
    const QString current = CurrentDateTimeString(QStringLiteral("yyyyMMdd"));
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd"));
    QVERIFY(current == before || current == after);
}

void TestCommon::copyMoveRename_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("destinationExists");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("expected");
    for (const char* operation : {"copy", "move", "rename"}) {
        const QString op = QLatin1String(operation);
        QTest::addRow("%s to a new file", operation) << op << false << false << true;
        QTest::addRow("%s onto a file, no overwrite", operation) << op << true << false << false;
        QTest::addRow("%s onto a file, overwrite", operation) << op << true << true << true;
    }
}

void TestCommon::copyMoveRename()
{
    QFETCH(QString, operation);
    QFETCH(bool, destinationExists);
    QFETCH(bool, overwrite);
    QFETCH(bool, expected);
    const QString source = path(QStringLiteral("source.txt"));
    const QString destination = path(QStringLiteral("destination.txt"));
    writeFile(source, "source");
    if (destinationExists)
        writeFile(destination, "destination");

    // The three helpers share one signature, so a single pointer lets the same checks run for each
    // operation. A name other than "copy" or "move" selects RenameFile.
    bool (*const run)(const QString&, const QString&, bool) =
        operation == "copy" ? CopyFile : operation == "move" ? MoveFile : RenameFile;
    QCOMPARE(run(source, destination, overwrite), expected);
    if (expected) {
        QCOMPARE(readAll(destination), QByteArray("source"));
        // Only a copy leaves the source in place; after a move or rename it must be gone.
        QCOMPARE(QFile::exists(source), operation == "copy");
    } else {
        // A refused operation must leave both files as they were. The rows that fail are those
        // with an existing destination, so there is content to compare on both sides.
        QCOMPARE(readAll(source), QByteArray("source"));
        QCOMPARE(readAll(destination), QByteArray("destination"));
    }
    // A missing source fails even with overwriting allowed, and must not leave an empty
    // destination behind.
    QVERIFY(!run(path(QStringLiteral("missing")), path(QStringLiteral("other")), true));
    QVERIFY(!QFile::exists(path(QStringLiteral("other"))));
}

void TestCommon::sameFileIsNeverDestroyed_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("copy") << "copy";
    QTest::newRow("move") << "move";
    QTest::newRow("rename") << "rename";
}

void TestCommon::sameFileIsNeverDestroyed()
{
    QFETCH(QString, operation);
    const QString file = path(QStringLiteral("only.txt"));
    writeFile(file, "precious");
    // A different spelling of the same file, so comparing the two paths as text would not reveal
    // it. A helper that removes the destination before it copies or moves would delete its own
    // source here.
    const QString sameFile = m_dir->path() + QStringLiteral("/./only.txt");
    bool (*const run)(const QString&, const QString&, bool) =
        operation == "copy" ? CopyFile : operation == "move" ? MoveFile : RenameFile;
    // Refused even though overwriting is allowed.
    QVERIFY(!run(file, sameFile, true));
    QCOMPARE(readAll(file), QByteArray("precious"));
}

void TestCommon::listFiles()
{
    writeFile(path(QStringLiteral("a.log")), "x");
    writeFile(path(QStringLiteral("b.txt")), "x");
    writeFile(path(QStringLiteral("sub/c.log")), "x");
    writeFile(path(QStringLiteral("sub/deeper/d.log")), "x");
    writeFile(path(QStringLiteral(".hidden.log")), "x");
    writeFile(path(QStringLiteral(".folder/e.log")), "x");
    // A folder whose name matches the pattern; it must not appear among the files. The link to
    // a.log below is left out as well, while hidden files and files in hidden folders are listed.
    QDir().mkpath(path(QStringLiteral("folder.log")));
    QVERIFY(QFile::link(path(QStringLiteral("a.log")), path(QStringLiteral("link.log"))));
    // A linked folder is not walked either, or its files would be listed twice.
    QVERIFY(QFile::link(path(QStringLiteral("sub")), path(QStringLiteral("linked"))));

    // Appends behind what the list holds already.
    const auto listed = [this](bool recursive) {
        QFileInfoList files{QFileInfo(path(QStringLiteral("kept")))};
        ListFiles(m_dir->path(), {QStringLiteral("*.log")}, files, recursive);
        QStringList names;
        for (const QFileInfo& info : qAsConst(files))
            names << QDir(m_dir->path()).relativeFilePath(info.absoluteFilePath());
        return names;
    };
    QStringList flat = listed(false);
    // Taken off before sorting, which would move it: the entry already in the list has to stay in
    // front of the new ones.
    QCOMPARE(flat.takeFirst(), QStringLiteral("kept"));
    // The order in which the files are found is not part of what is tested, so both sides are
    // compared sorted.
    flat.sort();
    QCOMPARE(flat, QStringList({".hidden.log", "a.log"}));
    QStringList deep = listed(true);
    QCOMPARE(deep.takeFirst(), QStringLiteral("kept"));
    deep.sort();
    QCOMPARE(deep, QStringList({".folder/e.log", ".hidden.log", "a.log", "sub/c.log", "sub/deeper/d.log"}));
}

void TestCommon::removeOldFiles_data()
{
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<int>("keepCount");
    QTest::addColumn<int>("removedCount");
    QTest::newRow("thirty of thirty") << 30 << 30 << 0;
    QTest::newRow("fewer than kept") << 5 << 30 << 0;
    QTest::newRow("three too many") << 33 << 30 << 3;
    QTest::newRow("keep none") << 4 << 0 << 4;
    // A negative count removes nothing, unlike 0, which removes every matching file.
    QTest::newRow("negative keeps all") << 4 << -1 << 0;
}

void TestCommon::removeOldFiles()
{
    QFETCH(int, fileCount);
    QFETCH(int, keepCount);
    QFETCH(int, removedCount);
    // File i is dated i days after this, so the newest lies one day in the past. With 33 files and
    // 30 to keep, files 0 to 2 are the oldest and have to go.
    const QDateTime oldest = QDateTime::currentDateTime().addDays(-fileCount);
    QStringList files;
    for (int i = 0; i < fileCount; ++i) {
        // Names in the reverse order of age, so that only the times can give the order;
        // the oldest is hidden and goes first all the same.
        files << path(QStringLiteral("%1f%2.log").arg(i == 0 ? "." : "").arg(fileCount - i, 3, 10, QLatin1Char('0')));
        writeFile(files.last(), "x", oldest.addDays(i));
    }
    // Older than all the others but outside the pattern, so it must neither be removed nor
    // counted.
    writeFile(path(QStringLiteral("old.txt")), "x", oldest.addYears(-1));

    RemoveOldFiles(m_dir->path(), {QStringLiteral("*.log")}, keepCount, false);
    for (int i = 0; i < fileCount; ++i)
        QCOMPARE(QFile::exists(files.at(i)), i >= removedCount);
    QVERIFY(QFile::exists(path(QStringLiteral("old.txt"))));
}

void TestCommon::makeDirectory()
{
    QVERIFY(MakeDirectory(path(QStringLiteral("a/b/c")), false));
    QVERIFY(QFileInfo(path(QStringLiteral("a/b/c"))).isDir());
    QVERIFY(MakeDirectory(path(QStringLiteral("a/b/c")), false));  // exists already
    // With true, the last part of the path is taken as a file name: only the folder before it is
    // created, not the file or a folder of that name.
    QVERIFY(MakeDirectory(path(QStringLiteral("x\\y/file.txt")), true));
    QVERIFY(QFileInfo(path(QStringLiteral("x\\y"))).isDir());
    QVERIFY(!QFile::exists(path(QStringLiteral("x\\y/file.txt"))));
    writeFile(path(QStringLiteral("plain")), "x");
    // "plain" is a regular file, so no folder can be created below it and the call has to report
    // failure.
    QVERIFY(!MakeDirectory(path(QStringLiteral("plain/sub")), false));
}

void TestCommon::readTextFileAsUtf8_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    // The literal is split after the mark because a hexadecimal escape takes in all hex digits
    // that follow; "\xbfDEF" would swallow the letters D, E and F.
    QTest::newRow("UTF-8 mark skipped") << QByteArray("\xef\xbb\xbf" "DEF A\nM30") << QStringList{"DEF A", "M30"};
    QTest::newRow("UTF-16 big-endian mark is no mark")
        << QByteArray("\xfe\xff\xd8\x49") << QStringList{QString::fromUtf8("\xfe\xff\xd8\x49")};
    QTest::newRow("UTF-16 little-endian mark is no mark")
        << QByteArray("\xff\xfe" "A\0") << QStringList{QString::fromUtf8(QByteArray("\xff\xfe" "A\0", 4))};
}

// Every text file is UTF-8, whatever it starts with: read and written back, it is the same file.
void TestCommon::readTextFileAsUtf8()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    const QString file = path(QStringLiteral("marked.txt"));
    writeFile(file, content);
    QStringList read;
    QString errInfo;
    QVERIFY(ReadTextFile(file, read, errInfo, 0));
    QCOMPARE(read, lines);
}

void TestCommon::readTextFile()
{
    const QString file = path(QStringLiteral("lines.txt"));
    writeFile(file, "first\r\nzweite Zeile: Maß\nthird\n\nfifth");
    const QStringList all{"first", "zweite Zeile: Maß", "third", "", "fifth"};

    QStringList lines;
    QString errInfo;
    // A limit of 0 means no limit. CRLF and LF both end a line, and the blank line in the middle
    // is kept as an empty entry.
    QVERIFY(ReadTextFile(file, lines, errInfo, 0));
    QCOMPARE(lines, all);
    QVERIFY(errInfo.isEmpty());

    lines = QStringList{QStringLiteral("kept")};
    // The limit applies to the whole list, not to the lines read: with "kept" already in it, a
    // limit of 3 leaves room for two lines of the file.
    QVERIFY(ReadTextFile(file, lines, errInfo, 3));
    QCOMPARE(lines, QStringList({"kept", "first", "zweite Zeile: Maß"}));

    lines.clear();
    QVERIFY(!ReadTextFile(path(QStringLiteral("missing.txt")), lines, errInfo, 0));
    QVERIFY(!errInfo.isEmpty());
    QVERIFY(lines.isEmpty());
}

void TestCommon::writeTextFile()
{
    const QString file = path(QStringLiteral("out.txt"));
    writeFile(file, "old content that is longer than the new one");
    QString errInfo;
    QVERIFY(WriteTextFile(file, {QStringLiteral("a"), QString::fromUtf8("µ\n"), QStringLiteral("b")},
                          errInfo));
    // The texts are written one after the other without added line breaks; the only break comes
    // from the "\n" in the second text. Nothing of the longer old content may remain behind the
    // new one.
    QCOMPARE(readAll(file), QByteArray("a\xc2\xb5\nb"));
    QVERIFY(errInfo.isEmpty());

    // The missing folder is not created, so the write fails and the reason is stored in errInfo.
    QVERIFY(!WriteTextFile(path(QStringLiteral("missing/out.txt")), {QStringLiteral("a")},
                           errInfo));
    QVERIFY(!errInfo.isEmpty());
    // On Linux this device can be opened, but writing to it fails for lack of space, so the error
    // shows up only after a successful open. Systems without it skip the check.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        // The failure above left its message here; without clearing it, the last check would pass
        // on the old text.
        errInfo.clear();
        QVERIFY(!WriteTextFile(QStringLiteral("/dev/full"), {QString(70000, QLatin1Char('x'))},
                               errInfo));
        QVERIFY(!errInfo.isEmpty());
    }
}

// Provides main() with a QCoreApplication and no GUI, so the tests run without a display;
// moduleFilePath() needs that application object for applicationFilePath(). The class with
// Q_OBJECT is declared in a source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
