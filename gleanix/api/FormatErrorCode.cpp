/*
 * Cuts a status code to 32 bits: -100 gives "0xffffff9c".
 */
#include "FormatErrorCode.h"

QString formatErrorCode(qint64 code, const QString& prefix)
{
    const quint32 pattern = static_cast<quint32>(static_cast<quint64>(code) & 0xffffffffu);
    return prefix + QString::number(pattern, 16);
}
