// The Operate version file versions.xml, and the machine configuration document that carries
// its version. Properties: the codes are the documented ones; a version read is trimmed and
// comes back unchanged from the document, which is well-formed XML.

#include "FuzzSupport.h"
#include "FuzzXml.h"

#include "api/MachineInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString file = FuzzInputFile(QStringLiteral("versions.xml"), data, size);
    QString version;
    const int result = CMachineInfo::readVersion(file, version);
    if (result != 0) {
        FUZZ_REQUIRE(result == -96, QStringLiteral("readVersion gave %1 for a readable file").arg(result));
        return 0;
    }
    FUZZ_REQUIRE(version == version.trimmed(), QStringLiteral("version \"%1\" not trimmed").arg(version));
    MachineInfoType info;
    info.version = version;
    QString document;
    QString errInfo;
    const bool appended = CMachineInfo::appendMachineConfigXml(info, document, errInfo);
    if (!FuzzXmlCarries(version)) {
        FUZZ_REQUIRE(!appended && document.isEmpty(), QStringLiteral("a version XML cannot carry was not refused"));
        return 0;
    }
    FUZZ_REQUIRE(appended, QStringLiteral("machine configuration refused: ") + errInfo);
    const QString mismatch = FuzzXmlMismatch(document, QStringLiteral("Version"), {version});
    FUZZ_REQUIRE(mismatch.isEmpty(), QStringLiteral("machine configuration: ") + mismatch);
    return 0;
}
