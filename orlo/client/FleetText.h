#pragma once

#include <QString>

// How the fleet views show texts that come from the broker: anyone who may
// publish under the prefix writes them, so a text never reaches the terminal
// (or the page) as anything but visible characters. The same rules are in
// web/fleet/fleet-model.js; tests/fleet/fleet-model-cases.json holds both to them.
class CFleetText final {
public:
    // Control characters (C0, DEL, C1), bidi and zero-width format
    // characters, line separators and lone surrogates become visible escapes
    // ("\x1b", "\u202e"); a backslash is doubled, so an escape in the text
    // itself cannot pass for one of ours.
    static QString display(const QString& text);
    // A machine id: as display(), and every character outside letters,
    // digits, '-', '_' and '.' is escaped as well, so "a ", "a\u200b" and a
    // Cyrillic "а" never look like "a".
    static QString displayId(const QString& id);
    // At most maxUnits UTF-16 units, never ending in half a surrogate pair.
    static QString cut(const QString& text, int maxUnits);

private:
    static bool needsEscape(ushort unit, bool inId);
    static QString escaped(ushort unit);
    static QString displayed(const QString& text, bool inId);
};
