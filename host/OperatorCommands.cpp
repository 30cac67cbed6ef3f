/*
 * Registers text commands that operate the widgets of the form in front and takes them out of the
 * registry again on destruction. Apart from the plain listing of widgets, a handler checks its
 * arguments and hands runOnWidget a lambda, which looks up the form and the widget by address when
 * the action runs. The helpers above the class then check kind, reachability and bounds before
 * they touch the widget. A refusal travels as text in errInfo next to a null or false result, and
 * the callers stop there. The handlers keep a raw pointer to the shell, so the shell must outlive
 * this object.
 */
#include "OperatorCommands.h"

#include "ControlCommandRegistry.h"
#include "FormWidgets.h"
#include "HostShell.h"
#include "OperatorAction.h"
#include "SlGfwDialogForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

namespace {

// Accepted only as the third argument of the type command, and compared exactly.
const QString EnterFlag = QStringLiteral("--enter");
// Between the texts of a tree item's levels in messages.
const QString ItemSeparator = QStringLiteral(" > ");

// The form that takes the operator's input, or null with errInfo.
SlGfwDialogForm* inputForm(const CHostShell* pShell, QString& errInfo)
{
    // A form counts only while the dialog area is shown; one that lies behind the machine area is
    // treated as none, with its own message.
    SlGfwDialogForm* pForm = pShell->isDialogAreaShown() ? pShell->activeForm() : nullptr;
    if (!pShell->isDialogAreaShown()) {
        errInfo = QStringLiteral("the machine area is shown; no form takes input");
    } else if (pForm == nullptr) {
        errInfo = QStringLiteral("no form is shown");
    }
    return pForm;
}

// Non-negative whole numbers: row, column and entry indexes count from 0.
bool parseIndexes(const QStringList& texts, QList<int>& indexes)
{
    // On false the list may already hold the numbers before the bad one: "2" and "-1" leave 2 in
    // it, so callers must drop it. Texts such as "1.5", an empty text or a number too large for
    // int fail in toInt.
    for (const QString& text : texts) {
        bool bOk = false;
        const int nValue = text.toInt(&bOk);
        if (!bOk || nValue < 0) {
            return false;
        }
        indexes.append(nValue);
    }
    return true;
}

// Builds the refusal for a widget of the wrong kind. It names the real class, so a label addressed
// by click reads "... is a QLabel, not a button".
QString kindRefusal(const CFormWidgets& widgets, QWidget* pWidget, const QString& expected)
{
    // The three texts go in with one arg call, so a percent sign with a digit inside the address
    // is not taken for a placeholder.
    return QStringLiteral("%1 is a %2, not %3")
        .arg(widgets.describe(pWidget).value(QStringLiteral("address")).toString(),
             QString::fromLatin1(pWidget->metaObject()->className()), expected);
}

// sendEvent delivers before it returns, so the events can live on the stack and the slots run by
// the press are done before the release goes out. The edit widgets insert the event's text; the
// key code matters for special keys and shortcuts.
void sendKey(QWidget* pWidget, int nKey, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier, text);
    QApplication::sendEvent(pWidget, &press);
    QKeyEvent release(QEvent::KeyRelease, nKey, Qt::NoModifier, text);
    QApplication::sendEvent(pWidget, &release);
}

// Key by key, as from a keyboard: a line break is the Return key.
void typeText(QWidget* pWidget, const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            sendKey(pWidget, Qt::Key_Return, QStringLiteral("\r"));
        } else {
            // Qt's key codes for printable ASCII equal the upper-case character: 'a' (0x61)
            // becomes 0x41, which is Qt::Key_A, while the text stays "a". 'é' gives 0xC9, beyond
            // 0x80, and a tab is not printable; both go out as Key_unknown with their text, so a
            // tab does not act as the Tab key.
            const ushort nCode = c.toUpper().unicode();
            sendKey(pWidget, nCode < 0x80 && c.isPrint() ? static_cast<int>(nCode) : static_cast<int>(Qt::Key_unknown), QString(c));
        }
    }
}

// True when the widget is an input field; bReadOnly tells whether the operator
// may write in it.
bool prepareTyping(QWidget* pWidget, bool& bReadOnly)
{
    // The three classes have no common base with isReadOnly, so each is tried in turn. A spin box
    // or an editable combo box is none of them and is refused, although it contains a line edit.
    if (auto* pLineEdit = qobject_cast<QLineEdit*>(pWidget)) {
        bReadOnly = pLineEdit->isReadOnly();
    } else if (auto* pTextEdit = qobject_cast<QTextEdit*>(pWidget)) {
        bReadOnly = pTextEdit->isReadOnly();
    } else if (auto* pPlainEdit = qobject_cast<QPlainTextEdit*>(pWidget)) {
        bReadOnly = pPlainEdit->isReadOnly();
    } else {
        // bReadOnly is left untouched here, so the caller must look at the return value first.
        return false;
    }
    return true;
}

// The field gets the focus as from the operator's touch, with all its text selected
// so that typing replaces it.
void selectAllText(QWidget* pWidget)
{
    // The window is activated first because keyboard focus takes effect only in the active window.
    pWidget->window()->activateWindow();
    pWidget->setFocus(Qt::MouseFocusReason);
    // Called by name, since selectAll is a slot of each class prepareTyping accepts but not of
    // QWidget.
    QMetaObject::invokeMethod(pWidget, "selectAll");
}

// The operator picks an entry from the open list: the field changes to it and
// reports it as chosen, even when it was the current one already.
void chooseEntry(QComboBox* pCombo, int nIndex)
{
    // setCurrentIndex reports only a real change and never emits activated, which Qt keeps for
    // user choices; hence the two signals by hand. The index is set first so that their slots
    // already read the new entry.
    pCombo->setCurrentIndex(nIndex);
    emit pCombo->activated(nIndex);
    emit pCombo->textActivated(pCombo->itemText(nIndex));
}

// Checks only the upper bound, as parseIndexes has already refused negative numbers. With 3
// entries 0 to 2 pass and 3 is refused; an empty list refuses every index.
bool chooseEntryChecked(QComboBox* pCombo, const QString& address, int nIndex, QString& errInfo)
{
    if (nIndex >= pCombo->count()) {
        errInfo = QStringLiteral("%1 has %2 entries; there is no entry %3").arg(address).arg(pCombo->count()).arg(nIndex);
        return false;
    }
    chooseEntry(pCombo, nIndex);
    return true;
}

QString cellName(const QString& address, int nRow, int nCol)
{
    // The numbers are filled in before the address, so nothing in the address can be mistaken for
    // a placeholder still open.
    return QStringLiteral("cell %1,%2 of %3").arg(nRow).arg(nCol).arg(address);
}

// The widget as the kind the action needs, when the operator can reach it; null with
// errInfo otherwise.
template <class Kind>
Kind* reachAs(const CFormWidgets& widgets, QWidget* pWidget, const QString& kindName, QString& errInfo)
{
    // The cast also accepts subclasses of Kind. Kind is tested before reachability, so a wrong
    // widget is reported as such even when it is out of reach as well.
    auto* pKind = qobject_cast<Kind*>(pWidget);
    if (pKind == nullptr) {
        errInfo = kindRefusal(widgets, pWidget, kindName);
        return nullptr;
    }
    return widgets.isReachable(pKind, errInfo) ? pKind : nullptr;
}

// The grid's cell the operator can reach, or false with errInfo.
bool reachCell(const CFormWidgets& widgets, QWidget* pWidget, int nRow, int nCol, QTableWidget*& pGrid,
               QString& errInfo)
{
    // pGrid can be set even when the cell is refused further down, so callers use it only after
    // true.
    pGrid = reachAs<QTableWidget>(widgets, pWidget, QStringLiteral("a grid"), errInfo);
    if (pGrid == nullptr) {
        return false;
    }
    const QString address = widgets.describe(pGrid).value(QStringLiteral("address")).toString();
    // A grid of 4 rows and 3 columns accepts rows 0 to 3 and columns 0 to 2. An empty grid refuses
    // every cell here, before item or cellWidget is asked.
    if (nRow >= pGrid->rowCount() || nCol >= pGrid->columnCount()) {
        errInfo = QStringLiteral("there is no %1 (rows %2, columns %3)")
                      .arg(cellName(address, nRow, nCol))
                      .arg(pGrid->rowCount())
                      .arg(pGrid->columnCount());
        return false;
    }
    // The table would accept a hidden column as current, but the operator has no way to touch it.
    if (pGrid->isColumnHidden(nCol)) {
        errInfo = QStringLiteral("column %1 of %2 is hidden").arg(nCol).arg(address);
        return false;
    }
    return true;
}

// The operator's click on a check cell: the cell becomes current, then the view
// writes the new check state through the model, as the grid's delegate does.
void tickCell(const CFormWidgets& widgets, QWidget* pWidget, int nRow, int nCol, QString& errInfo)
{
    QTableWidget* pGrid = nullptr;
    if (!reachCell(widgets, pWidget, nRow, nCol, pGrid, errInfo)) {
        return;
    }
    const QString cell = cellName(widgets.describe(pGrid).value(QStringLiteral("address")).toString(), nRow, nCol);
    const QTableWidgetItem* pItem = pGrid->item(nRow, nCol);
    // A cell that was never filled has no item at all. An item without a check box returns an
    // invalid value for this role, which tells it from an unchecked one, whose value 0 is valid.
    if (pItem == nullptr || !pItem->data(Qt::CheckStateRole).isValid()) {
        errInfo = QStringLiteral("%1 is not a check cell").arg(cell);
        return;
    }
    // Both flags are needed: Qt's own delegate ignores a click on an item that lacks either of
    // them.
    if (!pItem->flags().testFlag(Qt::ItemIsUserCheckable) || !pItem->flags().testFlag(Qt::ItemIsEnabled)) {
        errInfo = QStringLiteral("%1 is read-only").arg(cell);
        return;
    }
    // Anything but fully checked counts as not checked, so a partially checked cell becomes
    // checked. The state is read before the cell becomes current, because that step can run slots
    // of the form.
    const bool bChecked = pItem->data(Qt::CheckStateRole).toInt() == Qt::Checked;
    pGrid->setCurrentCell(nRow, nCol);
    pGrid->model()->setData(pGrid->model()->index(nRow, nCol), bChecked ? Qt::Unchecked : Qt::Checked,
                            Qt::CheckStateRole);
}

// Picks in a cell whose combo box was placed as a cell widget; the item of the cell plays no part.
void pickCellEntry(const CFormWidgets& widgets, QWidget* pWidget, int nRow, int nCol, int nIndex, QString& errInfo)
{
    QTableWidget* pGrid = nullptr;
    if (!reachCell(widgets, pWidget, nRow, nCol, pGrid, errInfo)) {
        return;
    }
    const QString cell = cellName(widgets.describe(pGrid).value(QStringLiteral("address")).toString(), nRow, nCol);
    // A cell without a widget gives null, which the cast passes on, so it ends in the same refusal
    // as a cell with another kind of widget.
    auto* pCombo = qobject_cast<QComboBox*>(pGrid->cellWidget(nRow, nCol));
    if (pCombo == nullptr) {
        errInfo = QStringLiteral("%1 is not a selection cell").arg(cell);
        return;
    }
    if (!pCombo->isEnabled()) {
        errInfo = QStringLiteral("%1 is read-only").arg(cell);
        return;
    }
    pGrid->setCurrentCell(nRow, nCol);
    chooseEntryChecked(pCombo, cell, nIndex, errInfo);
}

// The operator's touch on a cell: it becomes the current one, whatever it holds.
void moveToCell(const CFormWidgets& widgets, QWidget* pWidget, int nRow, int nCol, QString& errInfo)
{
    QTableWidget* pGrid = nullptr;
    if (reachCell(widgets, pWidget, nRow, nCol, pGrid, errInfo)) {
        pGrid->setCurrentCell(nRow, nCol);
    }
}

// Compares the first column exactly, including case. Hidden children are skipped as the operator
// can't see them, and of several siblings with the same text the first shown one wins.
QTreeWidgetItem* childWithText(const QTreeWidgetItem* pParent, const QString& text)
{
    for (int nChild = 0; nChild < pParent->childCount(); ++nChild) {
        if (!pParent->child(nChild)->isHidden() && pParent->child(nChild)->text(0) == text) {
            return pParent->child(nChild);
        }
    }
    return nullptr;
}

// The tree item the operator reaches through the shown texts, from a top-level
// item down through opened ones; null with errInfo.
QTreeWidgetItem* reachTreeItem(const CFormWidgets& widgets, QWidget* pWidget, const QStringList& texts,
                               QString& errInfo)
{
    auto* pTree = reachAs<QTreeWidget>(widgets, pWidget, QStringLiteral("a tree"), errInfo);
    if (pTree == nullptr) {
        return nullptr;
    }
    const QString address = widgets.describe(pTree).value(QStringLiteral("address")).toString();
    // Starting at the invisible root lets top-level items be looked up the same way as deeper
    // ones. It is not shown and can't be opened, so the test for a closed item leaves it out.
    QTreeWidgetItem* pItem = pTree->invisibleRootItem();
    QStringList reached;
    for (const QString& text : texts) {
        // Only the items above the target must be open. For A, B, C the loop wants A open before
        // it looks for B, and B open before C, but C may be closed, which expand depends on.
        if (pItem != pTree->invisibleRootItem() && !pItem->isExpanded()) {
            errInfo = QStringLiteral("%1 of %2 is closed; expand it first").arg(reached.join(ItemSeparator), address);
            return nullptr;
        }
        pItem = childWithText(pItem, text);
        // Added before the null test so that the message includes the text that was not found, as
        // in "A > X".
        reached.append(text);
        if (pItem == nullptr) {
            errInfo = QStringLiteral("%1 has no item %2").arg(address, reached.join(ItemSeparator));
            return nullptr;
        }
    }
    // An empty list of texts would end at the invisible root; addTreeItem rules that out by asking
    // for at least one.
    return pItem;
}

// Follows the rule by which the tree draws the indicator. ShowIndicator counts even without
// children, because a form may fill the item only when it is opened; DontShowIndicator refuses
// even an item that has some.
bool canOpen(const QTreeWidgetItem* pItem)
{
    switch (pItem->childIndicatorPolicy()) {
    case QTreeWidgetItem::ShowIndicator:
        return true;
    case QTreeWidgetItem::DontShowIndicatorWhenChildless:
        return pItem->childCount() > 0;
    default:
        return false;
    }
}

// The operator opens the item with its indicator, as an already opened one stays.
void expandTreeItem(const CFormWidgets& widgets, QWidget* pWidget, const QStringList& texts, QString& errInfo)
{
    QTreeWidgetItem* pItem = reachTreeItem(widgets, pWidget, texts, errInfo);
    // With null, errInfo is already set. An item already open leaves errInfo empty, so repeating
    // expand is no error.
    if (pItem == nullptr || pItem->isExpanded()) {
        return;
    }
    if (!canOpen(pItem)) {
        errInfo = QStringLiteral("%1 has nothing to open").arg(texts.join(ItemSeparator));
        return;
    }
    pItem->treeWidget()->expandItem(pItem);
}

// Items inside a closed parent are refused by reachTreeItem, so selecting never opens a branch on
// its own.
void selectTreeItem(const CFormWidgets& widgets, QWidget* pWidget, const QStringList& texts, QString& errInfo)
{
    if (QTreeWidgetItem* pItem = reachTreeItem(widgets, pWidget, texts, errInfo)) {
        pItem->treeWidget()->setCurrentItem(pItem);
    }
}

void pickEntry(const CFormWidgets& widgets, QWidget* pWidget, int nIndex, QString& errInfo)
{
    if (auto* pCombo = reachAs<QComboBox>(widgets, pWidget, QStringLiteral("a selection field"), errInfo)) {
        chooseEntryChecked(pCombo, widgets.describe(pCombo).value(QStringLiteral("address")).toString(), nIndex,
                           errInfo);
    }
}

} // namespace

// The shell is not owned. Registration happens right here, so a command can arrive as soon as the
// constructor is done.
COperatorCommands::COperatorCommands(CHostShell* pShell)
    : m_pShell(pShell)
{
    addWidgets();
    addClick();
    addType();
    addCellCommand(QStringLiteral("tick"), tickCell);
    addPick();
    addCellCommand(QStringLiteral("cell"), moveToCell);
    addTreeItem(QStringLiteral("expand"), expandTreeItem);
    addTreeItem(QStringLiteral("select"), selectTreeItem);
}

COperatorCommands::~COperatorCommands()
{
    // Handlers capture this, so they must leave the registry before the object goes. The list
    // holds only names the registry accepted from here, so a command of the same name registered
    // elsewhere stays.
    for (const QString& command : qAsConst(m_commands)) {
        CControlCommandRegistry::instance().remove(command);
    }
}

void COperatorCommands::add(const QString& name, const QString& usage,
                            std::function<void(const QStringList& args, const CControlResponder& responder)> handler)
{
    // The registry refuses a name already taken; such a name must not enter the list, or the
    // destructor would remove someone else's command.
    if (CControlCommandRegistry::instance().addDeferred(name, usage, std::move(handler))) {
        m_commands.append(name);
    }
}

// Only reads, so it answers straight from the handler and does not go through runOnWidget.
void COperatorCommands::addWidgets()
{
    CHostShell* pShell = m_pShell;
    add(QStringLiteral("widgets"), QStringLiteral("widgets"),
        [pShell](const QStringList& args, const CControlResponder& responder) {
            QString errInfo;
            SlGfwDialogForm* pForm = inputForm(pShell, errInfo);
            // Surplus arguments are reported before a missing form, so a wrong call gets the usage
            // text on any screen.
            if (!args.isEmpty()) {
                responder.fail(QStringLiteral("usage: widgets"));
            } else if (pForm == nullptr) {
                responder.fail(errInfo);
            } else {
                responder.reply(QJsonObject{{QStringLiteral("screen"), pShell->state().value(QStringLiteral("screen"))},
                                            {QStringLiteral("form"), pForm->objectName()},
                                            {QStringLiteral("widgets"), CFormWidgets(pForm).describe()}});
            }
        });
}

void COperatorCommands::addClick()
{
    add(QStringLiteral("click"), QStringLiteral("click WIDGET"),
        [this](const QStringList& args, const CControlResponder& responder) {
            if (args.size() != 1) {
                responder.fail(QStringLiteral("usage: click WIDGET (an object name or CLASS#N)"));
                return;
            }
            runOnWidget(
                args.first(),
                [](const CFormWidgets& widgets, QWidget* pWidget, QString& errInfo) {
                    auto* pButton = qobject_cast<QAbstractButton*>(pWidget);
                    if (pButton == nullptr) {
                        errInfo = kindRefusal(widgets, pWidget, QStringLiteral("a button"));
                    } else if (widgets.isReachable(pButton, errInfo)) {
                        pButton->click();
                    }
                },
                responder);
        });
}

void COperatorCommands::addType()
{
    add(QStringLiteral("type"), QStringLiteral("type WIDGET TEXT [--enter]"),
        [this](const QStringList& args, const CControlResponder& responder) {
            // The third argument is looked at only when there are three, so at(2) stays in range.
            // "type F abc def" is refused: a text with blanks must arrive as one argument.
            if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args.at(2) != EnterFlag)) {
                responder.fail(QStringLiteral("usage: type WIDGET TEXT [--enter] (replaces the field's text; "
                                              "--enter confirms it with the Return key)"));
                return;
            }
            // The flag becomes a final line break, which typeText turns into Return: "12" with the
            // flag sends 1, 2, Return. Line breaks inside the text are sent the same way.
            const QString text = args.at(1) + (args.size() == 3 ? QStringLiteral("\n") : QString());
            runOnWidget(
                args.first(),
                [text](const CFormWidgets& widgets, QWidget* pWidget, QString& errInfo) {
                    bool bReadOnly = false;
                    // Kind, read-only state and reachability are all settled before the first key,
                    // so a refused field keeps its text and does not take the focus.
                    if (!prepareTyping(pWidget, bReadOnly)) {
                        errInfo = kindRefusal(widgets, pWidget, QStringLiteral("an input field"));
                    } else if (bReadOnly) {
                        errInfo = QStringLiteral("%1 is read-only")
                                      .arg(widgets.describe(pWidget).value(QStringLiteral("address")).toString());
                    } else if (widgets.isReachable(pWidget, errInfo)) {
                        selectAllText(pWidget);
                        typeText(pWidget, text);
                    }
                },
                responder);
        });
}

// Serves the commands that differ only in what they do with a cell. The handler runs long after
// this call, so it holds its own copies of the usage text and the function pointer.
void COperatorCommands::addCellCommand(const QString& name, CellAction action)
{
    const QString usage = QStringLiteral("%1 GRID ROW COL").arg(name);
    add(name, usage, [this, usage, action](const QStringList& args, const CControlResponder& responder) {
        QList<int> indexes;
        // The count is checked first, so success means exactly two indexes: "2" and "0" after the
        // grid's address give row 2, column 0.
        if (args.size() != 3 || !parseIndexes(args.mid(1), indexes)) {
            responder.fail(QStringLiteral("usage: %1 (row and column from 0)").arg(usage));
            return;
        }
        runOnWidget(
            args.first(),
            [indexes, action](const CFormWidgets& widgets, QWidget* pWidget, QString& errInfo) {
                action(widgets, pWidget, indexes.at(0), indexes.at(1), errInfo);
            },
            responder);
    });
}

// One name serves two forms, told apart by the number of arguments: "pick C 1" gives the single
// index 1, "pick G 2 0 1" gives row 2, column 0, entry 1. Three arguments fit neither and are
// refused.
void COperatorCommands::addPick()
{
    add(QStringLiteral("pick"), QStringLiteral("pick GRID ROW COL INDEX | pick COMBO INDEX"),
        [this](const QStringList& args, const CControlResponder& responder) {
            QList<int> indexes;
            if ((args.size() != 2 && args.size() != 4) || !parseIndexes(args.mid(1), indexes)) {
                responder.fail(QStringLiteral("usage: pick GRID ROW COL INDEX | pick COMBO INDEX (all from 0)"));
                return;
            }
            runOnWidget(
                args.first(),
                [indexes](const CFormWidgets& widgets, QWidget* pWidget, QString& errInfo) {
                    if (indexes.size() == 3) {
                        pickCellEntry(widgets, pWidget, indexes.at(0), indexes.at(1), indexes.at(2), errInfo);
                    } else {
                        pickEntry(widgets, pWidget, indexes.at(0), errInfo);
                    }
                },
                responder);
        });
}

// Each argument after the address is one level's whole text, so a text with blanks must come as a
// single argument.
void COperatorCommands::addTreeItem(const QString& name, const TreeItemAction& action)
{
    const QString usage = QStringLiteral("%1 TREE ITEM [ITEM ...]").arg(name);
    add(name, usage, [this, usage, action](const QStringList& args, const CControlResponder& responder) {
        if (args.size() < 2) {
            responder.fail(QStringLiteral("usage: %1 (the item's text on each level, from the top)").arg(usage));
            return;
        }
        const QStringList texts = args.mid(1);
        runOnWidget(
            args.first(),
            [texts, action](const CFormWidgets& widgets, QWidget* pWidget, QString& errInfo) {
                action(widgets, pWidget, texts, errInfo);
            },
            responder);
    });
}

// Hands over two steps: one that acts and one that builds the answer. Both keep the address and
// not a widget pointer, because the action may close the form or rebuild its widgets. The form's
// name is passed between them through the shared string.
void COperatorCommands::runOnWidget(const QString& address, const WidgetAction& action,
                                    const CControlResponder& responder) const
{
    CHostShell* pShell = m_pShell;
    // The answer describes the widget only while its form is still in front.
    auto pFormName = std::make_shared<QString>();
    RunOperatorAction(
        pShell,
        [pShell, address, action, pFormName](QString& errInfo) {
            // Looked up when the action runs, not when the command arrives, so the form in front
            // at that moment counts.
            SlGfwDialogForm* pForm = inputForm(pShell, errInfo);
            if (pForm == nullptr) {
                return;
            }
            const CFormWidgets widgets(pForm);
            QWidget* pWidget = widgets.find(address, errInfo);
            if (pWidget != nullptr) {
                *pFormName = pForm->objectName();
                // The form's name is stored before this call, since the form may be gone after it.
                action(widgets, pWidget, errInfo);
            }
        },
        responder,
        [pShell, address, pFormName]() {
            QJsonObject answer = pShell->state();
            // The text put in here is dropped: a form or widget that has gone only means that the
            // answer carries no "widget".
            QString errInfo;
            SlGfwDialogForm* pForm = inputForm(pShell, errInfo);
            // A click that brings up a form of another name ends here, so a widget there with the
            // same address is not passed off as the one acted on.
            if (pForm != nullptr && pForm->objectName() == *pFormName) {
                const CFormWidgets widgets(pForm);
                if (QWidget* pWidget = widgets.find(address, errInfo)) {
                    answer.insert(QStringLiteral("widget"), widgets.describe(pWidget));
                }
            }
            return answer;
        });
}
