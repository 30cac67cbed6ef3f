/*
 * Keeps the declared dialog as plain values and looks up its screens in declaration order. Nothing
 * is checked on the way in: addScreen() would accept a second screen of the same name, so
 * CGfwDialogConfigParser asks findScreen() and findScreenOfForm() first.
 */
#include "GfwDialogConfig.h"

QString CGfwDialogConfig::fileName() const
{
    return m_fileName;
}

void CGfwDialogConfig::setFileName(const QString& fileName)
{
    m_fileName = fileName;
}

QString CGfwDialogConfig::dialogName() const
{
    return m_dialogName;
}

void CGfwDialogConfig::setDialogName(const QString& name)
{
    m_dialogName = name;
}

QString CGfwDialogConfig::area() const
{
    return m_area;
}

void CGfwDialogConfig::setArea(const QString& area)
{
    m_area = area;
}

QString CGfwDialogConfig::startScreen() const
{
    return m_startScreen;
}

void CGfwDialogConfig::setStartScreen(const QString& screenName)
{
    m_startScreen = screenName;
}

const QList<CGfwScreenDecl>& CGfwDialogConfig::screens() const
{
    return m_screens;
}

void CGfwDialogConfig::addScreen(const CGfwScreenDecl& screen)
{
    m_screens.append(screen);
}

// Compares case-sensitively and returns null for an unknown name. The pointer leads into
// m_screens, so do not keep it past an addScreen() or an assignment to this object.
const CGfwScreenDecl* CGfwDialogConfig::findScreen(const QString& screenName) const
{
    for (const CGfwScreenDecl& screen : m_screens) {
        if (screen.name == screenName) {
            return &screen;
        }
    }
    return nullptr;
}

const CGfwScreenDecl* CGfwDialogConfig::findScreenOfForm(const QString& formName) const
{
    for (const CGfwScreenDecl& screen : m_screens) {
        if (screen.formName == formName) {
            return &screen;
        }
    }
    return nullptr;
}

QStringList CGfwDialogConfig::formClasses() const
{
    QStringList classes;
    for (const CGfwScreenDecl& screen : m_screens) {
        // Several screens may share a class: A, B, A gives A, B.
        if (!classes.contains(screen.formClass)) {
            classes.append(screen.formClass);
        }
    }
    return classes;
}
