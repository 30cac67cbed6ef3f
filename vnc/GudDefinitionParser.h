#pragma once

#include "VncExport.h"

#include <QString>
#include <QVariant>
#include <QVector>

// Reads a GUD definition file (UGUD.DEF and the like) as the NC compiles it:
//
//   %_N_UGUD_DEF                           header line, skipped
//   ; text                                 comment (also after a statement)
//   N10 DEF NCK INT TVX_FILE               optional block number
//   DEF NCK REAL TVX_VAR[1000]             arrays of one to three dimensions
//   DEF CHAN BOOL FLAG=TRUE, OTHER         several names; scalar initial values
//   DEF NCK STRING[256] TEXTS[3]           STRING[n]: texts of up to n characters
//   M30                                    end (also M17, M2, M02, RET); the
//                                          rest of the file is not read
//
// Keywords and names ignore case (names are kept in upper case). Types: INT,
// REAL, BOOL, STRING[n]. Anything else is a syntax error; the first one is
// reported and the file yields no definitions.
class VNC_EXPORT CGudDefinitionParser final {
public:
    static constexpr int MaxNameLength = 31;
    static constexpr int MaxStringLength = 1024;
    static constexpr int MaxElements = 65535;

    struct SDefinition {
        bool isChannel = false; // DEF CHAN; otherwise DEF NCK
        QString name;           // upper case
        int type = 0;           // QMetaType::Int, Double, Bool or QString
        int maxLength = 0;      // STRING[n]
        QVector<int> dims{1};   // a scalar is {1}
        QVariant initial;       // converted initial value; invalid: zero
    };

    // Returns NcError::Ok, or NcError::DefinitionSyntax with errInfo
    // "line <n>: <reason>" and no definitions.
    static long parse(const QString& text, QVector<SDefinition>& definitions, QString& errInfo);

private:
    static bool parseStatement(const QString& statement, QVector<SDefinition>& definitions, QString& reason);
};
