#pragma once

#include "SlGfwGlobal.h"

#include <QObject>
#include <QString>

// One softkey of a screen's menu. The host shell presents it; a disabled softkey
// cannot be pressed.
class SLGFW_EXPORT SlGfwSoftkey : public QObject
{
    Q_OBJECT

public:
    SlGfwSoftkey(const QString& menuName, int index, QObject* parent = nullptr);
    ~SlGfwSoftkey() override;

    QString menuName() const;
    int index() const;

    QString text() const;
    void setText(const QString& text);

    bool isEnabled() const;

public slots:
    void setEnabled(bool bEnabled);

signals:
    void signalChanged();

private:
    QString m_menuName;
    int m_index = 0;
    QString m_text;
    bool m_enabled = true;
};
