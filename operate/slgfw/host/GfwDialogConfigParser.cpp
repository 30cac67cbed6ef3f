/*
 * Turns the text of a dialog configuration into a CGfwDialogConfig, line by line, and stops at the
 * first error. parseText() splits a line into words and parseLine() picks the handler by the first
 * one. An open screen or softkey group is collected in m_screen or m_group and is stored only at
 * its 'end'. Groups must therefore stand before the screens that include them, while softkeys may
 * lead to screens further down, because finish() checks those targets after the last line.
 * Handlers report errors through fail(), which records them in m_errInfo.
 */
#include "GfwDialogConfigParser.h"

#include "SlGfwScreen.h"

#include <QFile>
#include <QMap>
#include <QTextStream>

namespace {

// Splits a line into words: blanks separate, "..." groups (with \" and \\), # starts
// a comment outside quotes.
bool splitWords(const QString& line, QStringList& words, QString& errInfo)
{
    words.clear();
    int i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('#')) {
            break;
        } else if (c == QLatin1Char('"')) {
            QString word;
            ++i;
            while (i < line.size() && line.at(i) != QLatin1Char('"')) {
                // A backslash makes the next character literal, whatever it is: \" gives a quote
                // and \n gives the letter n, not a line feed.
                if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size()) {
                    ++i;
                }
                word.append(line.at(i++));
            }
            // The line ended before the closing quote; quoted text cannot continue on the next
            // line.
            if (i >= line.size()) {
                errInfo = QStringLiteral("unterminated quoted text");
                return false;
            }
            ++i;
            // Appended even when empty, so "" counts as a word and the key/value pairs after it
            // stay in step.
            words.append(word);
        } else {
            const int nStart = i;
            // A quote ends a bare word, so ab"c d" gives the two words ab and c d. A # inside a
            // bare word belongs to it: a#b stays one word.
            while (i < line.size() && !line.at(i).isSpace() && line.at(i) != QLatin1Char('"')) {
                ++i;
            }
            words.append(line.mid(nStart, i - nStart));
        }
    }
    return true;
}

// Reads "key value" pairs after the fixed words of a line. Each key may appear once
// and must be one of the allowed ones.
bool readPairs(const QStringList& words, int nFirst, const QStringList& allowed, QMap<QString, QString>& pairs,
               QString& errInfo)
{
    // Keys and values alternate from nFirst on. In "dialog Main area Setup start First" with
    // nFirst 2, the keys are words 2 and 4 and their values words 3 and 5.
    for (int i = nFirst; i < words.size(); i += 2) {
        const QString& key = words.at(i);
        if (!allowed.contains(key)) {
            errInfo = QStringLiteral("unknown attribute '%1' (expected one of: %2)").arg(key, allowed.join(", "));
            return false;
        }
        if (i + 1 >= words.size()) {
            errInfo = QStringLiteral("attribute '%1' has no value").arg(key);
            return false;
        }
        if (pairs.contains(key)) {
            errInfo = QStringLiteral("attribute '%1' given twice").arg(key);
            return false;
        }
        pairs.insert(key, words.at(i + 1));
    }
    return true;
}

bool requirePairs(const QMap<QString, QString>& pairs, const QStringList& required, QString& errInfo)
{
    for (const QString& key : required) {
        // value() gives an empty string for an absent key, so an attribute left out and one given
        // as "" are both reported as missing.
        if (pairs.value(key).isEmpty()) {
            errInfo = QStringLiteral("attribute '%1' is missing").arg(key);
            return false;
        }
    }
    return true;
}

} // namespace

CGfwDialogConfigParser::CGfwDialogConfigParser(const QString& sourceName, CGfwDialogConfig& config)
    : m_sourceName(sourceName)
    , m_config(config)
{
}

// When the file cannot be opened, config keeps its previous content; from parseText() on it is
// overwritten.
bool CGfwDialogConfigParser::parseFile(const QString& fileName, CGfwDialogConfig& config, QString& errInfo)
{
    QFile file(fileName);
    // Text mode turns \r\n into \n, so no carriage return is left at the end of a line.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errInfo = QStringLiteral("%1: cannot open the dialog configuration: %2").arg(fileName, file.errorString());
        return false;
    }
    QTextStream stream(&file);
    // Must come before readAll(); otherwise the stream would decode the file with its default
    // codec.
    stream.setCodec("UTF-8");
    return parseText(stream.readAll(), fileName, config, errInfo);
}

bool CGfwDialogConfigParser::parseText(const QString& text, const QString& sourceName, CGfwDialogConfig& config,
                                       QString& errInfo)
{
    // Drops whatever an earlier parse left behind. After an error the configuration holds only
    // what was read up to then, so use it only when the result is true.
    config = CGfwDialogConfig();
    config.setFileName(sourceName);
    CGfwDialogConfigParser parser(sourceName, config);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Counted before the line is examined and also for blank and comment lines, so messages
        // carry the 1-based line number an editor shows.
        ++parser.m_line;
        QStringList words;
        QString wordError;
        if (!splitWords(line, words, wordError)) {
            parser.fail(wordError);
        } else if (!words.isEmpty()) {
            parser.parseLine(words);
        }
        // Checked after both branches, since the results of fail() and parseLine() are not looked
        // at above. Going on after an error would only produce follow-up messages.
        if (!parser.m_errInfo.isEmpty()) {
            errInfo = parser.m_errInfo;
            return false;
        }
    }
    if (!parser.finish()) {
        errInfo = parser.m_errInfo;
        return false;
    }
    return true;
}

bool CGfwDialogConfigParser::parseLine(const QStringList& words)
{
    const QString& keyword = words.first();
    if (keyword == QLatin1String("dialog")) {
        return parseDialog(words);
    }
    if (keyword == QLatin1String("screen")) {
        return parseScreen(words);
    }
    if (keyword == QLatin1String("softkeys")) {
        return parseGroup(words);
    }
    if (keyword == QLatin1String("softkey")) {
        return parseSoftkey(words);
    }
    if (keyword == QLatin1String("include")) {
        return parseInclude(words);
    }
    if (keyword == QLatin1String("end")) {
        return parseEnd(words);
    }
    return fail(QStringLiteral("unknown keyword '%1'").arg(keyword));
}

// The line may stand before or after the screens, as long as no block is open. The start screen is
// only noted here because it may be declared later; finish() looks it up.
bool CGfwDialogConfigParser::parseDialog(const QStringList& words)
{
    if (m_block != Block::None) {
        return fail(QStringLiteral("'dialog' inside a block"));
    }
    if (m_hasDialog) {
        return fail(QStringLiteral("second 'dialog' line (the first is at line %1)").arg(m_dialogLine));
    }
    if (words.size() < 2) {
        return fail(QStringLiteral("'dialog' needs a name"));
    }
    QMap<QString, QString> pairs;
    QString errInfo;
    const QStringList keys = {QStringLiteral("area"), QStringLiteral("start")};
    // requirePairs() runs only when readPairs() has succeeded, so errInfo holds the message of the
    // first check that failed.
    if (!readPairs(words, 2, keys, pairs, errInfo) || !requirePairs(pairs, keys, errInfo)) {
        return fail(errInfo);
    }
    m_hasDialog = true;
    m_dialogLine = m_line;
    m_config.setDialogName(words.at(1));
    m_config.setArea(pairs.value(QStringLiteral("area")));
    m_config.setStartScreen(pairs.value(QStringLiteral("start")));
    return true;
}

bool CGfwDialogConfigParser::parseScreen(const QStringList& words)
{
    if (m_block != Block::None) {
        return fail(QStringLiteral("'screen' inside a block (missing 'end'?)"));
    }
    if (words.size() < 2) {
        return fail(QStringLiteral("'screen' needs a name"));
    }
    QMap<QString, QString> pairs;
    QString errInfo;
    const QStringList keys = {QStringLiteral("class"), QStringLiteral("form"), QStringLiteral("kind")};
    if (!readPairs(words, 2, keys, pairs, errInfo) || !requirePairs(pairs, keys, errInfo)) {
        return fail(errInfo);
    }
    const QString kind = pairs.value(QStringLiteral("kind"));
    if (kind != QLatin1String("toplevel") && kind != QLatin1String("modal")) {
        return fail(QStringLiteral("kind '%1' is neither 'toplevel' nor 'modal'").arg(kind));
    }
    // Blocks do not nest, so at this point the earlier screens have been closed and stored, and
    // the lookup sees all of them.
    if (const CGfwScreenDecl* pOther = m_config.findScreen(words.at(1))) {
        return fail(QStringLiteral("screen '%1' declared twice (first at line %2)").arg(words.at(1)).arg(pOther->line));
    }
    const QString formName = pairs.value(QStringLiteral("form"));
    // Form names must be unique because findScreenOfForm() returns just the first match; the same
    // form class may serve several screens.
    if (const CGfwScreenDecl* pOther = m_config.findScreenOfForm(formName)) {
        return fail(QStringLiteral("form name '%1' already used by screen '%2'").arg(formName, pOther->name));
    }
    // Starts from a fresh declaration, else the softkeys of the previous screen would be carried
    // over.
    m_screen = CGfwScreenDecl();
    m_screen.name = words.at(1);
    m_screen.formClass = pairs.value(QStringLiteral("class"));
    m_screen.formName = formName;
    m_screen.modal = kind == QLatin1String("modal");
    m_screen.line = m_line;
    m_block = Block::Screen;
    return true;
}

bool CGfwDialogConfigParser::parseGroup(const QStringList& words)
{
    if (m_block != Block::None) {
        return fail(QStringLiteral("'softkeys' inside a block (missing 'end'?)"));
    }
    if (words.size() != 2) {
        return fail(QStringLiteral("'softkeys' needs exactly one name"));
    }
    if (m_groups.contains(words.at(1))) {
        return fail(QStringLiteral("softkey group '%1' declared twice").arg(words.at(1)));
    }
    m_groupName = words.at(1);
    // m_group still holds the softkeys of the previous group.
    m_group.clear();
    m_block = Block::Group;
    return true;
}

bool CGfwDialogConfigParser::parseSoftkey(const QStringList& words)
{
    if (m_block == Block::None) {
        return fail(QStringLiteral("'softkey' outside of a screen or softkeys block"));
    }
    // The four words are the keyword, the menu, the index and the text; attributes start at word
    // 4.
    if (words.size() < 4) {
        return fail(QStringLiteral("'softkey' needs a menu, an index and a text"));
    }
    CGfwSoftkeyDecl softkey;
    softkey.menuName = words.at(1);
    if (softkey.menuName != QLatin1String(SlGfwScreen::MenuVertical)
        && softkey.menuName != QLatin1String(SlGfwScreen::MenuHorizontal)) {
        return fail(QStringLiteral("menu '%1' is neither '%2' nor '%3'")
                        .arg(softkey.menuName, QLatin1String(SlGfwScreen::MenuVertical),
                             QLatin1String(SlGfwScreen::MenuHorizontal)));
    }
    bool bOk = false;
    softkey.index = words.at(2).toInt(&bOk);
    // bOk tells a word that is no number from a real value. Indexes count from 1, so 0 is rejected
    // as well.
    if (!bOk || softkey.index < 1 || softkey.index > SlGfwScreen::SoftkeyCount) {
        return fail(QStringLiteral("softkey index '%1' is not 1 to %2").arg(words.at(2)).arg(SlGfwScreen::SoftkeyCount));
    }
    softkey.text = words.at(3);
    softkey.line = m_line;

    QMap<QString, QString> pairs;
    QString errInfo;
    const QStringList keys = {QStringLiteral("function"), QStringLiteral("args"), QStringLiteral("screen"),
                              QStringLiteral("area")};
    // No attribute is required by itself; the checks below decide which combinations make sense.
    if (!readPairs(words, 4, keys, pairs, errInfo)) {
        return fail(errInfo);
    }
    softkey.function = pairs.value(QStringLiteral("function"));
    softkey.functionArgs = pairs.value(QStringLiteral("args"));
    // Asks for the presence of args, not for its value, so args "" without a function is refused
    // too.
    if (pairs.contains(QStringLiteral("args")) && softkey.function.isEmpty()) {
        return fail(QStringLiteral("'args' without 'function'"));
    }
    if (pairs.contains(QStringLiteral("screen")) && pairs.contains(QStringLiteral("area"))) {
        return fail(QStringLiteral("a softkey leads to a screen or to an area, not both"));
    }
    if (pairs.contains(QStringLiteral("screen"))) {
        softkey.target = CGfwSoftkeyDecl::Target::Screen;
        softkey.targetName = pairs.value(QStringLiteral("screen"));
    } else if (pairs.contains(QStringLiteral("area"))) {
        softkey.target = CGfwSoftkeyDecl::Target::Area;
        softkey.targetName = pairs.value(QStringLiteral("area"));
    }
    // A softkey may have a function, a target or both, but one with neither would do nothing when
    // pressed.
    if (softkey.function.isEmpty() && softkey.target == CGfwSoftkeyDecl::Target::None) {
        return fail(QStringLiteral("softkey %1 %2 has neither a function nor a screen or area")
                        .arg(softkey.menuName)
                        .arg(softkey.index));
    }
    // The first check has ruled out Block::None, so anything that is not a screen is a group.
    return addSoftkey(m_block == Block::Screen ? m_screen.softkeys : m_group, softkey);
}

bool CGfwDialogConfigParser::parseInclude(const QStringList& words)
{
    if (m_block != Block::Screen) {
        return fail(QStringLiteral("'include' outside of a screen block"));
    }
    if (words.size() != 2) {
        return fail(QStringLiteral("'include' needs exactly one softkey group name"));
    }
    // m_groups holds closed groups only, so a group declared further down is as unknown here as a
    // misspelled one.
    if (!m_groups.contains(words.at(1))) {
        return fail(QStringLiteral("softkey group '%1' is not declared (before this line)").arg(words.at(1)));
    }
    for (const CGfwSoftkeyDecl& softkey : m_groups.value(words.at(1))) {
        // Copies each softkey through the same checks as one written in the screen itself. A group
        // with navigation softkeys is thus accepted on its own and refused once a modal screen
        // includes it. The copies keep their line in the group, to which later messages refer.
        if (!addSoftkey(m_screen.softkeys, softkey)) {
            return false;
        }
    }
    return true;
}

bool CGfwDialogConfigParser::parseEnd(const QStringList& words)
{
    if (words.size() != 1) {
        return fail(QStringLiteral("'end' takes nothing after it"));
    }
    // Only now do findScreen() and 'include' get to see the block's content.
    if (m_block == Block::Screen) {
        m_config.addScreen(m_screen);
    } else if (m_block == Block::Group) {
        m_groups.insert(m_groupName, m_group);
    } else {
        return fail(QStringLiteral("'end' without an open block"));
    }
    // Without this the next 'screen' or 'softkeys' line would be refused as nested.
    m_block = Block::None;
    return true;
}

bool CGfwDialogConfigParser::addSoftkey(QList<CGfwSoftkeyDecl>& softkeys, const CGfwSoftkeyDecl& softkey)
{
    // A modal screen returns only through its form; softkeys that navigate would
    // leave the modal call waiting behind another screen.
    if (m_block == Block::Screen && m_screen.modal && softkey.target != CGfwSoftkeyDecl::Target::None) {
        return fail(QStringLiteral("modal screen '%1' cannot have the navigation softkey %2 %3")
                        .arg(m_screen.name, softkey.menuName)
                        .arg(softkey.index));
    }
    for (const CGfwSoftkeyDecl& other : softkeys) {
        // Menu and index together make the position: index 3 may occur once in the vertical and
        // once in the horizontal menu. This also catches a screen's own softkey that collides with
        // an included one.
        if (other.menuName == softkey.menuName && other.index == softkey.index) {
            return fail(QStringLiteral("softkey %1 %2 declared twice (first at line %3)")
                            .arg(softkey.menuName)
                            .arg(softkey.index)
                            .arg(other.line));
        }
    }
    softkeys.append(softkey);
    return true;
}

// Checks what can be judged only with the whole text read. The open block comes first, because a
// screen without its 'end' is not in the configuration and would otherwise show up as a misleading
// undeclared start screen or target.
bool CGfwDialogConfigParser::finish()
{
    if (m_block == Block::Screen) {
        return fail(QStringLiteral("screen '%1' has no 'end'").arg(m_screen.name), m_screen.line);
    }
    if (m_block == Block::Group) {
        // No line is kept for a group, so the message carries the last line read.
        return fail(QStringLiteral("softkey group '%1' has no 'end'").arg(m_groupName));
    }
    if (!m_hasDialog) {
        return fail(QStringLiteral("no 'dialog' line"), 1);
    }
    const CGfwScreenDecl* pStart = m_config.findScreen(m_config.startScreen());
    // A modal screen is opened by code and returns to it, so it cannot be the first one. The
    // message points at the 'dialog' line, where the name was given.
    if (pStart == nullptr || pStart->modal) {
        return fail(QStringLiteral("start screen '%1' is not a declared top-level screen").arg(m_config.startScreen()),
                    m_dialogLine);
    }
    for (const CGfwScreenDecl& screen : m_config.screens()) {
        if (!checkTargets(screen)) {
            return false;
        }
    }
    return true;
}

// Works on the screens' own lists, which already contain the included softkeys; a group that no
// screen includes is not checked. Area targets are skipped because the configuration has no list
// of areas to compare with.
bool CGfwDialogConfigParser::checkTargets(const CGfwScreenDecl& screen)
{
    for (const CGfwSoftkeyDecl& softkey : screen.softkeys) {
        if (softkey.target != CGfwSoftkeyDecl::Target::Screen) {
            continue;
        }
        const CGfwScreenDecl* pTarget = m_config.findScreen(softkey.targetName);
        if (pTarget == nullptr) {
            return fail(QStringLiteral("softkey %1 %2 leads to the undeclared screen '%3'")
                            .arg(softkey.menuName)
                            .arg(softkey.index)
                            .arg(softkey.targetName),
                        softkey.line);
        }
        if (pTarget->modal) {
            return fail(QStringLiteral("softkey %1 %2 leads to the modal screen '%3', which only code opens")
                            .arg(softkey.menuName)
                            .arg(softkey.index)
                            .arg(softkey.targetName),
                        softkey.line);
        }
    }
    return true;
}

// Keeps the first message and ignores later ones. The result is false in every case, so a handler
// can report and leave with one "return fail(...)". An nLine above 0 names an earlier line as the
// place of the error, otherwise the current line is used.
bool CGfwDialogConfigParser::fail(const QString& message, int nLine)
{
    if (m_errInfo.isEmpty()) {
        // The message is inserted last, so a %1 that the user's text brought into it is not taken
        // for a placeholder. The result reads like "name:12: unknown keyword 'x'".
        m_errInfo = QStringLiteral("%1:%2: %3").arg(m_sourceName).arg(nLine > 0 ? nLine : m_line).arg(message);
    }
    return false;
}
