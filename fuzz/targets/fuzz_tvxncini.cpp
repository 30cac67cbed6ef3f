// The plug-in's configuration file TVXNC.INI, read at start and whenever it changes on disk.
// Properties: any file loads (what cannot be used falls back to the defaults); the settings in
// force, written back and read again, are the same settings, also from a file with lines Qt
// cannot read; settings the operator saves are read back exactly as they were saved.

#include "FuzzSupport.h"
#include "FuzzSandbox.h"

#include "LogCapture.h"
#include "cfg/AppCfg.h"

#include <QVector>

#include <memory>

namespace {

constexpr int kSettings = 9;

QVector<QString> valuesOf(const CAppCfg& cfg)
{
    QVector<QString> v(kSettings);
    cfg.GetValues(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    return v;
}

QString describe(const QVector<QString>& values)
{
    return QStringList(values.toList()).join(QLatin1String(" | "));
}

QVector<QString> reloaded(const CFuzzSandbox& sandbox, const QString& file)
{
    CAppCfg again;
    FUZZ_REQUIRE(again.Load(sandbox.path(QStringLiteral("appl")), file), QStringLiteral("written file does not load"));
    return valuesOf(again);
}

// The operator's values for SaveValues: the input's lines after the first blank line.
QVector<QString> savedValues(const QString& text)
{
    const int start = text.indexOf(QLatin1String("\n\n"));
    QVector<QString> values(kSettings);
    if (start < 0)
        return {};
    const QStringList lines = text.mid(start + 2).split(QLatin1Char('\n'));
    for (int i = 0; i < kSettings && i < lines.size(); ++i)
        values[i] = lines.at(i);
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzEnsureApplication();
    static CFuzzSandbox sandbox({QStringLiteral("appl")});
    static std::unique_ptr<CLogCapture> log = std::make_unique<CLogCapture>();
    static int rounds = 0;
    if (++rounds % 256 == 0)
        log->takeTexts(); // keeps the log queue and file small over a long run

    const QByteArray bytes = FuzzBytes(data, size);
    const QString file = sandbox.path(QStringLiteral("appl/cfg/TVXNC.INI"));
    FUZZ_REQUIRE(FuzzWriteFile(file, bytes), QStringLiteral("cannot write ") + file);
    CAppCfg cfg;
    FUZZ_REQUIRE(cfg.Load(sandbox.path(QStringLiteral("appl")), file), QStringLiteral("an existing file does not load"));
    const QVector<QString> loaded = valuesOf(cfg);
    FUZZ_REQUIRE(cfg.WriteIni(), QStringLiteral("cannot write the settings back"));
    const QVector<QString> again = reloaded(sandbox, file);
    FUZZ_REQUIRE(again == loaded, QStringLiteral("read [%1], written and read again [%2]").arg(describe(loaded), describe(again)));

    const QVector<QString> saved = savedValues(QString::fromUtf8(bytes));
    QString errInfo;
    if (saved.size() == kSettings
        && cfg.SaveValues(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5], saved[6], saved[7], saved[8], errInfo)) {
        const QVector<QString> inForce = valuesOf(cfg);
        const QVector<QString> read = reloaded(sandbox, file);
        FUZZ_REQUIRE(read == inForce, QStringLiteral("saved [%1], read back [%2]").arg(describe(inForce), describe(read)));
    }
    const QStringList stray = sandbox.strayEntries();
    FUZZ_REQUIRE(stray.isEmpty(), QStringLiteral("written beside the application folder: ") + stray.join(QLatin1Char(' ')));
    return 0;
}
