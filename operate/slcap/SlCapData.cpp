/*
 * Supplies fixed default times and shared empty values.
 */
#include "SlCapData.h"

unsigned int SlCapData::standardTimeout()
{
    return 5000;
}

unsigned int SlCapData::extendedTimeout()
{
    return 30000;
}

unsigned int SlCapData::standardUpdateRate()
{
    return 100;
}

const QString& SlCapData::nullString()
{
    // Static, because the reference returned must outlive the call.
    static const QString empty;
    return empty;
}

const QVariant& SlCapData::nullVariant()
{
    static const QVariant empty;
    return empty;
}
