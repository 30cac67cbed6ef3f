/*
 * Exercises the SlGfw widgets and the image search of SlGfwBaseForm the way forms call them. The
 * widget tests build a widget on the stack, drive it through its public methods or simulated keys,
 * and compare its state and the signals caught by a QSignalSpy. The image tests set up a temporary
 * installation and publish it through CHmiInstallDirectory, which is process-wide and therefore
 * has to be cleared before the test ends. Table-driven tests take their rows from the _data method
 * of the same name.
 */
#include "GleanixLayout.h"

#include <HmiInstallDirectory.h>
#include <SlGfwBaseForm.h>
#include <SlGfwCheckBox.h>
#include <SlGfwComboBox.h>
#include <SlGfwLineEdit.h>
#include <SlGfwRadioButton.h>
#include <SlGfwTextEdit.h>
#include <SlGfwTreeWidget.h>

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The input widgets of the HMI widget set as the forms use them.
class TestSlGfwWidgets final : public QObject
{
    Q_OBJECT

private slots:
    void lineEditShowsAnUnconfirmedEntry();
    void lineEditSetValueAndTextChanged_data();
    void lineEditSetValueAndTextChanged();
    void readOnlyFieldsLookReadOnly_data();
    void readOnlyFieldsLookReadOnly();
    void comboFindsTextsAndReportsChanges();
    void comboAlignsItsEntries();
    void radioButtonsAreExclusiveInAGroup();
    void treeReportsItsOwnItems();
    void treeKeepsTextsOfHiddenColumns();
    void searchImageFileFindsInstalledImages();
    void searchImageFileRefusesNamesWithFolders_data();
    void searchImageFileRefusesNamesWithFolders();
};

void TestSlGfwWidgets::lineEditShowsAnUnconfirmedEntry()
{
    SlGfwLineEdit edit(QStringLiteral("8510"), nullptr, QStringLiteral("port"));
    edit.show();
    // The window has to be on screen before it is given focus and typed into.
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    // With the old text selected, the typed digits replace 8510; otherwise they would be added to
    // it.
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("9000"));
    // No Return yet: the entry is not confirmed but shown.
    QCOMPARE(edit.displayText(), QStringLiteral("9000"));
    QCOMPARE(edit.objectName(), QStringLiteral("port"));
}

void TestSlGfwWidgets::lineEditSetValueAndTextChanged_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    // setValue takes a QVariant, so each row pairs a type with the text it must turn into: the
    // number 8510 shows as 8510, 2.5 keeps its point, and an invalid variant clears the field.
    QTest::newRow("text") << QVariant(QStringLiteral("//NC/WKS.DIR")) << QStringLiteral("//NC/WKS.DIR");
    QTest::newRow("integer") << QVariant(8510) << QStringLiteral("8510");
    QTest::newRow("double") << QVariant(2.5) << QStringLiteral("2.5");
    QTest::newRow("invalid empties") << QVariant() << QString();
}

void TestSlGfwWidgets::lineEditSetValueAndTextChanged()
{
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    // The starting text differs from the expected text of each row, so setValue is a real change
    // every time and must report exactly once, even when it empties the field.
    SlGfwLineEdit edit(QStringLiteral("old"));
    // textChanged is overloaded; QOverload picks the signal that passes the widget along with the
    // text.
    QSignalSpy changes(&edit, QOverload<const QString&, QWidget*>::of(&SlGfwLineEdit::textChanged));
    edit.setValue(value);
    QCOMPARE(edit.displayText(), shown);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), shown);
    // QCOMPARE needs the same type on both sides, hence the cast to QWidget*.
    QCOMPARE(changes.at(0).at(1).value<QWidget*>(), static_cast<QWidget*>(&edit));
    edit.setReadOnly(true);
    QVERIFY(edit.isReadOnly());
}

void TestSlGfwWidgets::readOnlyFieldsLookReadOnly_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("line edit") << "line";
    QTest::newRow("text edit") << "text";
}

// A read-only field sits on the panel's background; editable again, it is an input field.
void TestSlGfwWidgets::readOnlyFieldsLookReadOnly()
{
    QFETCH(QString, kind);
    QWidget panel;
    QPalette panelPalette = panel.palette();
    // The panel gets a colour of its own so that it can be told apart from the input background;
    // the check on input below guards this assumption.
    panelPalette.setColor(QPalette::Window, QColor(0xd8, 0xdd, 0xe3));
    panel.setPalette(panelPalette);
    // The field is a child of the panel, which deletes it at the end of the test.
    QWidget* pField = kind == QLatin1String("line") ? static_cast<QWidget*>(new SlGfwLineEdit(&panel))
                                                    : static_cast<QWidget*>(new SlGfwTextEdit(&panel));
    // QLineEdit and QTextEdit share no base class with setReadOnly, so the call is chosen by type.
    // The method is not virtual in Qt: called through these pointers it runs Qt's own version, and
    // the field must notice the change without relying on a setReadOnly of its own.
    const auto setReadOnly = [pField](bool bReadOnly) {
        if (auto* pLine = qobject_cast<QLineEdit*>(pField)) {
            pLine->setReadOnly(bReadOnly);
        } else {
            qobject_cast<QTextEdit*>(pField)->setReadOnly(bReadOnly);
        }
    };
    // This is the application's palette for the widget's class, untouched by the colour set on the
    // panel.
    const QColor input = QApplication::palette(pField).color(QPalette::Base);
    QVERIFY(input != panelPalette.color(QPalette::Window));
    QCOMPARE(pField->palette().color(QPalette::Base), input);

    setReadOnly(true);
    QCOMPARE(pField->palette().color(QPalette::Base), panelPalette.color(QPalette::Window));
    // Switching back must restore the input colour instead of leaving the panel's colour in place.
    setReadOnly(false);
    QCOMPARE(pField->palette().color(QPalette::Base), input);
}

void TestSlGfwWidgets::comboFindsTextsAndReportsChanges()
{
    SlGfwComboBox combo(nullptr, QStringLiteral("ip"));
    combo.setEditable(false);
    // The policy is passed as a plain number; 0 has to arrive as QComboBox::NoInsert.
    combo.setInsertPolicy(0);
    QCOMPARE(combo.insertPolicy(), QComboBox::NoInsert);
    QSignalSpy changes(&combo, &SlGfwComboBox::valueChanged);
    combo.insertItems(0, {QStringLiteral("0.0.0.0"), QStringLiteral("192.0.2.5")});
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.findText(QStringLiteral("192.0.2.5"), Qt::MatchExactly), 1);
    QCOMPARE(combo.findText(QStringLiteral("10.0.0.1"), Qt::MatchExactly), -1);
    // The beginning of an entry is no match: 192.0.2 must not find 192.0.2.5.
    QCOMPARE(combo.findText(QStringLiteral("192.0.2"), Qt::MatchExactly), -1);
    // Filling an empty combo box selects its first entry, which may already have been reported.
    // Clearing the spy leaves just the change made below to be counted.
    changes.clear();
    combo.setCurrentText(QStringLiteral("192.0.2.5"));
    QCOMPARE(combo.currentText(), QStringLiteral("192.0.2.5"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<QWidget*>(), static_cast<QWidget*>(&combo));
    // Not an entry of a fixed list: nothing changes.
    combo.setCurrentText(QStringLiteral("10.0.0.1"));
    QCOMPARE(combo.currentText(), QStringLiteral("192.0.2.5"));
    QCOMPARE(changes.count(), 1);
}

void TestSlGfwWidgets::comboAlignsItsEntries()
{
    SlGfwComboBox combo;
    combo.insertItems(0, {QStringLiteral("a")});
    // The alignment is set between two insertions: it has to reach the entry already there as well
    // as the one added later.
    combo.setListAlignment(Qt::AlignRight);
    combo.insertItems(1, {QStringLiteral("b")});
    QCOMPARE(combo.itemData(0, Qt::TextAlignmentRole).toInt(), static_cast<int>(Qt::AlignRight));
    QCOMPARE(combo.itemData(1, Qt::TextAlignmentRole).toInt(), static_cast<int>(Qt::AlignRight));
    // A combo box has no line edit until it is editable, so the alignment must be remembered here
    // and applied when setEditable creates one.
    combo.setAlignmentOfLineEdit(Qt::AlignRight);
    combo.setEditable(true);
    QCOMPARE(combo.lineEdit()->alignment(), Qt::Alignment(Qt::AlignRight));
}

void TestSlGfwWidgets::radioButtonsAreExclusiveInAGroup()
{
    SlGfwRadioButton fine(QStringLiteral("FINE"));
    SlGfwRadioButton coarse(QStringLiteral("COARSE"));
    // The buttons have no common parent, so it is the group that makes them exclusive.
    QButtonGroup group;
    group.setExclusive(true);
    group.addButton(&fine);
    group.addButton(&coarse);
    QSignalSpy toggles(&fine, &QAbstractButton::toggled);
    fine.setChecked(true);
    coarse.setChecked(true);
    QVERIFY(!fine.isChecked());
    // The first toggle comes from checking fine, the second from the group unchecking it when
    // coarse is checked.
    QCOMPARE(toggles.count(), 2);

    SlGfwCheckBox enable;
    QSignalSpy states(&enable, &QCheckBox::stateChanged);
    enable.setChecked(true);
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.at(0).at(0).toInt(), static_cast<int>(Qt::Checked));
}

void TestSlGfwWidgets::treeReportsItsOwnItems()
{
    SlGfwTreeWidget tree(nullptr, QStringLiteral("tree"));
    tree.setColumnCount(2);
    auto* pDrive = new SlGfwTreeWidgetItem({QStringLiteral("NC Data"), QStringLiteral("//NC")});
    tree.addTopLevelItem(pDrive);
    auto* pFolder = new SlGfwTreeWidgetItem({QStringLiteral("WKS.DIR"), QStringLiteral("//NC/WKS.DIR")});
    pDrive->addChild(pFolder);
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(tree.topLevelItem(0), pDrive);
    QCOMPARE(pDrive->child(0), pFolder);
    QCOMPARE(pFolder->parent(), pDrive);

    // The signal is picked by its argument type, so that receivers get an SlGfwTreeWidgetItem and
    // need no cast.
    QSignalSpy expanded(&tree, QOverload<SlGfwTreeWidgetItem*>::of(&SlGfwTreeWidget::itemExpanded));
    QSignalSpy collapsed(&tree, QOverload<SlGfwTreeWidgetItem*>::of(&SlGfwTreeWidget::itemCollapsed));
    pDrive->setExpanded(true);
    pDrive->setExpanded(false);
    QCOMPARE(expanded.count(), 1);
    QCOMPARE(expanded.at(0).at(0).value<SlGfwTreeWidgetItem*>(), pDrive);
    QCOMPARE(collapsed.count(), 1);

    tree.setCurrentItem(pFolder);
    QCOMPARE(tree.currentItem(), pFolder);
    // Taking an item out hands it to the caller, who must delete it. The folder leaves before its
    // drive is deleted, so pTaken is freed just once.
    SlGfwTreeWidgetItem* pTaken = pDrive->takeChild(0);
    QCOMPARE(pTaken, pFolder);
    QCOMPARE(pDrive->childCount(), 0);
    delete pTaken;
    delete tree.takeTopLevelItem(0);
    QCOMPARE(tree.topLevelItemCount(), 0);
    // The folder was the current item; with the tree emptied, no pointer to a deleted item may
    // remain.
    QVERIFY(tree.currentItem() == nullptr);
}

void TestSlGfwWidgets::treeKeepsTextsOfHiddenColumns()
{
    SlGfwTreeWidget tree;
    tree.setColumnCount(3);
    tree.setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Path"), QStringLiteral("IsFolder")});
    // Hiding affects the display only: the path in column 1 must still be readable, so a hidden
    // column can carry data for an item.
    tree.setColumnHidden(1, true);
    auto* pItem = new SlGfwTreeWidgetItem({QStringLiteral("USB"), QStringLiteral("/media/usb"), QStringLiteral("1")});
    tree.addTopLevelItem(pItem);
    QVERIFY(tree.isColumnHidden(1));
    QCOMPARE(tree.topLevelItem(0)->text(1), QStringLiteral("/media/usb"));
}

void TestSlGfwWidgets::searchImageFileFindsInstalledImages()
{
    QTemporaryDir install;
    const QString hmiImages = install.path() + QLatin1Char('/') + QLatin1String(GleanixLayout::ImageDir);
    const QString oemImages = install.path() + QLatin1Char('/') + QLatin1String(GleanixLayout::OemImageDir);
    QVERIFY(QDir().mkpath(hmiImages) && QDir().mkpath(oemImages));
    // Empty files will do, as the search goes by name. fv_file.png exists for the HMI only,
    // fv_folder_closed.png in both folders, and fv_folder_opened.png in neither.
    for (const QString& file : {hmiImages + QStringLiteral("/fv_file.png"), hmiImages + QStringLiteral("/fv_folder_closed.png"),
                                oemImages + QStringLiteral("/fv_folder_closed.png")}) {
        QFile image(file);
        QVERIFY(image.open(QIODevice::WriteOnly));
    }
    CHmiInstallDirectory::set(install.path());
    SlGfwBaseForm form;
    QString path;
    QCOMPARE(form.searchImageFile(QStringLiteral("fv_file.png"), path, true), SlGfwBaseForm::NoError);
    QCOMPARE(path, hmiImages + QStringLiteral("/fv_file.png"));
    // The machine builder's image comes first, unless only the HMI's own are wanted.
    QCOMPARE(form.searchImageFile(QStringLiteral("fv_folder_closed.png"), path, true), SlGfwBaseForm::NoError);
    QCOMPARE(path, oemImages + QStringLiteral("/fv_folder_closed.png"));
    QCOMPARE(form.searchImageFile(QStringLiteral("fv_folder_closed.png"), path, false), SlGfwBaseForm::NoError);
    QCOMPARE(path, hmiImages + QStringLiteral("/fv_folder_closed.png"));
    QCOMPARE(form.searchImageFile(QStringLiteral("fv_folder_opened.png"), path, true), SlGfwBaseForm::ErrImageNotFound);
    // path still held the previous hit, so a failed search has to clear it.
    QVERIFY(path.isEmpty());
    // The image is still on disk and the form was created while the directory was set. Not finding
    // it now shows that the setting is read at the time of the search.
    CHmiInstallDirectory::set(QString());
    QCOMPARE(form.searchImageFile(QStringLiteral("fv_file.png"), path, true), SlGfwBaseForm::ErrImageNotFound);
}

void TestSlGfwWidgets::searchImageFileRefusesNamesWithFolders_data()
{
    QTest::addColumn<QString>("name");
    // Any folder part is refused, be it relative, absolute or written with a backslash. The name
    // .. has no separator at all and the empty name has no characters, so looking for slashes
    // would catch neither.
    QTest::newRow("parent folder") << QStringLiteral("../../../cfg/secret.png");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
    QTest::newRow("backslash") << QStringLiteral("..\\x.png");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("empty") << QString();
}

void TestSlGfwWidgets::searchImageFileRefusesNamesWithFolders()
{
    QFETCH(QString, name);
    QTemporaryDir install;
    CHmiInstallDirectory::set(install.path());
    SlGfwBaseForm form;
    // The old content shows that a refusal clears the output as well.
    QString path = QStringLiteral("stale");
    // The installation is empty, so a search would end in ErrImageNotFound; ErrBadImageName proves
    // that the name itself was turned down.
    QCOMPARE(form.searchImageFile(name, path, true), SlGfwBaseForm::ErrBadImageName);
    QVERIFY(path.isEmpty());
    // The temporary folder is removed on return, so the setting must not go on pointing to it in
    // the next row.
    CHmiInstallDirectory::set(QString());
}

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestSlGfwWidgets)
#include "tst_slgfwwidgets.moc"
