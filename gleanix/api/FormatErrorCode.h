// How service codes appear in messages: the prefix, then the code's 32-bit pattern in lower-case
// hexadecimal without leading zeros (0x81501031, 0x1f). Codes may arrive as int or as long, so
// the code is taken as a 64-bit two's-complement number and cut to its last 32 bits.
#pragma once

#include <QString>
#include <QtGlobal>

QString formatErrorCode(qint64 code, const QString& prefix = QStringLiteral("0x"));
