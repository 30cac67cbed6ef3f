#pragma once

#include "GfwScreenDecl.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the dialog configuration declares: the dialog, its area, the first screen and
// every screen with its form and softkeys.
class SLGFW_EXPORT CGfwDialogConfig
{
public:
    QString fileName() const;
    void setFileName(const QString& fileName);

    QString dialogName() const;
    void setDialogName(const QString& name);
    QString area() const;
    void setArea(const QString& area);
    QString startScreen() const;
    void setStartScreen(const QString& screenName);

    const QList<CGfwScreenDecl>& screens() const;
    void addScreen(const CGfwScreenDecl& screen);
    const CGfwScreenDecl* findScreen(const QString& screenName) const;
    const CGfwScreenDecl* findScreenOfForm(const QString& formName) const;
    // The form classes in declaration order, each once.
    QStringList formClasses() const;

private:
    QString m_fileName;
    QString m_dialogName;
    QString m_area;
    QString m_startScreen;
    QList<CGfwScreenDecl> m_screens;
};
