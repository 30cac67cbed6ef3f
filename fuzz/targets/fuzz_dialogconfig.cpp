// The dialog configuration the host reads at start. Properties: a refusal names the source
// and a line ("FILE:LINE: what"); an accepted configuration starts on a screen it declares,
// declares each screen once, lets every softkey lead only to a declared screen, and each
// softkey sits at a real place (myVr or myHu, 1 to 8).

#include "FuzzSupport.h"

#include "GfwDialogConfigParser.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QString kSource = QStringLiteral("fuzz.conf");

void checkScreen(const CGfwDialogConfig& config, const CGfwScreenDecl& screen)
{
    for (const CGfwSoftkeyDecl& softkey : screen.softkeys) {
        FUZZ_REQUIRE(softkey.menuName == QLatin1String("myVr") || softkey.menuName == QLatin1String("myHu"),
                     QStringLiteral("%1: softkey in menu \"%2\"").arg(screen.name, softkey.menuName));
        FUZZ_REQUIRE(softkey.index >= 1 && softkey.index <= 8,
                     QStringLiteral("%1: softkey %2").arg(screen.name).arg(softkey.index));
        if (softkey.target == CGfwSoftkeyDecl::Target::Screen)
            FUZZ_REQUIRE(config.findScreen(softkey.targetName) != nullptr,
                         QStringLiteral("%1: softkey leads to undeclared \"%2\"").arg(screen.name, softkey.targetName));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QRegularExpression refusal(QStringLiteral("^fuzz\\.conf:\\d+: \\S"));
    const QString text = QString::fromUtf8(FuzzBytes(data, size));
    CGfwDialogConfig config;
    QString errInfo;
    if (!CGfwDialogConfigParser::parseText(text, kSource, config, errInfo)) {
        FUZZ_REQUIRE(refusal.match(errInfo).hasMatch(), QStringLiteral("refusal \"%1\"").arg(errInfo));
        return 0;
    }
    FUZZ_REQUIRE(config.findScreen(config.startScreen()) != nullptr,
                 QStringLiteral("start screen \"%1\" not declared").arg(config.startScreen()));
    QSet<QString> names;
    for (const CGfwScreenDecl& screen : config.screens()) {
        FUZZ_REQUIRE(!names.contains(screen.name), QStringLiteral("screen \"%1\" declared twice").arg(screen.name));
        names.insert(screen.name);
        checkScreen(config, screen);
    }
    return 0;
}
