#pragma once

#include "SlCapAdviseResultType.h"
#include "SlCapAdviseSpec.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

class CVirtualNc;

// One running subscription of an SlQCap client. It samples its variables
// when the NC reports a change of one of them, at most once per update
// rate, and hands the records on when anything differs from the last
// delivery. The first sample, right after the subscription starts, is always
// handed on. While the NC holds samples, none is taken.
class CCapSubscription final : public QObject {
    Q_OBJECT

public:
    using Deliver = std::function<void(const QVector<SlCapAdviseResultType>& results, qint64 timeStamp)>;

    CCapSubscription(CVirtualNc* nc, const QVector<SlCapAdviseSpec>& specs, Deliver deliver, QObject* parent);

    // Stops all further deliveries at once.
    void cancel();

private slots:
    void slotValueChanged(const QString& key);
    void slotDefinitionsChanged();
    void slotSample();

private:
    void resolveKeys();
    void schedule();
    // What is left of the NC's hold on samples (CVirtualNc::holdSamples).
    qint64 holdLeft() const;
    QVector<SlCapAdviseResultType> sample() const;
    bool differs(const QVector<SlCapAdviseResultType>& now) const;
    bool valueDiffers(const QVariant& before, const QVariant& now, double hysteresis) const;

    QPointer<CVirtualNc> m_nc;
    QVector<SlCapAdviseSpec> m_specs;
    QSet<QString> m_keys;
    Deliver m_deliver;
    QTimer m_timer;
    QElapsedTimer m_sinceDelivery;
    QVector<SlCapAdviseResultType> m_last;
    bool m_delivered = false;
    int m_updateRate = 0;
};
