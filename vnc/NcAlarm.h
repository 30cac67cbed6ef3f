#pragma once

#include <QMetaType>
#include <QString>

// One alarm of the NC as the machine side raises it. The alarm service of the
// HMI reports it to its clients.
struct SNcAlarm {
    unsigned int id = 0;           // alarm number
    QString text;                  // alarm text in English
    unsigned int sourceId = 1;     // channel that raised it (1); 0 for an NC-wide alarm
    unsigned short clearInfo = 0;  // how the alarm is cleared, passed on unchanged
};

Q_DECLARE_METATYPE(SNcAlarm)
