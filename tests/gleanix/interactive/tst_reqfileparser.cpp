// The first line of a request file: reading it from files of any shape, and the rules for its
// tokens.

#include "api/ReqFileParser.h"
#include "RequestFirstLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs init before every data row, so each row works in a folder of its own. The parse
// rows and the read rows test the two static calls separately. binaryFileIsNoRequest and
// pluginResultName chain them, reading first and parsing the line that comes out.
class TestReqFileParser final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void parseFirstLine_data();
    void parseFirstLine();
    void readFirstLine_data();
    void readFirstLine();
    void missingFileCannotBeOpened();
    void binaryFileIsNoRequest();
    void serverLibraryReadsTheResultNameAlike_data();
    void serverLibraryReadsTheResultNameAlike();

private:
    QString writeFile(const QByteArray& content);
    QString pluginResultName(const QByteArray& content);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReqFileParser::init()
{
    // The assignment destroys the previous QTemporaryDir, which removes its files, so no R1.req of
    // an earlier row can be read by mistake.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns an empty string when the file cannot be opened or fully written. The name is fixed, so a
// second call in the same row replaces the first file. The QFile closes on return, which flushes
// the content before the caller reads it.
QString TestReqFileParser::writeFile(const QByteArray& content)
{
    const QString path = m_dir->filePath(QStringLiteral("R1.req"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

void TestReqFileParser::parseFirstLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("errInfo");
    QTest::addColumn<int>("reqCode");
    QTest::addColumn<int>("machineId");
    QTest::addColumn<bool>("needSave");
    QTest::addColumn<QStringList>("params");

    // The streamed values must follow the order of the columns above. A valid row expects result 0
    // and an empty error text.
    const auto valid = [](const char* name, const char* line, int code, int machine, bool save,
                          const QStringList& params) {
        QTest::newRow(name) << QString::fromUtf8(line) << 0 << QString() << code << machine << save
                            << params;
    };
    // A refused line must give -83 and leave every field of the info at its default. "2 M7 1 ..."
    // has a readable code 2, yet the row expects reqCode 0.
    const auto invalid = [](const char* name, const char* line, const char* errInfo) {
        QTest::newRow(name) << QString::fromUtf8(line) << -83 << QString::fromUtf8(errInfo) << 0
                            << 0 << false << QStringList();
    };

    valid("tool offset of machine 7, kept", "2 7 1 12 a b 0.5 #", 2, 7, true,
          {"12", "a", "b", "0.5", "#"});
    valid("work offset, deleted", "1 3 0 G54 a b # # # # # 0.5 0", 1, 3, false,
          {"G54", "a", "b", "#", "#", "#", "#", "#", "0.5", "0"});
    valid("write variable", "3 1 0 5 1.5", 3, 1, false, {"5", "1.5"});
    valid("read variable", "4 1 1 7 RES.TXT", 4, 1, true, {"7", "RES.TXT"});
    // Only the number 1 keeps the request: 2 here and -1 in the next row are accepted as numbers
    // but give needSave false.
    valid("NeedSave other than 1 deletes", "3 1 2 5 1.5", 3, 1, false, {"5", "1.5"});
    valid("negative machine and NeedSave", "3 -4 -1 5 1.5", 3, -4, false, {"5", "1.5"});
    // Four tokens pass the parser whatever the code. How many parameters a code needs is checked
    // later, by the interpreter.
    valid("one parameter token is enough here", "3 1 0 5", 3, 1, false, {"5"});
    // The line is split at each single blank, so the two blanks after 0 give an empty token before
    // "5" and the trailing blank gives one after it.
    valid("empty parameter tokens are kept", "3 1 0  5 ", 3, 1, false, {"", "5", ""});
    valid("parameters stay untrimmed", "3 1 0 \t5\t 1", 3, 1, false, {"\t5\t", "1"});
    valid("tokens are trimmed of other white space", "3\t 1\t 0\t 5 1", 3, 1, false, {"5", "1"});

    invalid("empty line", "", "Invalid number of parameters");
    invalid("three tokens", "1 1 0", "Invalid number of parameters");
    invalid("two tokens", "1 1", "Invalid number of parameters");
    // Three blanks split into four empty tokens, so the count check passes and the code is the
    // first thing refused.
    invalid("blanks only", "   ", "Invalid parameter ReqCode");
    invalid("code above range", "5 1 0 x", "Invalid parameter ReqCode");
    invalid("code zero", "0 1 0 x", "Invalid parameter ReqCode");
    invalid("code negative", "-1 1 0 x", "Invalid parameter ReqCode");
    invalid("code not a number", "a 1 0 x", "Invalid parameter ReqCode");
    invalid("code with fraction", "3.0 1 0 5 1", "Invalid parameter ReqCode");
    invalid("code hash", "# 1 0 5 1", "Invalid parameter ReqCode");
    invalid("leading blank gives empty code", " 3 1 0 5 1", "Invalid parameter ReqCode");
    // Only the blank separates tokens. "3\t1" stays one token, and with "0", "5" and "1" the count
    // of four is still reached, so the error names the code.
    invalid("tab does not split", "3\t1 0 5 1", "Invalid parameter ReqCode");
    invalid("code in hexadecimal", "0x3 1 0 5 1", "Invalid parameter ReqCode");
    invalid("two blanks give empty MachineId", "2  7 1 12 a b 0.5 #", "Invalid parameter MachineId");
    invalid("MachineId not a number", "2 M7 1 12 a b 0.5 #", "Invalid parameter MachineId");
    // 99999999999 is above 2147483647, the largest 32-bit int, and must be refused rather than
    // wrapped.
    invalid("MachineId too large", "2 99999999999 1 12 a b 0.5 #", "Invalid parameter MachineId");
    invalid("NeedSave not a number", "3 1 yes 5 1", "Invalid parameter NeedSave");
    invalid("NeedSave empty", "3 1  5 1", "Invalid parameter NeedSave");
    invalid("NeedSave hash", "3 1 # 5 1", "Invalid parameter NeedSave");
}

void TestReqFileParser::parseFirstLine()
{
    QFETCH(QString, line);
    ReqFileInfo info;
    QString errInfo;
    // QTEST compares with the named column of the current row, and the types must match exactly,
    // so the result column has to be int.
    QTEST(CReqFileParser::parseFirstLine(line, info, errInfo), "result");
    QTEST(errInfo, "errInfo");
    QTEST(info.reqCode, "reqCode");
    QTEST(info.machineId, "machineId");
    QTEST(info.needSave, "needSave");
    QTEST(info.params, "params");
}

void TestReqFileParser::readFirstLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("line");

    const QByteArray request("3 1 0 5 1.5");
    // The request has 11 characters; with one blank and MaxLineLength - 12 times 'x' the line is
    // exactly MaxLineLength long. It must still be read, while one more 'x' must be refused.
    const QByteArray longest =
        request + ' ' + QByteArray(CReqFileParser::MaxLineLength - request.size() - 1, 'x');
    QTest::newRow("line feed") << request + "\n4 1 0 5 X.TXT\n" << 0 << QString(request);
    QTest::newRow("carriage return and line feed") << request + "\r\nrest" << 0 << QString(request);
    QTest::newRow("no line end") << request << 0 << QString(request);
    QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + request << 0 << QString(request);
    QTest::newRow("UTF-8 text") << QByteArray("4 1 0 5 Maß.TXT") << 0
                                << QString::fromUtf8("4 1 0 5 Maß.TXT");
    QTest::newRow("line of the longest length") << longest + "\n" << 0 << QString(longest);
    QTest::newRow("empty file") << QByteArray() << -83 << QString();
    // The reader does not go on to the second line, although that one holds a valid request.
    QTest::newRow("empty first line") << "\n" + request << -83 << QString();
    QTest::newRow("empty first line with carriage return") << "\r\n" + request << -83 << QString();
    QTest::newRow("line one character too long") << longest + "x\n" << -83 << QString();
    // 8 MiB without any line end: the length limit must apply even though no end of the line is
    // ever found.
    QTest::newRow("huge line without line end")
        << QByteArray(8 * 1024 * 1024, '3') << -83 << QString();
}

void TestReqFileParser::readFirstLine()
{
    QFETCH(QByteArray, content);
    const QString path = writeFile(content);
    QVERIFY(!path.isEmpty());
    QString line;
    QString errInfo;
    QTEST(CReqFileParser::readFirstLine(path, line, errInfo), "result");
    QTEST(line, "line");
    QFETCH(int, result);
    // Every refused content gives this one text, whether the line is empty or too long. On success
    // the error text stays empty.
    QCOMPARE(errInfo, result == 0 ? QString() : QStringLiteral("Invalid first line of the req file"));
}

void TestReqFileParser::missingFileCannotBeOpened()
{
    QString line;
    QString errInfo;
    // A file that cannot be opened gives -82, which callers can tell from -83 for unusable
    // content.
    QCOMPARE(CReqFileParser::readFirstLine(m_dir->filePath(QStringLiteral("NONE.req")), line, errInfo),
             -82);
    QVERIFY2(errInfo.startsWith(QStringLiteral("Cannot open req file : ")), qPrintable(errInfo));
    // The reason after the prefix depends on the system, so the test only requires that there is
    // one.
    QVERIFY(errInfo.size() > int(qstrlen("Cannot open req file : ")));
    QVERIFY(line.isEmpty());
}

void TestReqFileParser::binaryFileIsNoRequest()
{
    // Blanks between the bytes make tokens enough for the checks to reach the code.
    const char head[] = "\x01\xff \x00\x80 \xfe \x07 \x1b\n";
    // The length is passed explicitly because the bytes contain a zero, at which a plain C string
    // would end. The 1 taken off is the literal's own terminator.
    QByteArray content(head, sizeof head - 1);
    for (int byte = 255; byte >= 0; --byte)
        content.append(char(byte));
    const QString path = writeFile(content);
    QVERIFY(!path.isEmpty());
    QString line;
    QString errInfo;
    // Reading must succeed on bytes that are not valid text. The refusal comes from the parser,
    // which finds five tokens but no number in the first.
    QCOMPARE(CReqFileParser::readFirstLine(path, line, errInfo), 0);
    QVERIFY(!line.isEmpty());
    ReqFileInfo info;
    QCOMPARE(CReqFileParser::parseFirstLine(line, info, errInfo), -83);
    QCOMPARE(errInfo, QStringLiteral("Invalid parameter ReqCode"));
}

QTEST_GUILESS_MAIN(TestReqFileParser)
#include "tst_reqfileparser.moc"

// The result file name of a read-variable request as the interpreter takes it: empty when the
// request is refused or is of another kind.
QString TestReqFileParser::pluginResultName(const QByteArray& content)
{
    QString line;
    QString errInfo;
    ReqFileInfo info;
    // The order matters: the line is parsed only when reading gave 0, and the size is checked
    // before at(1) below. A request such as "4 1 0 7" passes the parser with one parameter and
    // stops here.
    if (CReqFileParser::readFirstLine(writeFile(content), line, errInfo) != 0
        || CReqFileParser::parseFirstLine(line, info, errInfo) != 0 || info.reqCode != 4 || info.params.size() < 2)
        return QString();
    // Parameter 0 is the variable index and parameter 1 the file name. The parser leaves
    // parameters untrimmed, so the white space is taken off here.
    return info.params.at(1).trimmed();
}

// The server library waits for the result file under the name it reads from the request; when
// it reads another name than the interpreter writes, the result is set aside and lost.
void TestReqFileParser::serverLibraryReadsTheResultNameAlike_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");

    const QByteArray nbsp = "\xc2\xa0";
    QTest::newRow("plain") << QByteArray("4 1 0 7 R.TXT\n") << "R.TXT";
    // The literal is split because a hexadecimal escape takes in all hex digits that follow, and
    // "\xbf4" would become one escape.
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf" "4 1 0 7 BOM.TXT\r\n") << "BOM.TXT";
    const QString utf16Line = QStringLiteral("4 1 0 7 U.TXT");
    QByteArray utf16("\xfe\xff");
    // Each character is written high byte first, matching the FE FF mark, so '4' becomes the bytes
    // 00 34.
    for (const QChar c : utf16Line)
        utf16 += QByteArray(1, static_cast<char>(c.unicode() >> 8)) + QByteArray(1, static_cast<char>(c.unicode() & 0xff));
    QTest::newRow("UTF-16 with its mark is no request") << utf16 << "";
    QTest::newRow("no-break space after the name") << QByteArray("4 1 0 7 NB.TXT" + nbsp + "\n") << "NB.TXT";
    QTest::newRow("ideographic space before the name") << QByteArray("4 1 0 7 \xe3\x80\x80I.TXT\n") << "I.TXT";
    QTest::newRow("no-break space in the code") << QByteArray(nbsp + "4 1 0 7 C.TXT") << "C.TXT";
    QTest::newRow("tab after the name, more tokens") << QByteArray("4 1 0 7 T.TXT\t x y\n") << "T.TXT";
    // A carriage return is dropped wherever it stands in the line, not just before the line feed,
    // and both sides must join the name the same way.
    QTest::newRow("CR inside the line") << QByteArray("4 1 0 7 A\rB.TXT\r\n") << "AB.TXT";
    QTest::newRow("signed code and leading zeros") << QByteArray("+04 1 0 7 S.TXT") << "S.TXT";
    QTest::newRow("invalid UTF-8 in the name") << QByteArray("4 1 0 7 \xffX.TXT") << QStringLiteral("\ufffdX.TXT");
    QTest::newRow("non-ASCII name") << QByteArray("4 1 0 7 M\xc3\xa4SS.TXT") << QStringLiteral("M\u00e4SS.TXT");
    QTest::newRow("two blanks: empty machine id") << QByteArray("4  1 0 7 E.TXT") << "";
    QTest::newRow("machine id not a number") << QByteArray("4 x 0 7 E.TXT") << "";
    // 4294967300 is 2^32 + 4. A reader that cut it to 32 bits would see code 4 and wait for a
    // result that is never written.
    QTest::newRow("code beyond int") << QByteArray("4294967300 1 0 7 E.TXT") << "";
    QTest::newRow("write request") << QByteArray("3 1 0 7 1.5") << "";
    QTest::newRow("read request without name") << QByteArray("4 1 0 7") << "";
    QTest::newRow("name on the second line") << QByteArray("4 1 0 7\nR.TXT") << "";
    // The name itself is short; the 70000 characters after it make the line too long, so neither
    // side may take L.TXT from it.
    QTest::newRow("over-long first line") << QByteArray("4 1 0 7 L.TXT " + QByteArray(70000, 'x')) << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestReqFileParser::serverLibraryReadsTheResultNameAlike()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);

    // Both sides are compared with the same expected name, which proves that they agree. The
    // interpreter reads a file, while the library is given the raw bytes.
    QCOMPARE(pluginResultName(content), name);
    const std::string library = orlo::RequestedResultName(content.toStdString());
    QCOMPARE(QString::fromStdString(library), name);
}
