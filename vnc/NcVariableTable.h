#pragma once

#include "NcAddress.h"
#include "NcVariable.h"
#include "VncExport.h"

#include <QHash>
#include <QStringList>

#include <functional>

// The NC's variables by path, and the rules that turn an address into the
// elements it names. Paths and names ignore letter case.
//
// Element selection, for a variable of dimensions d1[,d2[,d3]] and base b:
// - one number per dimension selects one element; missing trailing numbers
//   mean the first element (b) of their dimension;
// - "#n" reads or writes n elements from the selected one on, in storage
//   order; it must not run past the last element;
// - GUD arrays of one dimension also take [first,count] (the second number is
//   a count, not a second index);
// - tool variables take the row from the "c<T number>" part;
// - the unit, when given, must be 1 (one channel, one mode group, one NC).
// A selection with a count or a range is read as a list (even of one
// element); otherwise the element itself is read.
class VNC_EXPORT CNcVariableTable final {
public:
    // Row of the tool with that T number in tool-row variables, -1 if none.
    using ToolRowLookup = std::function<int(int toolNumber)>;

    struct SSelection {
        QString key;
        int first = 0;
        int count = 1;
        bool isList = false;
    };

    void setToolRowLookup(ToolRowLookup lookup) { m_toolRow = std::move(lookup); }

    void insert(const QString& path, const CNcVariable& variable);
    void remove(const QString& path);
    bool contains(const QString& path) const { return m_variables.contains(path.toLower()); }
    // Null when there is no such variable.
    CNcVariable* find(const QString& path);
    const CNcVariable* find(const QString& path) const;
    // Keys (lower-case paths) of all variables below `block` ("/nc/_n_nc_gd3_acx").
    QStringList keysBelow(const QString& block) const;

    // Bare names are looked up in these blocks, in the order mapped.
    void mapNamespace(const QString& block);

    long resolve(const CNcAddress& address, SSelection& selection) const;
    long read(const CNcAddress& address, QVariant& value) const;
    // Writes through the data service: refuses read-only variables. On
    // success `key` names the variable that changed.
    long write(const CNcAddress& address, const QVariant& value, QString& key);

private:
    long selectElements(const CNcVariable& variable, const CNcAddress& address, SSelection& selection) const;
    long findKey(const CNcAddress& address, QString& key) const;

    QHash<QString, CNcVariable> m_variables;
    QStringList m_namespaces;
    ToolRowLookup m_toolRow;
};
