/*
 * Lists a form's operator widgets once and then describes them as JSON or finds one by address.
 * The constructor fills the list through collect, and describe, find and addressOf all work on it,
 * so its order decides the N of a CLASS#N address. Widgets created later are not in it. The list
 * holds plain pointers, so an instance must not be used after a listed widget is deleted.
 */
#include "FormWidgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

QString className(const QWidget* pWidget)
{
    return QString::fromLatin1(pWidget->metaObject()->className());
}

// Tested by class name through the meta-object; derived classes match too.
bool isPdfView(const QWidget* pWidget)
{
    return pWidget->inherits("XpdfWidget");
}

// Decides where collect stops descending. The item view test takes in grids, lists and trees, and
// also other item views, for which describeKind adds no fields.
bool isOperatorWidget(const QWidget* pWidget)
{
    return qobject_cast<const QAbstractButton*>(pWidget) != nullptr || qobject_cast<const QLineEdit*>(pWidget) != nullptr
           || qobject_cast<const QTextEdit*>(pWidget) != nullptr
           || qobject_cast<const QPlainTextEdit*>(pWidget) != nullptr
           || qobject_cast<const QComboBox*>(pWidget) != nullptr || qobject_cast<const QLabel*>(pWidget) != nullptr
           || qobject_cast<const QAbstractItemView*>(pWidget) != nullptr
           || isPdfView(pWidget);
}

// The report's view: the file shown and the zoom the operator sees it at, read through
// its meta-object (the shell does not link the view's library; the plug-in brings it).
void describePdfView(QWidget* pView, QJsonObject& object)
{
    // These defaults are what gets reported if the view lacks one of the methods, as invokeMethod
    // then leaves the return argument untouched.
    QString fileName;
    double zoom = 0.0;
    double zoomPercent = 0.0;
    QMetaObject::invokeMethod(pView, "getFileName", Q_RETURN_ARG(QString, fileName));
    QMetaObject::invokeMethod(pView, "getZoom", Q_RETURN_ARG(double, zoom));
    QMetaObject::invokeMethod(pView, "getZoomPercent", Q_RETURN_ARG(double, zoomPercent), Q_ARG(int, 1));
    object.insert(QStringLiteral("file"), fileName);
    object.insert(QStringLiteral("zoom"), zoom);
    object.insert(QStringLiteral("zoomPercent"), zoomPercent);
}

QJsonArray comboEntries(const QComboBox* pCombo)
{
    QJsonArray entries;
    for (int nIndex = 0; nIndex < pCombo->count(); ++nIndex) {
        entries.append(pCombo->itemText(nIndex));
    }
    return entries;
}

// The index is -1 when nothing is selected. In an editable field the text is what stands in the
// input line, which may match none of the entries.
void describeCombo(const QComboBox* pCombo, QJsonObject& object)
{
    object.insert(QStringLiteral("entries"), comboEntries(pCombo));
    object.insert(QStringLiteral("current"), pCombo->currentIndex());
    object.insert(QStringLiteral("text"), pCombo->currentText());
}

// A cell that was never filled has no item and reads as empty text. A selection field placed in
// the cell replaces that text: with entries A and B and B chosen, the cell holds both entries,
// current 1 and text B.
QJsonObject describeCell(const QTableWidget* pGrid, int nRow, int nCol)
{
    const QTableWidgetItem* pItem = pGrid->item(nRow, nCol);
    QJsonObject cell{{QStringLiteral("text"), pItem != nullptr ? pItem->text() : QString()}};
    // Only items given a check state return a valid value here, so plain text cells get no
    // "checked" field. A partly checked item is reported as false.
    const QVariant checkState = pItem != nullptr ? pItem->data(Qt::CheckStateRole) : QVariant();
    if (checkState.isValid()) {
        cell.insert(QStringLiteral("checked"), checkState.toInt() == Qt::Checked);
    }
    if (const auto* pCombo = qobject_cast<const QComboBox*>(pGrid->cellWidget(nRow, nCol))) {
        describeCombo(pCombo, cell);
    }
    return cell;
}

// Hidden columns stay in the headers and in each row, so a position in those arrays is the grid's
// own column index. With the third of four columns hidden, hiddenColumns is [2] and each row still
// has four cells.
void describeGrid(const QTableWidget* pGrid, QJsonObject& object)
{
    QJsonArray headers;
    QJsonArray hiddenColumns;
    for (int nCol = 0; nCol < pGrid->columnCount(); ++nCol) {
        // Asked of the model because a column may have no header item; such a column yields its
        // number counted from 1, as the grid shows it.
        headers.append(pGrid->model()->headerData(nCol, Qt::Horizontal).toString());
        if (pGrid->isColumnHidden(nCol)) {
            hiddenColumns.append(nCol);
        }
    }
    QJsonArray cells;
    for (int nRow = 0; nRow < pGrid->rowCount(); ++nRow) {
        QJsonArray row;
        for (int nCol = 0; nCol < pGrid->columnCount(); ++nCol) {
            row.append(describeCell(pGrid, nRow, nCol));
        }
        cells.append(row);
    }
    object.insert(QStringLiteral("rows"), pGrid->rowCount());
    object.insert(QStringLiteral("columns"), pGrid->columnCount());
    object.insert(QStringLiteral("headers"), headers);
    object.insert(QStringLiteral("hiddenColumns"), hiddenColumns);
    object.insert(QStringLiteral("cells"), cells);
}

// Walks depth first from the invisible root that describeKind passes, so top-level items come out
// as the outer array. Children of collapsed items are included, only column 0 is read, and a leaf
// has no "children" field.
QJsonArray treeItems(const QTreeWidgetItem* pParent)
{
    QJsonArray items;
    for (int nChild = 0; nChild < pParent->childCount(); ++nChild) {
        const QTreeWidgetItem* pItem = pParent->child(nChild);
        QJsonObject item{{QStringLiteral("text"), pItem->text(0)},
                         {QStringLiteral("expanded"), pItem->isExpanded()},
                         {QStringLiteral("current"), pItem->treeWidget()->currentItem() == pItem}};
        if (pItem->childCount() > 0) {
            item.insert(QStringLiteral("children"), treeItems(pItem));
        }
        items.append(item);
    }
    return items;
}

void describeList(const QListWidget* pList, QJsonObject& object)
{
    QJsonArray items;
    for (int nRow = 0; nRow < pList->count(); ++nRow) {
        items.append(pList->item(nRow)->text());
    }
    object.insert(QStringLiteral("items"), items);
    // The row is -1 when the list has no current item.
    object.insert(QStringLiteral("current"), pList->currentRow());
}

void describeButton(const QAbstractButton* pButton, QJsonObject& object)
{
    object.insert(QStringLiteral("text"), pButton->text());
    object.insert(QStringLiteral("checkable"), pButton->isCheckable());
    if (pButton->isCheckable()) {
        object.insert(QStringLiteral("checked"), pButton->isChecked());
    }
}

// The fields a kind adds: what it shows and whether the operator may change it (a view
// is only read, through calls that the meta-object needs a non-const object for).
void describeKind(QWidget* pWidget, QJsonObject& object)
{
    if (const auto* pButton = qobject_cast<const QAbstractButton*>(pWidget)) {
        describeButton(pButton, object);
    } else if (const auto* pLineEdit = qobject_cast<const QLineEdit*>(pWidget)) {
        // displayText returns what is on screen, so a password field yields its mask characters
        // and not the input.
        object.insert(QStringLiteral("text"), pLineEdit->displayText());
        object.insert(QStringLiteral("readOnly"), pLineEdit->isReadOnly());
    } else if (const auto* pTextEdit = qobject_cast<const QTextEdit*>(pWidget)) {
        object.insert(QStringLiteral("text"), pTextEdit->toPlainText());
        object.insert(QStringLiteral("readOnly"), pTextEdit->isReadOnly());
    } else if (const auto* pPlainEdit = qobject_cast<const QPlainTextEdit*>(pWidget)) {
        object.insert(QStringLiteral("text"), pPlainEdit->toPlainText());
        object.insert(QStringLiteral("readOnly"), pPlainEdit->isReadOnly());
    } else if (const auto* pCombo = qobject_cast<const QComboBox*>(pWidget)) {
        describeCombo(pCombo, object);
    } else if (const auto* pLabel = qobject_cast<const QLabel*>(pWidget)) {
        object.insert(QStringLiteral("text"), pLabel->text());
    } else if (const auto* pGrid = qobject_cast<const QTableWidget*>(pWidget)) {
        describeGrid(pGrid, object);
    } else if (const auto* pList = qobject_cast<const QListWidget*>(pWidget)) {
        describeList(pList, object);
    } else if (const auto* pTree = qobject_cast<const QTreeWidget*>(pWidget)) {
        object.insert(QStringLiteral("items"), treeItems(pTree->invisibleRootItem()));
    } else if (isPdfView(pWidget)) {
        describePdfView(pWidget, object);
    }
}

} // namespace

// A null form leaves the list empty: describe then returns an empty array and find fails for any
// address.
CFormWidgets::CFormWidgets(QWidget* pForm)
    : m_pForm(pForm)
{
    if (m_pForm != nullptr) {
        collect(m_pForm);
    }
}

QJsonArray CFormWidgets::describe() const
{
    QJsonArray widgets;
    for (QWidget* pWidget : m_widgets) {
        widgets.append(describe(pWidget));
    }
    return widgets;
}

QJsonObject CFormWidgets::describe(QWidget* pWidget) const
{
    // isVisibleTo asks whether the widget would show if the form did, so a form not yet shown does
    // not make its widgets count as hidden. isEnabled is false as soon as a parent is disabled.
    QJsonObject object{
        {QStringLiteral("address"), addressOf(pWidget)},
        {QStringLiteral("name"), pWidget->objectName()},
        {QStringLiteral("class"), className(pWidget)},
        {QStringLiteral("visible"), pWidget->isVisibleTo(m_pForm)},
        {QStringLiteral("enabled"), pWidget->isEnabled()},
    };
    describeKind(pWidget, object);
    return object;
}

// Object names are tried before CLASS#N, so a widget whose name happens to look like an index
// address is found by that name. A name shared by several widgets is refused instead of picking
// the first.
QWidget* CFormWidgets::find(const QString& address, QString& errInfo) const
{
    const QString formName = m_pForm != nullptr ? m_pForm->objectName() : QString();
    const QList<QWidget*> named = withName(address);
    if (named.size() == 1) {
        return named.first();
    }
    if (named.size() > 1) {
        errInfo = QStringLiteral("%1 names %2 widgets of %3; address one as CLASS#N")
                      .arg(address)
                      .arg(named.size())
                      .arg(formName);
        return nullptr;
    }
    static const QRegularExpression classIndex(QStringLiteral("^(\\w+)#(\\d+)$"));
    const QRegularExpressionMatch match = classIndex.match(address);
    if (match.hasMatch()) {
        int nIndex = match.captured(2).toInt();
        for (QWidget* pWidget : m_widgets) {
            // The class test comes first, so the index counts down only on widgets of that class.
            // For QLabel#1 in the list QLabel, QLineEdit, QLabel, the first label lowers 1 to 0,
            // the input field is passed over, and the second label is returned.
            if (className(pWidget) == match.captured(1) && nIndex-- == 0) {
                return pWidget;
            }
        }
    }
    errInfo = QStringLiteral("%1 has no widget %2").arg(formName, address);
    return nullptr;
}

// Hidden is tested first, so a widget both hidden and disabled is reported as hidden. errInfo is
// left alone on success.
bool CFormWidgets::isReachable(QWidget* pWidget, QString& errInfo) const
{
    if (!pWidget->isVisibleTo(m_pForm)) {
        errInfo = QStringLiteral("%1 is hidden").arg(addressOf(pWidget));
        return false;
    }
    if (!pWidget->isEnabled()) {
        errInfo = QStringLiteral("%1 is disabled").arg(addressOf(pWidget));
        return false;
    }
    return true;
}

void CFormWidgets::collect(QWidget* pParent)
{
    for (QObject* pChild : pParent->children()) {
        auto* pWidget = qobject_cast<QWidget*>(pChild);
        // A dialog parented to the form is a window of its own and is left out with everything in
        // it.
        if (pWidget == nullptr || pWidget->isWindow()) {
            continue;
        }
        if (isOperatorWidget(pWidget)) {
            m_widgets.append(pWidget);
        } else {
            // Frames and other containers are not listed themselves, but their children take their
            // place in the order.
            collect(pWidget);
        }
    }
}

// The counterpart of find: a shared name falls through to CLASS#N because find would refuse it. N
// is the number of widgets of the same class listed before this one, so in QLabel, QLineEdit,
// QLabel the last is QLabel#1.
QString CFormWidgets::addressOf(QWidget* pWidget) const
{
    if (!pWidget->objectName().isEmpty() && withName(pWidget->objectName()).size() == 1) {
        return pWidget->objectName();
    }
    const QString name = className(pWidget);
    int nIndex = 0;
    for (QWidget* pOther : m_widgets) {
        if (pOther == pWidget) {
            break;
        }
        if (className(pOther) == name) {
            ++nIndex;
        }
    }
    return QStringLiteral("%1#%2").arg(name).arg(nIndex);
}

QList<QWidget*> CFormWidgets::withName(const QString& name) const
{
    QList<QWidget*> named;
    // Unnamed widgets have an empty object name, so an empty address would otherwise match them.
    if (name.isEmpty()) {
        return named;
    }
    for (QWidget* pWidget : m_widgets) {
        if (pWidget->objectName() == name) {
            named.append(pWidget);
        }
    }
    return named;
}
