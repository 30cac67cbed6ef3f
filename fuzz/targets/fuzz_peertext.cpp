// Peer texts the server library reports for its clients ("family:address:port"), kept in the
// plug-in's client registry. Properties: the parts of an accepted text, joined again, read as
// the same parts; a
// connection report followed by its disconnection leaves the registry as it was.

#include "FuzzSupport.h"

#include "ClientRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString peer = QString::fromUtf8(FuzzBytes(data, size));
    ClientInfo info;
    if (ParsePeer(peer, info)) {
        const QString joined = info.family + QLatin1Char(':') + info.address + QLatin1Char(':') + QString::number(info.port);
        ClientInfo again;
        FUZZ_REQUIRE(ParsePeer(joined, again) && again.family == info.family && again.address == info.address
                         && again.port == info.port,
                     QStringLiteral("\"%1\" taken apart as \"%2\", read again differently").arg(peer, joined));
        FUZZ_REQUIRE(!info.family.contains(QLatin1Char(':')), QStringLiteral("family of \"%1\"").arg(peer));
    }
    const int before = GetClientList().size();
    const bool added = UpdateClientList(peer, QStringLiteral("Ping"), false);
    if (added)
        FUZZ_REQUIRE(GetClientList().size() == before + 1 || GetClientList().size() == before,
                     QStringLiteral("registry grew by more than one client"));
    UpdateClientList(peer, QStringLiteral("Ping"), true);
    FUZZ_REQUIRE(GetClientList().size() == before, QStringLiteral("\"%1\" stays registered after its disconnection").arg(peer));
    return 0;
}
