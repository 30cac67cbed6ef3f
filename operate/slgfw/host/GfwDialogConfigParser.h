#pragma once

#include "GfwDialogConfig.h"

#include <QHash>

// Reads the dialog configuration format (described at the top of the configuration
// file itself). Errors name the file and the line: "FILE:LINE: what is wrong".
class SLGFW_EXPORT CGfwDialogConfigParser
{
public:
    static bool parseFile(const QString& fileName, CGfwDialogConfig& config, QString& errInfo);
    // sourceName stands for the file name in the configuration and in messages.
    static bool parseText(const QString& text, const QString& sourceName, CGfwDialogConfig& config,
                          QString& errInfo);

private:
    CGfwDialogConfigParser(const QString& sourceName, CGfwDialogConfig& config);

    bool parseLine(const QStringList& words);
    bool parseDialog(const QStringList& words);
    bool parseScreen(const QStringList& words);
    bool parseGroup(const QStringList& words);
    bool parseSoftkey(const QStringList& words);
    bool parseInclude(const QStringList& words);
    bool parseEnd(const QStringList& words);
    bool addSoftkey(QList<CGfwSoftkeyDecl>& softkeys, const CGfwSoftkeyDecl& softkey);
    bool finish();
    bool checkTargets(const CGfwScreenDecl& screen);
    bool fail(const QString& message, int nLine = 0);

    enum class Block { None, Screen, Group };

    QString m_sourceName;
    CGfwDialogConfig& m_config;
    QString m_errInfo;
    int m_line = 0;
    bool m_hasDialog = false;
    int m_dialogLine = 0;
    Block m_block = Block::None;
    CGfwScreenDecl m_screen;
    QString m_groupName;
    QList<CGfwSoftkeyDecl> m_group;
    QHash<QString, QList<CGfwSoftkeyDecl>> m_groups;
};
