#pragma once

#include "SlAeExport.h"

#include <QMetaType>
#include <QString>

// One alarm category of the alarm service, as queryCategories reports it.
// This service has two: 1 "NCK alarms" (alarms of the NC as a whole, source
// id 0) and 2 "Channel alarms" (alarms a channel raised, source id 1).
class SLAE_EXPORT SlAeCategoryInfo final {
public:
    SlAeCategoryInfo() = default;
    SlAeCategoryInfo(long categoryId, const QString& categoryName);

    long getCategoryId() const { return m_categoryId; }
    const QString& getCategoryName() const { return m_categoryName; }

private:
    long m_categoryId = 0;
    QString m_categoryName;
};

Q_DECLARE_METATYPE(SlAeCategoryInfo)
