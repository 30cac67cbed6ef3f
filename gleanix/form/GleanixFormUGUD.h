#pragma once

#include "form/UgudDefinitionMerge.h"

#include <SlGfwDialogForm.h>

class SlGrGrid;

// The modal UGUD screen: the NC's current UGUD.DEF next to the new one with the
// block of TVX_ definitions at the top, line by line (added, removed and kept
// lines). "doOK" answers the new file text, every other function the empty text.
class GleanixFormUGUD final : public SlGfwDialogForm
{
    Q_OBJECT
    Q_PROPERTY(QString propCaption MEMBER propCaption)
    Q_PROPERTY(QString propBackScreen MEMBER propBackScreen)

public:
    GleanixFormUGUD(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormUGUD() override;

    QString propCaption;
    QString propBackScreen;

public slots:
    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;
    void detachedFromScreen(const QString &screenName) override;
    void slotUGUDGridCurrentChanged(int nRow, int nCol);

private:
    void setUpGrid();
    void buildComparison();
    void addRow(const CUgudDefinitionMerge::SLine &line);
    void setNumberCell(int nRow, int nCol, int nNumber);
    void colourText(int nRow, CUgudDefinitionMerge::ELineKind kind);
    void adjustColumns();
    void clearRows();
    void refuseConfirmation(const QString &status);
    QString newFileText() const;

    SlGrGrid *m_pGrid = nullptr;
};
