/*
 * Turns an argument text into form, property and value triples in two passes: parse first locates
 * the item markers, then hands the text between them to parseItem. One bad item rejects the whole
 * text and empties the list.
 */
#include "GfwPropertyItem.h"

#include <QRegularExpression>

namespace {

// An item marker stands at the start of the text or after a blank and is followed by
// one blank; everything up to the blank before the next marker is the item.
const QRegularExpression& itemMarker()
{
    static const QRegularExpression marker(QStringLiteral("(?:^| )-slgfwprop\\d+ "));
    return marker;
}

bool parseItem(const QString& item, CGfwPropertyItem& property, QString& errInfo)
{
    const int nDot = item.indexOf(QLatin1Char('.'));
    const int nEquals = item.indexOf(QLatin1Char('='));
    // The first dot and the first equals sign count, so "frm.mode=a=b.c" gives frm, mode and
    // "a=b.c". Empty form or property names fail, an empty value passes.
    if (nDot <= 0 || nEquals <= nDot + 1) {
        errInfo = QStringLiteral("Property item \"%1\" is not of the form form.property=value").arg(item);
        return false;
    }
    property.formName = item.left(nDot);
    property.propertyName = item.mid(nDot + 1, nEquals - nDot - 1);
    property.value = item.mid(nEquals + 1);
    return true;
}

} // namespace

bool CGfwPropertyItem::operator==(const CGfwPropertyItem& other) const
{
    return formName == other.formName && propertyName == other.propertyName && value == other.value;
}

bool CGfwPropertyItem::parse(const QString& args, QList<CGfwPropertyItem>& items, QString& errInfo)
{
    items.clear();
    QString text = args;
    // Only one blank goes; a further one belongs to the last value.
    if (text.endsWith(QLatin1Char(' '))) {
        text.chop(1);
    }
    if (text.trimmed().isEmpty()) {
        return true;
    }

    QList<QRegularExpressionMatch> markers;
    QRegularExpressionMatchIterator it = itemMarker().globalMatch(text);
    while (it.hasNext()) {
        markers.append(it.next());
    }
    if (markers.isEmpty() || markers.first().capturedStart() != 0) {
        errInfo = QStringLiteral("Argument text \"%1\" does not start with a -slgfwprop item").arg(args);
        return false;
    }

    for (int i = 0; i < markers.size(); ++i) {
        const int nStart = markers.at(i).capturedEnd();
        // In "-slgfwprop1 a.b=x y -slgfwprop2 c.d=3" the first item runs from 12 to 19, where the
        // blank of the next marker begins, giving "a.b=x y".
        const int nEnd = i + 1 < markers.size() ? markers.at(i + 1).capturedStart() : text.size();
        CGfwPropertyItem property;
        if (!parseItem(text.mid(nStart, nEnd - nStart), property, errInfo)) {
            items.clear();
            return false;
        }
        items.append(property);
    }
    return true;
}
