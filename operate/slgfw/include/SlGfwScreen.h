#pragma once

#include "SlGfwGlobal.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class SlGfwSoftkey;

// A named screen of a dialog: the place of one form, with a vertical softkey menu
// ("myVr") and a horizontal one ("myHu") of eight softkeys each, and the result slot of
// a modal call.
class SLGFW_EXPORT SlGfwScreen : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* MenuVertical = "myVr";
    static constexpr const char* MenuHorizontal = "myHu";
    static constexpr int SoftkeyCount = 8;

    // "myVr", "myHu".
    static QStringList menuNames();

    explicit SlGfwScreen(const QString& name, QObject* parent = nullptr);
    ~SlGfwScreen() override;

    QString name() const;

    // Softkey nIndex (1 to 8, 8 the lowest vertical one) of the menu, or null for an
    // unknown menu or index. A non-empty text must equal the softkey's text as well.
    SlGfwSoftkey* menuSoftkey(const QString& menuName, int nIndex, const QString& text = QString()) const;
    // The eight softkeys of a menu in index order; empty for an unknown menu.
    QList<SlGfwSoftkey*> menuSoftkeys(const QString& menuName) const;

    // The value that the pending execModalScreen of this screen returns.
    void setModalResult(const QVariant& result);
    bool hasModalResult() const;
    QVariant modalResult() const;
    void clearModalResult();

signals:
    void signalModalResultSet();

private:
    QString m_name;
    QList<SlGfwSoftkey*> m_verticalSoftkeys;
    QList<SlGfwSoftkey*> m_horizontalSoftkeys;
    QVariant m_modalResult;
    bool m_hasModalResult = false;
};
