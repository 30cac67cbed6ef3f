// Watches one or more NC variables through the data service and re-emits every delivery as
// signalHotlinkResult, one record per variable in the order of the specs. A monitor owns one
// hotlink for its variables and compares the handle id of each signal with handleID() before
// it acts. Failures are logged here and reported to the caller only through advise's result.
#pragma once

#include "api/HotlinkResultType.h"
#include "api/NcStatus.h"

#include <SlQCap.h>

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <new>

class CSiemensHotlink final : public QObject {
    Q_OBJECT

public:
    explicit CSiemensHotlink(const QVector<SlCapAdviseSpec>& specs);
    ~CSiemensHotlink() override;

    // An entry on address at the data service's standard update rate, no hysteresis, no flags.
    static SlCapAdviseSpec standardSpec(const QString& address);

    // Creates hotlink on specs, connects its results to slot of receiver and advises it with the
    // data service's standard time-out. hotlink is in place before the advise, so that a first
    // delivery is not dropped, and stays in place when a later step fails. NcStatus::Ok, else
    // NcStatus::NoNcAccess: a failed create or connect logs createFailedText or
    // connectFailedText, a failed advise logs itself.
    template <typename Receiver>
    static int setUp(std::unique_ptr<CSiemensHotlink>& hotlink,
                     const QVector<SlCapAdviseSpec>& specs, const QString& createFailedText,
                     const QString& connectFailedText, Receiver* receiver,
                     void (Receiver::*slot)(unsigned int, const QVector<HotlinkResultType>&));

    bool advise(unsigned int timeout);
    // Address of spec i, empty when i is out of range.
    QString varName(int i) const;
    unsigned int handleID() const;

signals:
    void signalHotlinkResult(unsigned int handleID, const QVector<HotlinkResultType>& results);

public slots:
    void slotAdviseData(SlCapErrorEnum error, const QVariant& value,
                        const SlCapSupplementInfoType& suppl);
    void slotMultiAdviseData(SlCapErrorEnum error, const QVector<SlCapAdviseResultType>& results);

private:
    // Logs text as an error; NcStatus::NoNcAccess.
    static int failSetUp(const QString& text);

    QVector<SlCapAdviseSpec> m_specs;
    QString m_varNames;  // all addresses, for log lines
    SlQCap m_client{"Gleanix"};
    SlQCapHandle m_handle;
};

template <typename Receiver>
int CSiemensHotlink::setUp(std::unique_ptr<CSiemensHotlink>& hotlink,
                           const QVector<SlCapAdviseSpec>& specs, const QString& createFailedText,
                           const QString& connectFailedText, Receiver* receiver,
                           void (Receiver::*slot)(unsigned int, const QVector<HotlinkResultType>&))
{
    hotlink.reset(new (std::nothrow) CSiemensHotlink(specs));
    if (!hotlink)
        return failSetUp(createFailedText);
    if (!connect(hotlink.get(), &CSiemensHotlink::signalHotlinkResult, receiver, slot))
        return failSetUp(connectFailedText);
    return hotlink->advise(SlCapData::standardTimeout()) ? NcStatus::Ok : NcStatus::NoNcAccess;
}
