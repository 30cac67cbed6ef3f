/*
 * Stores a category's number and name exactly as they are given.
 */
#include "SlAeCategoryInfo.h"

SlAeCategoryInfo::SlAeCategoryInfo(long categoryId, const QString& categoryName)
    : m_categoryId(categoryId), m_categoryName(categoryName)
{
}
