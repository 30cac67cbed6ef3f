#pragma once

#include <Qt>

// The grid's alignment calls take an alignment and an alternative one: the first
// one's horizontal direction wins, the second one's stands in when the first gives
// none; vertically the cell is centred unless one of them says otherwise.
inline Qt::Alignment GridAlignment(Qt::Alignment alignment, Qt::Alignment alternative)
{
    Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal == 0) {
        horizontal = alternative & Qt::AlignHorizontal_Mask;
    }
    Qt::Alignment vertical = (alignment | alternative) & Qt::AlignVertical_Mask;
    if (vertical == 0) {
        vertical = Qt::AlignVCenter;
    }
    return horizontal | vertical;
}
