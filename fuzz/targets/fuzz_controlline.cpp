// Lines of the host's control socket, through the command registry to the virtual NC's
// commands. Properties: every line gets exactly one answer, an object with "ok" true, or
// false with a non-empty "error"; nothing is written outside the installation.

#include "FuzzSupport.h"
#include "FuzzSandbox.h"

#include "ControlCommandRegistry.h"
#include "NcCommands.h"
#include "VirtualNc.h"

#include <QJsonDocument>

#include <memory>

namespace {

const QString kInstall = QStringLiteral("install");

void checkLine(const QByteArray& line)
{
    int answers = 0;
    QJsonObject answer;
    const CControlResponder responder([&](const QJsonObject& sent) {
        ++answers;
        answer = sent;
    });
    CControlCommandRegistry::instance().dispatchLine(line, responder);
    const QString text = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    FUZZ_REQUIRE(answers == 1, QStringLiteral("%1 answers to \"%2\"").arg(answers).arg(QString::fromUtf8(line)));
    FUZZ_REQUIRE(answer.value(QStringLiteral("ok")).isBool(), QStringLiteral("answer without \"ok\": ") + text);
    if (!answer.value(QStringLiteral("ok")).toBool())
        FUZZ_REQUIRE(!answer.value(QStringLiteral("error")).toString().isEmpty(), QStringLiteral("refusal without a reason: ") + text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzEnsureApplication();
    static CFuzzSandbox sandbox({kInstall});
    // A fresh machine for every input, so that a finding replays from its input alone.
    std::unique_ptr<CNcCommands> commands;
    CVirtualNc::resetInstance();
    sandbox.reset(kInstall);
    QString errInfo;
    FUZZ_REQUIRE(CVirtualNc::initInstance(sandbox.path(kInstall), QStringLiteral(GLEANIX_SOURCE_DIR "/config/machine.json"), errInfo),
                 QStringLiteral("the virtual NC does not start: ") + errInfo);
    commands = std::make_unique<CNcCommands>();

    for (const QByteArray& line : FuzzBytes(data, size).split('\n'))
        checkLine(line);
    commands.reset();
    CVirtualNc::resetInstance();
    const QStringList stray = sandbox.strayEntries();
    FUZZ_REQUIRE(stray.isEmpty(), QStringLiteral("written beside the installation: ") + stray.join(QLatin1Char(' ')));
    return 0;
}
