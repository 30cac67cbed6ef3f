#pragma once

#include "VncExport.h"

#include <QMetaType>
#include <QVariant>
#include <QVector>

// One NC variable: a scalar or an array of one to three dimensions whose
// elements all have one type. Element numbers in addresses start at `base`
// (0 for R parameters, 1 everywhere else). Values are held as QVariants of
// exactly the element type, so reads hand out what the NC delivers.
class VNC_EXPORT CNcVariable final {
public:
    enum class EAccess { ReadOnly, ReadWrite };
    // How a bracket part selects elements beyond plain row/element numbers.
    enum class ESelect {
        Plain,      // numbers select row and element
        GudArray,   // GUD: a 1-dimensional array also takes [first,count]
        ToolRows    // rows are chosen by the T number of the "c" part
    };

    CNcVariable() = default;
    // `type` is one of QMetaType::Int, UInt, Bool, Double, QString;
    // `dims` the size of each dimension (a scalar is {1}).
    CNcVariable(int type, const QVector<int>& dims, EAccess access, int base = 1);

    int type() const { return m_type; }
    const QVector<int>& dims() const { return m_dims; }
    int base() const { return m_base; }
    int elementCount() const { return m_values.size(); }
    bool isWritable() const { return m_access == EAccess::ReadWrite; }
    ESelect select() const { return m_select; }
    void setSelect(ESelect select) { m_select = select; }
    // STRING[n]: the longest accepted text; 0 for other types.
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length) { m_maxLength = length; }

    const QVariant& at(int index) const { return m_values.at(index); }
    // `value` must already have the element type (see convert).
    void set(int index, const QVariant& value) { m_values[index] = value; }
    // Replaces every element with `value` converted to the element type.
    void fill(const QVariant& value);

    // Converts a value to the element type: lossless numeric conversions,
    // numbers written as text, and texts within maxLength. Returns
    // NcError::Ok, TypeMismatch or StringTooLong.
    long convert(const QVariant& value, QVariant& converted) const;
    // Same type, shape and string length: values can be carried over.
    bool hasSameLayout(const CNcVariable& other) const;

    // Type names as used in definition files and the machine model.
    static int typeFromName(const QString& name);
    static QString typeName(int type);

private:
    static QVariant zero(int type);

    int m_type = QMetaType::Int;
    QVector<int> m_dims{1};
    EAccess m_access = EAccess::ReadOnly;
    int m_base = 1;
    ESelect m_select = ESelect::Plain;
    int m_maxLength = 0;
    QVector<QVariant> m_values;
};
