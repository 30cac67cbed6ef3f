// The work-offset axes map screen opened from the settings screen: the rows built from
// the stored map and the machine's axes, the default mapping by axis name and what the
// settings screen stores afterwards.

#include "FormHarness.h"
#include "LogCapture.h"
#include "SetupFormEnvironment.h"

#include "api/AxisInfoType.h"
#include "cfg/AppCfg.h"
#include "form/GleanixFormSettings.h"
#include "form/GleanixFormWofsMap.h"

#include <GfwDialogRuntime.h>
#include <SlGfwLineEdit.h>
#include <SlGrComboGridItem.h>
#include <SlGrGrid.h>

#include <QtTest>

#include <memory>

namespace {

// Drives the map screen from the settings screen and compares grid rows, the stored wofsaxes entry
// and the settings edit field. The map is text of six numbers for X-Y-Z-A-B-C, each the position
// of a machine axis counted from 1, with 0 for none. open() stores a map and an axis list before
// the settings screen appears. runMapScreen() then registers callbacks for the map and the
// question and presses the softkey that leads there. Tests collect the rows inside the callback,
// while the form is active, and compare most of them after the return.
const QString Settings = QStringLiteral("screenSettings");
const QString WofsMap = QStringLiteral("screenWofsMap");
const QString Message = QStringLiteral("screenMessage");
constexpr int MapSoftkey = 5;
constexpr int DefaultSoftkey = 1;
constexpr int CancelSoftkey = 7;
constexpr int OkSoftkey = 8;

// Axes by name; the type follows the name (A, B, C rotary, others linear).
QList<AxisInfoType> axes(const QStringList &names)
{
    QList<AxisInfoType> list;
    for (const QString &name : names) {
        AxisInfoType axis;
        // Taken before the append, so indexes start at 0, while the map counts from 1: the first
        // axis has index 0 here and number 1 in the map.
        axis.index = list.size();
        axis.name = name;
        // Case matters: "B" and "B1" become type 1, "b" becomes type 0. The screen shows 1 as
        // Rotary and 0 as Linear.
        axis.type = QStringLiteral("ABC").contains(name.left(1)) ? 1 : 0;
        list.append(axis);
    }
    return list;
}

} // namespace

class TestFormWofsMap : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheStoredMap();
    void numberBeyondTheAxesSurvivesConfirmation();
    void defaultMapping_data();
    void defaultMapping();
    void operatorChoosesAnAxis();
    void cancelAndOtherFunctionsStoreNothing();

private:
    bool open(const QString &wofsAxes, const QStringList &axisNames);
    // Opens the map from the settings screen, runs f on it, leaves it with the softkey
    // and answers a question about saving with yes.
    void runMapScreen(std::function<void(GleanixFormWofsMap *)> f, int nLeaveSoftkey);
    static QStringList rows(GleanixFormWofsMap *pForm);
    // Reads the stored setting, not the edit field, so a test can tell a saved map from one that
    // is only displayed.
    QString storedMap() const { return m_pEnv->iniValue(QStringLiteral("wofsaxes")); }

    std::unique_ptr<CLogCapture> m_pLog;
    std::unique_ptr<CSetupFormEnvironment> m_pEnv;
    std::unique_ptr<CFormHarness> m_pHarness;
    // Not owned; cleared in cleanup() before the harness that shows the form is destroyed.
    GleanixFormSettings *m_pSettings = nullptr;
    // Tells whether the save question came up. init() clears it before each test and each data
    // row.
    bool m_bAsked = false;
};

void TestFormWofsMap::init()
{
    m_pEnv = std::make_unique<CSetupFormEnvironment>();
    m_bAsked = false;
}

void TestFormWofsMap::cleanup()
{
    m_pSettings = nullptr;
    m_pHarness.reset();
    // The axis list lives in the application-wide configuration and would otherwise carry over
    // into the next test.
    CAppCfg::instance().SetAxisList({});
    m_pEnv->keepOnFailure();
    m_pEnv.reset();
    m_pLog.reset();
}

bool TestFormWofsMap::open(const QString &wofsAxes, const QStringList &axisNames)
{
    m_pHarness = std::make_unique<CFormHarness>();
    if (!m_pEnv->start({{QStringLiteral("wofsaxes"), wofsAxes}}))
        return false;
    // Must be set before the settings screen and the map are opened, since the map's rows and
    // combo entries are built from these axes.
    CAppCfg::instance().SetAxisList(axes(axisNames));
    m_pLog = std::make_unique<CLogCapture>();
    m_pSettings = qobject_cast<GleanixFormSettings *>(CSetupFormEnvironment::showSettings(*m_pHarness));
    return m_pSettings != nullptr;
}

void TestFormWofsMap::runMapScreen(std::function<void(GleanixFormWofsMap *)> f, int nLeaveSoftkey)
{
    bool bShown = false;
    // Registered before the press because the map screen is opened, inspected and left while
    // press() is running. The check of bShown afterwards proves that the callback ran.
    CSetupFormEnvironment::whenShown(*m_pHarness, WofsMap, [&, f, nLeaveSoftkey]() {
        bShown = true;
        f(qobject_cast<GleanixFormWofsMap *>(m_pHarness->runtime()->activeForm()));
        m_pHarness->press(QStringLiteral("myVr"), nLeaveSoftkey);
    });
    // Only reached when the form asks about saving, so m_bAsked also shows whether the map counted
    // as changed.
    CSetupFormEnvironment::whenShown(*m_pHarness, Message, [&]() {
        m_bAsked = true;
        m_pHarness->press(QStringLiteral("myVr"), OkSoftkey);
    });
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), MapSoftkey));
    QVERIFY(bShown);
    QCOMPARE(m_pHarness->activeScreen(), Settings);
}

// Each row as "axis|number|type|chosen entry".
QStringList TestFormWofsMap::rows(GleanixFormWofsMap *pForm)
{
    QStringList texts;
    auto *pGrid = pForm ? pForm->findChild<SlGrGrid *>() : nullptr;
    for (int nRow = 0; pGrid && nRow < pGrid->numRows(); ++nRow) {
        // A cell that holds no combo box gives -1, which cannot be mistaken for entry 0, the blank
        // choice.
        const auto *pCombo = dynamic_cast<SlGrComboGridItem *>(pGrid->item(nRow, 3));
        texts.append(QStringLiteral("%1|%2|%3|%4")
                         .arg(pGrid->text(nRow, 0), pGrid->text(nRow, 1), pGrid->text(nRow, 2))
                         .arg(pCombo ? pCombo->currentItem() : -1));
    }
    return texts;
}

void TestFormWofsMap::showsTheStoredMap()
{
    // B and C are crossed on purpose: the fifth number is 5, the machine's C, and the sixth is 4,
    // its B. A screen that matched by name instead of by number would show them the other way
    // round.
    QVERIFY(open("1-2-3-0-5-4", {"X", "Y", "Z", "B", "C"}));
    QStringList shown;
    QString caption;
    QStringList headers;
    QStringList entries;
    runMapScreen(
        [&](GleanixFormWofsMap *pForm) {
            shown = rows(pForm);
            caption = pForm->captionBar().elementText(0);
            auto *pGrid = pForm->findChild<SlGrGrid *>();
            for (int nCol = 0; nCol < pGrid->numCols(); ++nCol)
                headers.append(pGrid->horizontalHeader()->label(nCol));
            entries = dynamic_cast<SlGrComboGridItem *>(pGrid->item(0, 3))->entries();
        },
        CancelSoftkey);
    QCOMPARE(caption, QStringLiteral("Map Work Offset Axes"));
    QCOMPARE(headers, (QStringList{"TVX Axis", "Axis Index", "Axis Type", "Machine Axis"}));
    // The blank entry comes first, so the entry index equals the number in the map and 0 means no
    // axis.
    QCOMPARE(entries, (QStringList{"", "X", "Y", "Z", "B", "C"}));
    QCOMPARE(shown, (QStringList{"X|1|Linear|1", "Y|2|Linear|2", "Z|3|Linear|3", "A|0||0", "B|5|Rotary|5",
                                 "C|4|Rotary|4"}));
    QVERIFY(!m_bAsked);
}

void TestFormWofsMap::numberBeyondTheAxesSurvivesConfirmation()
{
    // The machine has three axes, so 9 points at none of them. The row keeps the number but has no
    // type and the blank entry; confirming must not turn the 9 into that entry's 0.
    QVERIFY(open("9-1-0-0-0-0", {"X", "Y", "Z"}));
    QStringList shown;
    runMapScreen([&](GleanixFormWofsMap *pForm) { shown = rows(pForm); }, OkSoftkey);
    QCOMPARE(shown.mid(0, 2), (QStringList{"X|9||0", "Y|1|Linear|1"}));
    QVERIFY(!m_bAsked);  // the same map: nothing to save
    QCOMPARE(storedMap(), QStringLiteral("9-1-0-0-0-0"));
    QCOMPARE(m_pSettings->findChild<SlGfwLineEdit *>("editWofsAxes")->text(), QStringLiteral("9-1-0-0-0-0"));
}

void TestFormWofsMap::defaultMapping_data()
{
    QTest::addColumn<QStringList>("axisNames");
    QTest::addColumn<QString>("map");
    // B is the machine's fourth axis and belongs to the fifth place; A and C are absent and stay
    // 0.
    QTest::newRow("X, Y, Z, B") << QStringList{"X", "Y", "Z", "B"} << "1-2-3-0-4-0";
    // X is the second name, Y the third and Z the first, which gives 2-3-1 regardless of case.
    QTest::newRow("names in lower case") << QStringList{"z", "x", "y"} << "2-3-1-0-0-0";
    // The whole name has to match, so X1 is not taken for X and the map stays empty.
    QTest::newRow("X1, Y1, Z1") << QStringList{"X1", "Y1", "Z1"} << "0-0-0-0-0-0";
}

void TestFormWofsMap::defaultMapping()
{
    QFETCH(QStringList, axisNames);
    QFETCH(QString, map);
    QVERIFY(open("0-0-0-0-0-0", axisNames));
    QStringList shown;
    runMapScreen(
        [&](GleanixFormWofsMap *pForm) {
            // A failed check here ends only the lambda; OK is still pressed and the comparisons
            // after the return then fail on the empty rows.
            QVERIFY(m_pHarness->press(QStringLiteral("myVr"), DefaultSoftkey));
            QCOMPARE(m_pHarness->activeScreen(), WofsMap);  // the default stays on the screen
            shown = rows(pForm);
        },
        OkSoftkey);
    QStringList numbers;
    // Takes the second field of each row, the axis number, and joins them in the form in which the
    // map is stored.
    for (const QString &row : shown)
        numbers.append(row.section(QLatin1Char('|'), 1, 1));
    QCOMPARE(numbers.join(QLatin1Char('-')), map);
    // The stored map is all zeros, so a default that finds no axis changes nothing and raises no
    // question.
    QCOMPARE(m_bAsked, map != QLatin1String("0-0-0-0-0-0"));
    QCOMPARE(storedMap(), map);
    QCOMPARE(m_pSettings->findChild<SlGfwLineEdit *>("editWofsAxes")->text(), map);
    if (m_bAsked)
        QCOMPARE(m_pSettings->statusBar().elementText(0), QStringLiteral("Save settings succeeded. "));
}

void TestFormWofsMap::operatorChoosesAnAxis()
{
    QVERIFY(open("0-0-0-0-0-0", {"X", "Y", "Z", "B", "C"}));
    QStringList shown;
    runMapScreen(
        [&](GleanixFormWofsMap *pForm) {
            auto *pGrid = pForm->findChild<SlGrGrid *>();
            // Entry 4 is B because the blank is entry 0. Row 4 is the TVX axis B, so only the
            // fifth number of the map may change.
            dynamic_cast<SlGrComboGridItem *>(pGrid->item(4, 3))->setCurrentItem(4);
            // The form updates number and type in response to this signal, which is why rows() is
            // read after it.
            emit pGrid->valueChanged(4, 3);  // as the grid reports the operator's choice
            shown = rows(pForm);
        },
        OkSoftkey);
    QCOMPARE(shown.at(4), QStringLiteral("B|4|Rotary|4"));
    QVERIFY(m_bAsked);
    QCOMPARE(storedMap(), QStringLiteral("0-0-0-0-4-0"));
}

void TestFormWofsMap::cancelAndOtherFunctionsStoreNothing()
{
    // Not what the default mapping gives, so that running it shows.
    QVERIFY(open("3-1-2-0-0-0", {"X", "Y", "Z"}));
    bool bOtherHandled = false;
    bool bCaseHandled = false;
    QString screenAfter;
    QStringList afterCase;
    QStringList afterDefault;
    runMapScreen(
        [&](GleanixFormWofsMap *pForm) {
            // The form is called directly with a name it does not know. It must still report the
            // call as handled and leave the screen and the rows alone.
            pForm->onFunction(QStringLiteral("somethingElse"), QString(), bOtherHandled);
            // Not the default mapping: names are compared exactly.
            pForm->onFunction(QStringLiteral("mapdefault"), QString(), bCaseHandled);
            screenAfter = m_pHarness->activeScreen();
            afterCase = rows(pForm).mid(0, 3);
            // The real default does change the rows, from 3-1-2 to 1-2-3. Cancel must then discard
            // that change without a question and leave the stored map as it was.
            QVERIFY(m_pHarness->press(QStringLiteral("myVr"), DefaultSoftkey));
            afterDefault = rows(pForm).mid(0, 3);
        },
        CancelSoftkey);
    QVERIFY(bOtherHandled);
    QVERIFY(bCaseHandled);
    QCOMPARE(screenAfter, WofsMap);
    QCOMPARE(afterCase, (QStringList{"X|3|Linear|3", "Y|1|Linear|1", "Z|2|Linear|2"}));
    QCOMPARE(afterDefault, (QStringList{"X|1|Linear|1", "Y|2|Linear|2", "Z|3|Linear|3"}));
    QVERIFY(!m_bAsked);
    QCOMPARE(storedMap(), QStringLiteral("3-1-2-0-0-0"));
}

QTEST_MAIN(TestFormWofsMap)
#include "tst_formwofsmap.moc"
