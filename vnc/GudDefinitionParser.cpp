/*
 * Turns the text of a definition file into a list of variable definitions, one line at a time.
 * parse() strips each line with statementOf(), skips empty and header lines, and stops at an end
 * statement. parseStatement() walks the rest with a CCursor: keyword, scope and type once, then a
 * list of names with optional sizes and initial value. The helpers share that cursor, so each must
 * be called when the cursor stands at its part. The first error ends the work; its reason is
 * passed up and parse() adds the line number.
 */
#include "GudDefinitionParser.h"

#include "NcErrors.h"
#include "NcVariable.h"

#include <QRegularExpression>

namespace {

// Walks one statement. Positions are plain indexes into the text.
class CCursor final {
public:
    // Keeps a reference, not a copy: the text has to outlive the cursor.
    explicit CCursor(const QString& text) : m_text(text) {}

    bool atEnd()
    {
        skipBlanks();
        return m_pos >= m_text.size();
    }
    // Consumes the character only on a match, so callers can use it to test for optional parts.
    // Blanks before it are skipped either way.
    bool eat(QChar c)
    {
        skipBlanks();
        if (m_pos >= m_text.size() || m_text.at(m_pos) != c)
            return false;
        ++m_pos;
        return true;
    }
    // Letters, digits and '_' in upper case; empty when none follow.
    QString word()
    {
        skipBlanks();
        const int start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == QLatin1Char('_')))
            ++m_pos;
        return m_text.mid(start, m_pos - start).toUpper();
    }
    bool number(int& value)
    {
        // Reads a whole word first, so "12AB" fails instead of giving 12. A sign is not part of a
        // word, so "-1" fails too.
        const QString digits = word();
        bool ok = false;
        value = digits.toInt(&ok);
        return ok;
    }
    // A quoted text (quoted = true) or everything up to the next ',' outside quotes.
    bool literal(QString& value, bool& quoted)
    {
        skipBlanks();
        quoted = m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('"');
        if (quoted) {
            const int close = m_text.indexOf(QLatin1Char('"'), m_pos + 1);
            // A quoted text without its closing quote is refused.
            if (close < 0)
                return false;
            value = m_text.mid(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
            return true;
        }
        // Stops before the comma and leaves it for the list of names: in "FLAG=TRUE, OTHER" the
        // value is "TRUE".
        const int comma = m_text.indexOf(QLatin1Char(','), m_pos);
        const int end = comma < 0 ? m_text.size() : comma;
        value = m_text.mid(m_pos, end - m_pos).trimmed();
        m_pos = end;
        // An unquoted value must not be empty, whereas the quoted "" is accepted above.
        return !value.isEmpty();
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    const QString& m_text;
    int m_pos = 0;
};

// The statement part of a line: comment removed (a ';' inside quotes is
// text), block number removed, blanks trimmed.
QString statementOf(const QString& line)
{
    // Quotes toggle the state, so only a ';' after an even number of them starts the comment.
    bool inQuotes = false;
    int end = line.size();
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (line.at(i) == QLatin1Char(';') && !inQuotes) {
            end = i;
            break;
        }
    }
    // Blanks or the line end must follow the digits: "N10 DEF" becomes "DEF" and a lone "N10"
    // becomes empty, but "N10X" stays whole. Trimming comes first because the pattern is anchored
    // at the start.
    static const QRegularExpression blockNumber(QStringLiteral("^N\\d+(\\s+|$)"),
                                                QRegularExpression::CaseInsensitiveOption);
    return line.left(end).trimmed().remove(blockNumber);
}

bool isEndStatement(const QString& statement)
{
    static const QStringList ends{QStringLiteral("M30"), QStringLiteral("M17"), QStringLiteral("M2"),
                                  QStringLiteral("M02"), QStringLiteral("RET")};
    // The whole statement has to match; "M30" with more text behind it is no end and goes on to
    // the parser.
    return ends.contains(statement.toUpper());
}

// Expects upper case, as word() delivers it. That method also takes letters outside A to Z and
// returns an empty word when none follow; both are refused here.
bool isName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    return name.size() <= CGudDefinitionParser::MaxNameLength && pattern.match(name).hasMatch();
}

// Called with the "[" already consumed; reads up to and including the "]".
bool parseDims(CCursor& cursor, QVector<int>& dims, QString& reason)
{
    dims.clear();
    // Stays between 1 and MaxElements, so the division below never divides by zero. For [300,300]
    // the second size is compared with 65535 / 300 = 218 and refused.
    int elements = 1;
    do {
        int size = 0;
        // The last condition refuses a fourth size.
        if (!cursor.number(size) || size < 1 || dims.size() == 3) {
            reason = QStringLiteral("array sizes must be one to three numbers of at least 1");
            return false;
        }
        dims.append(size);
        // Compared by division: the product of three sizes overflows an int long before
        // any size alone is out of range.
        if (size > CGudDefinitionParser::MaxElements / elements) {
            reason = QStringLiteral("an array holds at most %1 elements").arg(CGudDefinitionParser::MaxElements);
            return false;
        }
        elements *= size;
    } while (cursor.eat(QLatin1Char(',')));
    if (!cursor.eat(QLatin1Char(']'))) {
        reason = QStringLiteral("\"]\" expected after the array sizes");
        return false;
    }
    return true;
}

bool parseInitial(CCursor& cursor, CGudDefinitionParser::SDefinition& definition, QString& reason)
{
    QString text;
    bool quoted = false;
    // Looks at the sizes alone, so a variable written as NAME[1] counts as a scalar here.
    if (definition.dims != QVector<int>{1}) {
        reason = QStringLiteral("arrays take no initial value");
        return false;
    }
    // A STRING needs a quoted value and the other types an unquoted one.
    if (!cursor.literal(text, quoted) || quoted != (definition.type == QMetaType::QString)) {
        reason = QStringLiteral("initial value of %1 not valid").arg(definition.name);
        return false;
    }
    // A throwaway variable of the same type and length, so that the initial value is converted by
    // the rules of the variable itself.
    CNcVariable variable(definition.type, {1}, CNcVariable::EAccess::ReadWrite);
    variable.setMaxLength(definition.maxLength);
    if (variable.convert(text, definition.initial) != NcError::Ok) {
        reason = QStringLiteral("initial value of %1 not valid").arg(definition.name);
        return false;
    }
    return true;
}

// The bracket read here is the text length of a STRING; array sizes come after the name. Other
// types leave maxLength at 0.
bool parseType(CCursor& cursor, CGudDefinitionParser::SDefinition& definition, QString& reason)
{
    const QString type = cursor.word();
    definition.type = CNcVariable::typeFromName(type);
    if (definition.type == QMetaType::UnknownType) {
        reason = QStringLiteral("unknown data type \"%1\"").arg(type);
        return false;
    }
    if (definition.type != QMetaType::QString)
        return true;
    // Evaluated from left to right, so the range is tested only after the length has been read.
    if (!cursor.eat(QLatin1Char('[')) || !cursor.number(definition.maxLength) || !cursor.eat(QLatin1Char(']'))
        || definition.maxLength < 1 || definition.maxLength > CGudDefinitionParser::MaxStringLength) {
        reason = QStringLiteral("STRING needs a length from 1 to %1").arg(CGudDefinitionParser::MaxStringLength);
        return false;
    }
    return true;
}

} // namespace

long CGudDefinitionParser::parse(const QString& text, QVector<SDefinition>& definitions, QString& errInfo)
{
    definitions.clear();
    // A '\r' before the line break is trimmed away with the blanks by statementOf().
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString statement = statementOf(lines.at(i));
        if (statement.isEmpty() || statement.startsWith(QLatin1Char('%')))
            continue;
        if (isEndStatement(statement))
            break;
        QString reason;
        if (!parseStatement(statement, definitions, reason)) {
            errInfo = QStringLiteral("line %1: %2").arg(i + 1).arg(reason);
            // Drops the definitions of earlier lines as well, so a caller never gets part of a
            // file.
            definitions.clear();
            return NcError::DefinitionSyntax;
        }
    }
    return NcError::Ok;
}

bool CGudDefinitionParser::parseStatement(const QString& statement, QVector<SDefinition>& definitions,
                                          QString& reason)
{
    CCursor cursor(statement);
    // Holds scope and type for all names of the statement. Each name starts from a fresh copy, so
    // in "FLAG=TRUE, OTHER" the initial value does not pass to OTHER.
    SDefinition common;
    if (cursor.word() != QLatin1String("DEF")) {
        reason = QStringLiteral("unexpected statement \"%1\"").arg(statement);
        return false;
    }
    const QString scope = cursor.word();
    if (scope != QLatin1String("NCK") && scope != QLatin1String("CHAN")) {
        reason = QStringLiteral("NCK or CHAN expected instead of \"%1\"").arg(scope);
        return false;
    }
    common.isChannel = scope == QLatin1String("CHAN");
    if (!parseType(cursor, common, reason))
        return false;
    do {
        SDefinition definition = common;
        definition.name = cursor.word();
        if (!isName(definition.name)) {
            reason = QStringLiteral("a variable name of at most %1 characters expected").arg(MaxNameLength);
            return false;
        }
        // Covers earlier lines and earlier names of this statement. One name may exist once as NCK
        // and once as CHAN.
        for (const SDefinition& other : qAsConst(definitions)) {
            if (other.name == definition.name && other.isChannel == definition.isChannel) {
                reason = QStringLiteral("%1 is defined twice").arg(definition.name);
                return false;
            }
        }
        // Sizes come before the initial value, since parseInitial() decides by them whether one is
        // allowed.
        if (cursor.eat(QLatin1Char('[')) && !parseDims(cursor, definition.dims, reason))
            return false;
        if (cursor.eat(QLatin1Char('=')) && !parseInitial(cursor, definition, reason))
            return false;
        definitions.append(definition);
    } while (cursor.eat(QLatin1Char(',')));
    // Catches leftovers such as a second name without a comma.
    if (!cursor.atEnd()) {
        reason = QStringLiteral("unexpected text after the definition");
        return false;
    }
    return true;
}
