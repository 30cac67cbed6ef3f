#pragma once

#include "api/AxisInfoType.h"

#include <SlGfwDialogForm.h>

#include <QList>
#include <QStringList>

class SlGrGrid;

// The modal work-offset axes map screen: for each of the six axes of the metrology
// application (X, Y, Z, A, B, C) the machine axis that receives its work-offset
// values. "doOK" answers the map text ("1-2-3-0-5-0"), "doCancel" the empty text,
// "mapDefault" assigns each axis the machine axis of the same name and stays.
class GleanixFormWofsMap final : public SlGfwDialogForm
{
    Q_OBJECT
    Q_PROPERTY(QString propCaption MEMBER propCaption)
    Q_PROPERTY(QString propBackScreen MEMBER propBackScreen)

public:
    GleanixFormWofsMap(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormWofsMap() override;

    QString propCaption;
    QString propBackScreen;

public slots:
    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;
    void detachedFromScreen(const QString &screenName) override;
    void slotGridValueChanged(int nRow, int nCol);

private:
    void setUpGrid();
    void fillGrid();
    void mapDefault();
    void showChoice(int nRow, int nPosition);
    int choicePosition(int nNumber) const;
    QString mapText() const;
    void clearRows();

    SlGrGrid *m_pGrid = nullptr;
    // Machine-axis choices: the not-mapped entry (number 0), then the machine axes
    // numbered from 1; AxisInfoType::index holds the number.
    QList<AxisInfoType> m_axisChoices;
    QStringList m_axisChoiceNames;
    // The stored map in axis order, and the application's axis names.
    QList<int> m_axisNumbers;
    QStringList m_axisNames;
};
