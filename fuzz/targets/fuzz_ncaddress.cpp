// NC addresses as clients, request files and the control socket write them. Property: an
// accepted address keeps what it says when written back in canonical form.

#include "FuzzSupport.h"

#include "NcAddress.h"
#include "NcErrors.h"

#include <QStringList>

namespace {

// Writes the parts in a fixed order: unit, tool, numbers, count. Path P with unit 1, numbers 3 and
// 4 and count 2 becomes "P[u1,3,4,#2]"; with no parts the path stands alone, without brackets.
QString canonical(const CNcAddress& address)
{
    QStringList parts;
    if (address.hasUnit())
        parts.append(QStringLiteral("u%1").arg(address.unit()));
    if (address.hasTool())
        parts.append(QStringLiteral("c%1").arg(address.tool()));
    for (int number : address.numbers())
        parts.append(QString::number(number));
    if (address.hasCount())
        parts.append(QStringLiteral("#%1").arg(address.count()));
    return parts.isEmpty() ? address.path() : QStringLiteral("%1[%2]").arg(address.path(), parts.join(QLatin1Char(',')));
}

// Compares the values the getters return, not whether a unit, tool or count was written out.
bool sameAddress(const CNcAddress& a, const CNcAddress& b)
{
    return a.path() == b.path() && a.unit() == b.unit() && a.tool() == b.tool() && a.numbers() == b.numbers()
        && a.count() == b.count();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(FuzzBytes(data, size));
    CNcAddress address;
    // Refused texts end here, since the property covers accepted addresses only.
    if (CNcAddress::parse(text, address) != NcError::Ok)
        return 0;
    // canonical() puts its own bracket after the path, so a '[' left in the path would make the
    // written text ambiguous.
    FUZZ_REQUIRE(!address.path().isEmpty() && !address.path().contains(QLatin1Char('[')),
                 QStringLiteral("accepted path \"%1\"").arg(address.path()));
    FUZZ_REQUIRE(address.numbers().size() <= 3, QStringLiteral("more than three numbers in %1").arg(text));
    for (int number : address.numbers())
        FUZZ_REQUIRE(number >= 0, QStringLiteral("negative number in %1").arg(text));
    const QString written = canonical(address);
    CNcAddress again;
    // The && matters: the second address is compared only once its parse has succeeded.
    FUZZ_REQUIRE(CNcAddress::parse(written, again) == NcError::Ok && sameAddress(address, again),
                 QStringLiteral("\"%1\" written back as \"%2\" reads differently").arg(text, written));
    return 0;
}
