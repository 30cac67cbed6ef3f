#pragma once

#include <QStringList>

#include <functional>

class CControlResponder;
class CFormWidgets;
class CHostShell;
class QWidget;

// The operator's control commands on the widgets of the form in front: widgets
// (list them), click (buttons, radio buttons, check boxes), type (input fields),
// tick (a check cell of a grid), pick (an entry of a selection field or of a
// grid's selection cell), cell (make a grid cell the current one), expand and
// select (a tree item, named by its text on each level). Widgets are addressed as CFormWidgets describes. Each
// action goes the way the operator's own input goes, so the form sees the same
// signals; a refused command changes nothing.
class COperatorCommands
{
public:
    explicit COperatorCommands(CHostShell* pShell);
    // Removes the commands from the registry again.
    ~COperatorCommands();

    COperatorCommands(const COperatorCommands&) = delete;
    COperatorCommands& operator=(const COperatorCommands&) = delete;

private:
    void addWidgets();
    void addClick();
    void addType();
    // tick and cell: an action on one cell of a grid.
    using CellAction = void (*)(const CFormWidgets& widgets, QWidget* pWidget, int nRow, int nCol, QString& errInfo);
    void addCellCommand(const QString& name, CellAction action);
    void addPick();
    using TreeItemAction =
        std::function<void(const CFormWidgets& widgets, QWidget* pWidget, const QStringList& texts, QString& errInfo)>;
    void addTreeItem(const QString& name, const TreeItemAction& action);
    // Runs the action on the form in front with the widget at the address and
    // answers with the shell's state and the widget as it is afterwards.
    using WidgetAction = std::function<void(const CFormWidgets& widgets, QWidget* pWidget, QString& errInfo)>;
    void runOnWidget(const QString& address, const WidgetAction& action, const CControlResponder& responder) const;
    void add(const QString& name, const QString& usage,
             std::function<void(const QStringList& args, const CControlResponder& responder)> handler);

    CHostShell* m_pShell = nullptr;
    QStringList m_commands;
};
