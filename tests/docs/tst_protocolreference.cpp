#include <QtTest>

namespace {

QString sourceFile(const QString& name)
{
    return qEnvironmentVariable("GLEANIX_SOURCE_DIR") + QLatin1Char('/') + name;
}

QString readFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeFile(const QString& fileName, const QString& text)
{
    QFile file(fileName);
    // QFile::write gives the number of bytes written, or -1 on an error; comparing with >= 0 lets
    // an empty text count as written.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// scripts/protocol-reference.py with the arguments; its exit code, -1 when it did not finish.
int runGenerator(const QStringList& args, QString& output)
{
    QProcess generator;
    generator.setProcessChannelMode(QProcess::MergedChannels);
    generator.start(qEnvironmentVariable("GLEANIX_PYTHON", QStringLiteral("/usr/bin/python3")),
                    QStringList{sourceFile(QStringLiteral("scripts/protocol-reference.py")), QStringLiteral("--protoc"),
                                qEnvironmentVariable("GLEANIX_PROTOC", QStringLiteral("protoc"))}
                        + args);
    // Also false when the interpreter could not be started, which ends as -1 like a crash or the
    // time-out of 60 s. No row expects -1, so such a run cannot pass as "stale" (1).
    const bool bFinished = generator.waitForFinished(60000);
    output = QString::fromLocal8Bit(generator.readAll());
    return bFinished && generator.exitStatus() == QProcess::NormalExit ? generator.exitCode() : -1;
}

// The names the protocol declares with the given keyword ("rpc", "message", "enum").
QStringList declared(const QString& proto, const QString& keyword)
{
    QStringList names;
    // With MultilineOption the ^ matches at each line start, and \s* lets indented, nested
    // declarations in: "  message Foo {" gives Foo. A line beginning with // does not match.
    const QRegularExpression declaration(QStringLiteral("^\\s*%1\\s+(\\w+)").arg(keyword),
                                         QRegularExpression::MultilineOption);
    for (auto it = declaration.globalMatch(proto); it.hasNext();) {
        names.append(it.next().captured(1));
    }
    return names;
}

} // namespace

class TestProtocolReference : public QObject
{
    Q_OBJECT

private slots:
    void staleness_data();
    void staleness();
    void everyDeclarationHasItsSection();
    void undescribedPartsFailTheReference_data();
    void undescribedPartsFailTheReference();
};

void TestProtocolReference::staleness_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("the committed reference") << QString() << 0;
    QTest::newRow("a reference edited by hand") << QStringLiteral("\nA line of our own.\n") << 1;
}

// The committed reference is what the protocol gives now; one that is not is found stale.
void TestProtocolReference::staleness()
{
    QFETCH(QString, edit);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const QString reference = dir.filePath(QStringLiteral("protocol.md"));
    // The edit is appended to a copy in a temporary folder, so the committed document stays
    // untouched.
    QVERIFY(writeFile(reference, readFile(sourceFile(QStringLiteral("docs/protocol.md"))) + edit));
    QString output;
    QCOMPARE(runGenerator({QStringLiteral("--check"), QStringLiteral("--out"), reference}, output), exitCode);
    if (exitCode != 0) {
        QVERIFY2(output.contains(QStringLiteral("is stale: regenerate it with scripts/protocol-reference.py")),
                 qPrintable(output));
    } else {
        QVERIFY2(output.isEmpty(), qPrintable(output));
    }
}

// Every call, message and enumeration of orlo.proto, nested ones too, has its own section.
void TestProtocolReference::everyDeclarationHasItsSection()
{
    const QString proto = readFile(sourceFile(QStringLiteral("orlo/orlo.proto")));
    const QString reference = readFile(sourceFile(QStringLiteral("docs/protocol.md")));
    const QStringList names = declared(proto, QStringLiteral("rpc")) + declared(proto, QStringLiteral("message"))
                              + declared(proto, QStringLiteral("enum"));
    // An unreadable orlo.proto reads as empty text and gives no names; without this bound the loop
    // below would then pass without checking anything.
    QVERIFY(names.size() > 20);
    for (const QString& name : names) {
        // The optional prefix accepts a nested name: Foo inside Bar is found as "### Bar.Foo". The
        // anchors refuse a mere beginning, so "### FooBar" does not count for Foo.
        const QRegularExpression heading(QStringLiteral("^### (\\w+\\.)*%1$").arg(name),
                                         QRegularExpression::MultilineOption);
        QVERIFY2(heading.match(reference).hasMatch(), qPrintable(name));
    }
}

void TestProtocolReference::undescribedPartsFailTheReference_data()
{
    QTest::addColumn<QString>("described");   // a comment of orlo.proto ...
    QTest::addColumn<QString>("undescribed"); // ... replaced by this
    QTest::addColumn<QString>("named");       // what the generator names as undescribed
    QTest::newRow("a field") << QStringLiteral("  // Size in bytes.\n  uint64 size = 2;\n  // Last modification")
                             << QStringLiteral("  uint64 size = 2;\n  // Last modification")
                             << QStringLiteral("JournalInfo.size");
    QTest::newRow("an enumeration value")
        << QStringLiteral("    // Never sent; proto3's default value.\n") << QString()
        << QStringLiteral("RequestState.State.STATE_UNSPECIFIED");
    QTest::newRow("a status code") << QStringLiteral("// - CANCELLED: The client cancelled the call.\n")
                                   << QStringLiteral("// CANCELLED calls end.\n") << QStringLiteral("status CANCELLED");
}

// A protocol with a part the reference cannot describe gives no reference: neither a
// check nor a written file passes.
void TestProtocolReference::undescribedPartsFailTheReference()
{
    QFETCH(QString, described);
    QFETCH(QString, undescribed);
    QFETCH(QString, named);
    QString proto = readFile(sourceFile(QStringLiteral("orlo/orlo.proto")));
    QCOMPARE(proto.count(described), 1);
    proto.replace(described, undescribed);
    QTemporaryDir dir;
    const QString protoFile = dir.filePath(QStringLiteral("orlo.proto"));
    const QString reference = dir.filePath(QStringLiteral("protocol.md"));
    QVERIFY(writeFile(protoFile, proto));
    for (const QStringList& mode : {QStringList {QStringLiteral("--check")}, QStringList()}) {
        QString output;
        QCOMPARE(runGenerator(mode + QStringList {QStringLiteral("--proto"), protoFile, QStringLiteral("--out"), reference},
                              output),
                 1);
        QVERIFY2(output.contains(QStringLiteral("leaves undescribed: ") + named), qPrintable(output));
        QVERIFY(!QFileInfo::exists(reference));
    }
}

QTEST_GUILESS_MAIN(TestProtocolReference)
#include "tst_protocolreference.moc"
