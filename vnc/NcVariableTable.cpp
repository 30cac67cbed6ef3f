/*
 * Turns a parsed address into a lower-case key and a run of flat element numbers, then reads or
 * writes those elements. Both read and write go through resolve, which finds the key with findKey
 * and works out the elements with selectElements, so the two accept the same addresses. The hash
 * is keyed by lower-case path, and insert, remove and find fold the case on the way in.
 */
#include "NcVariableTable.h"

#include "NcErrors.h"

void CNcVariableTable::insert(const QString& path, const CNcVariable& variable)
{
    m_variables.insert(path.toLower(), variable);
}

void CNcVariableTable::remove(const QString& path)
{
    m_variables.remove(path.toLower());
}

CNcVariable* CNcVariableTable::find(const QString& path)
{
    const auto it = m_variables.find(path.toLower());
    return it == m_variables.end() ? nullptr : &it.value();
}

const CNcVariable* CNcVariableTable::find(const QString& path) const
{
    const auto it = m_variables.constFind(path.toLower());
    return it == m_variables.constEnd() ? nullptr : &it.value();
}

QStringList CNcVariableTable::keysBelow(const QString& block) const
{
    // The trailing slash keeps a block such as "/nc/a" from matching "/nc/ab/x".
    const QString prefix = block.toLower() + QLatin1Char('/');
    QStringList keys;
    for (auto it = m_variables.constBegin(); it != m_variables.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            keys.append(it.key());
    }
    return keys;
}

void CNcVariableTable::mapNamespace(const QString& block)
{
    const QString key = block.toLower();
    // A block mapped twice keeps its first place, which decides the lookup order of bare names.
    if (!m_namespaces.contains(key))
        m_namespaces.append(key);
}

long CNcVariableTable::findKey(const CNcAddress& address, QString& key) const
{
    if (!address.isBareName()) {
        key = address.key();
        return m_variables.contains(key) ? NcError::Ok : NcError::UnknownVariable;
    }
    // With the same name in two mapped blocks, the first one mapped wins. After a miss `key` holds
    // the last candidate tried, so it counts only together with Ok.
    for (const QString& block : m_namespaces) {
        key = block + QLatin1Char('/') + address.key();
        if (m_variables.contains(key))
            return NcError::Ok;
    }
    return NcError::UnknownVariable;
}

long CNcVariableTable::resolve(const CNcAddress& address, SSelection& selection) const
{
    const long found = findKey(address, selection.key);
    if (found != NcError::Ok)
        return found;
    return selectElements(*find(selection.key), address, selection);
}

long CNcVariableTable::selectElements(const CNcVariable& variable, const CNcAddress& address,
                                      SSelection& selection) const
{
    if (address.hasUnit() && address.unit() != 1)
        return NcError::OutOfRange;
    QVector<int> indexes = address.numbers();
    const QVector<int>& dims = variable.dims();
    const int base = variable.base();
    bool isRange = address.hasCount();
    int count = isRange ? address.count() : 1;

    switch (variable.select()) {
    case CNcVariable::ESelect::ToolRows: {
        if (!address.hasTool())
            return NcError::AddressSyntax;
        const int row = m_toolRow ? m_toolRow(address.tool()) : -1;
        if (row < 0)
            return NcError::OutOfRange;
        // The base is added because the loop below takes it off again from each number.
        indexes.prepend(row + base);
        break;
    }
    case CNcVariable::ESelect::GudArray:
        // "c1" names the only channel in GUD addresses.
        if (address.hasTool() && address.tool() != 1)
            return NcError::OutOfRange;
        // [3,4] on a one-dimensional array with base 1 becomes count 4 from flat element 2.
        // Together with "#n" the second number stays an index and is refused as one too many.
        if (dims.size() == 1 && indexes.size() == 2 && !isRange) {
            count = indexes.takeLast();
            isRange = true;
        }
        break;
    case CNcVariable::ESelect::Plain:
        if (address.hasTool())
            return NcError::AddressSyntax;
        break;
    }

    if (indexes.size() > dims.size())
        return NcError::OutOfRange;
    int first = 0;
    for (int d = 0; d < dims.size(); ++d) {
        const int index = d < indexes.size() ? indexes.at(d) - base : 0;
        if (index < 0 || index >= dims.at(d))
            return NcError::OutOfRange;
        // Row-major: dimensions {4,6} with base 1 and numbers 3,2 give 2, then 2 * 6 + 1 = 13.
        first = first * dims.at(d) + index;
    }
    // With 10 elements and first 7, a count of 3 still fits and 4 does not.
    if (count < 1 || first + count > variable.elementCount())
        return NcError::OutOfRange;
    selection.first = first;
    selection.count = count;
    selection.isList = isRange;
    return NcError::Ok;
}

long CNcVariableTable::read(const CNcAddress& address, QVariant& value) const
{
    SSelection selection;
    const long resolved = resolve(address, selection);
    if (resolved != NcError::Ok)
        return resolved;
    const CNcVariable& variable = *find(selection.key);
    if (!selection.isList) {
        value = variable.at(selection.first);
        return NcError::Ok;
    }
    QVariantList list;
    list.reserve(selection.count);
    for (int i = 0; i < selection.count; ++i)
        list.append(variable.at(selection.first + i));
    value = list;
    return NcError::Ok;
}

long CNcVariableTable::write(const CNcAddress& address, const QVariant& value, QString& key)
{
    SSelection selection;
    const long resolved = resolve(address, selection);
    if (resolved != NcError::Ok)
        return resolved;
    CNcVariable& variable = *find(selection.key);
    if (!variable.isWritable())
        return NcError::WriteProtected;

    // A single value is treated as a list of one, so a one-element list also fits a single-element
    // address.
    const QVariantList given = value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList
        ? value.toList()
        : QVariantList{value};
    if (given.size() != selection.count)
        return NcError::TypeMismatch;
    // Everything is converted before anything is stored, so one bad element leaves the variable
    // unchanged.
    QVector<QVariant> converted(given.size());
    for (int i = 0; i < given.size(); ++i) {
        const long result = variable.convert(given.at(i), converted[i]);
        if (result != NcError::Ok)
            return result;
    }
    for (int i = 0; i < converted.size(); ++i)
        variable.set(selection.first + i, converted.at(i));
    key = selection.key;
    return NcError::Ok;
}
