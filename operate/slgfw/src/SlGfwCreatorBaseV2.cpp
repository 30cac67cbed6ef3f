/*
 * Keeps the class name and kind a creator was built with and answers null from both creation
 * calls, so a derived creator overrides the one that fits its kind.
 */
#include "SlGfwCreatorBaseV2.h"

SlGfwCreatorBaseV2::SlGfwCreatorBaseV2(const QString& className, long kind)
    : m_className(className)
    , m_kind(kind)
{
}

SlGfwCreatorBaseV2::~SlGfwCreatorBaseV2() = default;

const QString& SlGfwCreatorBaseV2::className() const
{
    return m_className;
}

long SlGfwCreatorBaseV2::kind() const
{
    return m_kind;
}

QObject* SlGfwCreatorBaseV2::createObject(QObject* /*parent*/, const QString& /*name*/)
{
    return nullptr;
}

QWidget* SlGfwCreatorBaseV2::createWidget(QWidget* /*parent*/, const QString& /*name*/)
{
    return nullptr;
}
