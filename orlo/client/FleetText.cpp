/*
 * Rewrites text so that it can be drawn as visible characters, and shortens it. Both display
 * functions share one loop in displayed(), which asks needsEscape() about each UTF-16 unit and
 * lets escaped() spell those that must not pass; the inId flag selects the stricter rule for
 * identifiers.
 */
#include "FleetText.h"

bool CFleetText::needsEscape(ushort unit, bool inId)
{
    if (unit < 0x20 || (unit >= 0x7f && unit <= 0x9f))
        return true;
    // Bidi marks, embeddings, overrides and isolates; zero-width characters;
    // line and paragraph separators; a byte-order mark; surrogates (a valid
    // pair is let through by displayed()).
    if (unit == 0x061c || (unit >= 0x200b && unit <= 0x200f) || (unit >= 0x2028 && unit <= 0x202e)
        || (unit >= 0x2066 && unit <= 0x2069) || unit == 0xfeff || (unit >= 0xd800 && unit <= 0xdfff))
        return true;
    if (!inId)
        return false;
    const bool plain = (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9')
        || unit == '-' || unit == '_' || unit == '.';
    return !plain;
}

QString CFleetText::escaped(ushort unit)
{
    if (unit == '\\')
        return QStringLiteral("\\\\");
    // The digit count is fixed, two here and four below, so the end of an escape is clear even
    // when a hex digit follows: 0x1b gives \x1b.
    if (unit < 0x80)
        return QStringLiteral("\\x%1").arg(unit, 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
}

QString CFleetText::displayed(const QString& text, bool inId)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort unit = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() && !inId) {
            out += c;
            out += text.at(++i);
        } else if (unit == '\\' || needsEscape(unit, inId)) {
            out += escaped(unit);
        } else {
            out += c;
        }
    }
    return out;
}

QString CFleetText::display(const QString& text)
{
    return displayed(text, false);
}

QString CFleetText::displayId(const QString& id)
{
    return displayed(id, true);
}

QString CFleetText::cut(const QString& text, int maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    const bool splitsPair = maxUnits > 0 && text.at(maxUnits - 1).isHighSurrogate();
    return text.left(splitsPair ? maxUnits - 1 : maxUnits);
}
