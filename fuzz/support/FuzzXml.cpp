/*
 * Decides which texts XML can carry and compares the element texts of a finished document with
 * those expected.
 */
#include "FuzzXml.h"

#include <QXmlStreamReader>

bool FuzzXmlCarries(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair such as D83D DE00 is one character, so both halves are skipped; a surrogate
        // that gets past this is alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r')) || c.isSurrogate()
            || c.unicode() == 0xfffe || c.unicode() == 0xffff)
            return false;
    }
    return true;
}

QString FuzzXmlMismatch(const QString& document, const QString& elementName, const QStringList& expected)
{
    QXmlStreamReader reader(document);
    QStringList found;
    while (!reader.atEnd()) {
        // Reading consumes the element to its end, so a nested one of the same name joins the
        // outer text: "x" around "y" is found once, as "xy".
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == elementName)
            found.append(reader.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    // Checked first, because the texts found before an error could already match.
    if (reader.hasError())
        return QStringLiteral("not well-formed (%1 at %2): %3").arg(reader.errorString()).arg(reader.characterOffset()).arg(document);
    if (found != expected)
        return QStringLiteral("%1 texts [%2] instead of [%3]").arg(elementName, found.join(QLatin1String("|")),
                                                                  expected.join(QLatin1String("|")));
    return QString();
}
