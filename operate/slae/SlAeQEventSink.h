#pragma once

#include "SlAeCategoryInfo.h"
#include "SlAeEvent.h"
#include "SlAeExport.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QVector>

struct SNcAlarm;

// A client of the alarm and event service: receives the alarms of the NC as
// they come and go.
//
// Use: init, queryCategories, setReturnAttributes per category, activate;
// on shut-down deactivate and fini (the destructor does both when they were
// left out). Every operation returns 0 on success and a negative code on
// failure (the constants below).
//
// Events are delivered in batches in the thread of the sink (the GUI thread):
// the alarms that came and went during one turn of the event loop arrive in
// one newEvent, in the order they happened. On activate the alarms active at
// that moment are delivered as one batch with state AlarmCame.
//
// Ownership: the sink owns the SlAeEvent objects of a batch. They are valid
// while newEvent is being emitted and deleted when the emission returns, so
// receivers must be connected directly (the default connection within the
// GUI thread) and must copy what they want to keep.
class SLAE_EXPORT SlAeQEventSink final : public QObject {
    Q_OBJECT

public:
    // Result codes.
    static constexpr long Ok = 0;
    // The operation needs init first (or init was called twice).
    static constexpr long ErrNotInitialised = -1;
    static constexpr long ErrAlreadyInitialised = -2;
    // Only "eng" is offered.
    static constexpr long ErrUnknownLanguage = -3;
    // The NC is not running: there is no alarm source.
    static constexpr long ErrNoAlarmSource = -4;
    static constexpr long ErrUnknownCategory = -5;
    // An attribute id other than -1 and -9.
    static constexpr long ErrUnknownAttribute = -6;
    // activate on an active sink, or deactivate on an inactive one.
    static constexpr long ErrWrongActivation = -7;

    explicit SlAeQEventSink(QObject* parent = nullptr, const char* name = nullptr);
    ~SlAeQEventSink() override;

    // language: "eng".
    long init(const QString& language);
    long queryCategories(QVector<SlAeCategoryInfo>& categories) const;
    // Replaces the attributes delivered with the events of the category.
    long setReturnAttributes(long categoryId, const QList<long>& attributes);
    long activate();
    long deactivate();
    long fini();

signals:
    void newEvent(const QList<SlAeEvent*>& events);

private:
    void enqueue(long state, const SNcAlarm& alarm);
    void deliver();

    bool m_initialised = false;
    bool m_active = false;
    bool m_deliveryScheduled = false;
    QHash<long, QSet<long>> m_returnAttributes; // category id -> attribute ids
    QList<SlAeEvent*> m_pending;
    QMetaObject::Connection m_raisedConnection;
    QMetaObject::Connection m_clearedConnection;
};
