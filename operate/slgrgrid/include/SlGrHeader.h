#pragma once

#include "SlGrGlobal.h"

#include <QHeaderView>

class QTableWidget;
class QTableWidgetItem;

// The column (horizontal) or row (vertical) header of an SlGrGrid: section labels
// and their alignment; setVisible shows or hides the whole header.
class SLGRGRID_EXPORT SlGrHeader : public QHeaderView
{
    Q_OBJECT

public:
    SlGrHeader(Qt::Orientation orientation, QTableWidget* pGrid);
    ~SlGrHeader() override;

    // Alignment and alternative alignment, as for SlGrGrid::setColumnAlignment.
    void setSectionAlignment(int nSection, Qt::Alignment alignment, Qt::Alignment alternative);
    // nSize >= 0 also sets the section's width (columns) or height (rows).
    void setLabel(int nSection, const QString& text, int nSize = -1);
    QString label(int nSection) const;

private:
    QTableWidgetItem* sectionItem(int nSection);

    QTableWidget* m_pGrid = nullptr;
};
