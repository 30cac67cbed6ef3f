/*
 * Keeps the values of one variable, scalar or array, as QVariants of a single QMetaType type.
 * convert is the gate for new values: it changes nothing itself but returns the value in the
 * variable's type or an NcError code, and fill stores only what passes it. The static functions
 * translate between type ids and their names and supply the starting value.
 */
#include "NcVariable.h"

#include "NcErrors.h"

#include <cmath>
#include <limits>

namespace {

// Reads any integral or floating QVariant as a double; false for other types.
bool numericValue(const QVariant& value, double& number)
{
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        number = value.toDouble();
        return true;
    case QMetaType::QString: {
        bool ok = false;
        // Text counts as a number only if all of it parses after trimming: " 12.5 " gives 12.5,
        // "12mm" is refused.
        number = value.toString().trimmed().toDouble(&ok);
        return ok;
    }
    default:
        return false;
    }
}

// Lets 2.0 through but not 2.5, NaN or infinity. A double holds every 32-bit integer exactly, so
// the limits compare without rounding.
bool integralInRange(double number, double low, double high)
{
    return std::isfinite(number) && std::floor(number) == number && number >= low && number <= high;
}

long toBool(const QVariant& value, QVariant& converted)
{
    // Text is stricter than numbers: the string "2" is a mismatch, while the number 2 counts as
    // true.
    if (value.userType() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toUpper();
        if (text != QLatin1String("TRUE") && text != QLatin1String("FALSE") && text != QLatin1String("1")
            && text != QLatin1String("0"))
            return NcError::TypeMismatch;
        converted = QVariant(text == QLatin1String("TRUE") || text == QLatin1String("1"));
        return NcError::Ok;
    }
    double number = 0;
    if (!numericValue(value, number))
        return NcError::TypeMismatch;
    converted = QVariant(number != 0);
    return NcError::Ok;
}

} // namespace

CNcVariable::CNcVariable(int type, const QVector<int>& dims, EAccess access, int base)
    : m_type(type), m_dims(dims), m_access(access), m_base(base)
{
    // Dimensions 2 and 3 give 6 values; no dimensions leave the count at 1, a scalar.
    int count = 1;
    for (int size : dims)
        count *= size;
    m_values.fill(zero(type), count);
}

void CNcVariable::fill(const QVariant& value)
{
    // A value that does not convert is dropped without a report, and the old values stay.
    QVariant converted;
    if (convert(value, converted) == NcError::Ok)
        m_values.fill(converted);
}

long CNcVariable::convert(const QVariant& value, QVariant& converted) const
{
    double number = 0;
    switch (m_type) {
    case QMetaType::Bool:
        return toBool(value, converted);
    case QMetaType::Int:
        // The range is checked before the cast below, because casting a double outside the range
        // of int is undefined.
        if (!numericValue(value, number)
            || !integralInRange(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
            return NcError::TypeMismatch;
        converted = QVariant(static_cast<int>(number));
        return NcError::Ok;
    case QMetaType::UInt:
        if (!numericValue(value, number) || !integralInRange(number, 0, std::numeric_limits<unsigned int>::max()))
            return NcError::TypeMismatch;
        converted = QVariant(static_cast<unsigned int>(number));
        return NcError::Ok;
    case QMetaType::Double:
        if (!numericValue(value, number))
            return NcError::TypeMismatch;
        converted = QVariant(number);
        return NcError::Ok;
    default:
        // String variables take strings only; numbers are not turned into text. A maximum length
        // of 0 means no limit.
        if (value.userType() != QMetaType::QString)
            return NcError::TypeMismatch;
        if (m_maxLength > 0 && value.toString().size() > m_maxLength)
            return NcError::StringTooLong;
        converted = value;
        return NcError::Ok;
    }
}

bool CNcVariable::hasSameLayout(const CNcVariable& other) const
{
    // Compares the shape only; values, access and base may differ.
    return m_type == other.m_type && m_dims == other.m_dims && m_maxLength == other.m_maxLength;
}

int CNcVariable::typeFromName(const QString& name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("INT"))
        return QMetaType::Int;
    if (upper == QLatin1String("REAL"))
        return QMetaType::Double;
    if (upper == QLatin1String("BOOL"))
        return QMetaType::Bool;
    if (upper == QLatin1String("STRING"))
        return QMetaType::QString;
    // UInt has no name here, and typeName likewise returns an empty string for it.
    return QMetaType::UnknownType;
}

QString CNcVariable::typeName(int type)
{
    switch (type) {
    case QMetaType::Int:
        return QStringLiteral("INT");
    case QMetaType::Double:
        return QStringLiteral("REAL");
    case QMetaType::Bool:
        return QStringLiteral("BOOL");
    case QMetaType::QString:
        return QStringLiteral("STRING");
    default:
        return QString();
    }
}

// The literals matter: 0u and 0.0 give the QVariant the same type that convert produces later. Int
// takes the default.
QVariant CNcVariable::zero(int type)
{
    switch (type) {
    case QMetaType::Bool:
        return QVariant(false);
    case QMetaType::UInt:
        return QVariant(0u);
    case QMetaType::Double:
        return QVariant(0.0);
    case QMetaType::QString:
        return QVariant(QString());
    default:
        return QVariant(0);
    }
}
