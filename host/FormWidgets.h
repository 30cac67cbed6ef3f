#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class QWidget;

// The widgets of a form an operator works with (buttons, input fields, selection
// fields, labels, grids, lists, trees, PDF views), in the order the form created them. Each has
// an address: its object name when that is unique among them, else CLASS#N, N
// counting the listed widgets of that class from 0. A listed widget's own children
// (a grid's editors, a selection field's input line) are part of it and not listed.
class CFormWidgets
{
public:
    explicit CFormWidgets(QWidget* pForm);

    // Every listed widget as described by describe(QWidget*).
    QJsonArray describe() const;
    // Address, object name, class, visible/enabled as the operator sees them, and
    // what the kind shows: texts, check states, entries, grid cells.
    QJsonObject describe(QWidget* pWidget) const;

    // The widget with the address (object name or CLASS#N); null with errInfo.
    QWidget* find(const QString& address, QString& errInfo) const;
    // True when the operator can reach the widget (shown and enabled), else false
    // with errInfo.
    bool isReachable(QWidget* pWidget, QString& errInfo) const;

private:
    void collect(QWidget* pParent);
    QString addressOf(QWidget* pWidget) const;
    QList<QWidget*> withName(const QString& name) const;

    QWidget* m_pForm = nullptr;
    QList<QWidget*> m_widgets;
};
