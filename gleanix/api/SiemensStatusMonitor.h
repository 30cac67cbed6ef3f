// Tells the metrology clients what the machine and the part program are doing: one hotlink on
// the channel state, the program state and the channel alarm indicator, and the alarm service's
// events, turned into machine and program status notifications. Nothing is sent while the server
// library is not running; alarms are tracked all the same. One alarm is tracked at a time: the
// one that came last. GUI thread only.
#pragma once

#include "api/HotlinkResultType.h"

#include <SlAeEvent.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class CSiemensAPI;
class CSiemensHotlink;
class SlAeQEventSink;

class CSiemensStatusMonitor final : public QObject {
    Q_OBJECT

public:
    // api is not owned.
    explicit CSiemensStatusMonitor(CSiemensAPI* api);
    ~CSiemensStatusMonitor() override;

    // Always 0; a source that cannot be set up is logged and left out.
    int start();

private slots:
    void slotStatusHandle(unsigned int handleID, const QVector<HotlinkResultType>& results);
    void slotAlramHandle(const QList<SlAeEvent*>& rEventList);

private:
    struct SState {
        int value = -1;
        bool hasValue = false;
    };

    int initAlarmHandle();
    int initStatusHandle();
    int failAlarmHandle(const QString& text);
    void notifyChannelState(const SState& channel);
    void notifyProgramState(const SState& program);
    void programStarted();
    void programEnded();
    // Machine status 3, and program status 3 for a running program, unless the alarm is not to
    // be reported.
    void reportTrackedAlarm();
    void trackAlarm(const SlAeEvent& event);
    void forgetAlarm();

    CSiemensAPI* m_pApi = nullptr;
    std::unique_ptr<CSiemensHotlink> m_pStatusHotlink;
    SlAeQEventSink* m_pAlarmSink = nullptr;  // a child of this monitor, deleted by it
    bool m_isAutoMode = false;  // AUTO when the running program was first seen
    QString m_programName;      // empty: no program reported as started
    // An alarm ended the reported run while the NC still runs it: every delivery until the NC
    // aborts it brings it as running again, which is no new start.
    bool m_runCanceledByAlarm = false;
    bool m_channelAlarm = false;
    int m_progEndCounter = 0;   // the NC's end counter when the running program was first seen
    qint64 m_alarmId = -1;      // -1: no alarm tracked
    QString m_alarmText;
    quint32 m_alarmSourceId = 0;
    quint16 m_alarmAttribute9 = 0;
};
