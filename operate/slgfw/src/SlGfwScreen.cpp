/*
 * Gives a screen two softkey menus, created once with the screen, and a place for a modal result.
 * Softkeys are looked up by menu name and an index that counts from 1.
 */
#include "SlGfwScreen.h"

#include "SlGfwSoftkey.h"

namespace {

// The parent owns the softkeys, so the lists hold plain pointers that nobody deletes through them.
QList<SlGfwSoftkey*> createMenu(const QString& menuName, QObject* parent)
{
    QList<SlGfwSoftkey*> softkeys;
    for (int nIndex = 1; nIndex <= SlGfwScreen::SoftkeyCount; ++nIndex) {
        softkeys.append(new SlGfwSoftkey(menuName, nIndex, parent));
    }
    return softkeys;
}

} // namespace

QStringList SlGfwScreen::menuNames()
{
    return {QLatin1String(MenuVertical), QLatin1String(MenuHorizontal)};
}

SlGfwScreen::SlGfwScreen(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_verticalSoftkeys(createMenu(QLatin1String(MenuVertical), this))
    , m_horizontalSoftkeys(createMenu(QLatin1String(MenuHorizontal), this))
{
    setObjectName(name);
}

SlGfwScreen::~SlGfwScreen() = default;

QString SlGfwScreen::name() const
{
    return m_name;
}

SlGfwSoftkey* SlGfwScreen::menuSoftkey(const QString& menuName, int nIndex, const QString& text) const
{
    const QList<SlGfwSoftkey*> softkeys = menuSoftkeys(menuName);
    // An unknown menu name gave an empty list, so each index fails here. Index 1 reads position 0,
    // and the last valid index equals the list's size.
    if (nIndex < 1 || nIndex > softkeys.size()) {
        return nullptr;
    }
    SlGfwSoftkey* pSoftkey = softkeys.at(nIndex - 1);
    // An empty text matches any softkey; otherwise the label must be equal.
    if (!text.isEmpty() && pSoftkey->text() != text) {
        return nullptr;
    }
    return pSoftkey;
}

QList<SlGfwSoftkey*> SlGfwScreen::menuSoftkeys(const QString& menuName) const
{
    if (menuName == QLatin1String(MenuVertical)) {
        return m_verticalSoftkeys;
    }
    if (menuName == QLatin1String(MenuHorizontal)) {
        return m_horizontalSoftkeys;
    }
    return {};
}

void SlGfwScreen::setModalResult(const QVariant& result)
{
    // Value and flag are set before the signal, so a directly connected slot already reads the new
    // result. The separate flag lets even an invalid QVariant count as a result.
    m_modalResult = result;
    m_hasModalResult = true;
    emit signalModalResultSet();
}

bool SlGfwScreen::hasModalResult() const
{
    return m_hasModalResult;
}

QVariant SlGfwScreen::modalResult() const
{
    return m_modalResult;
}

void SlGfwScreen::clearModalResult()
{
    // Resets without a signal.
    m_modalResult = QVariant();
    m_hasModalResult = false;
}
