// Watches one or more NC variables through the data service and re-emits every delivery as
// signalHotlinkResult, one record per variable in the order of the specs. A monitor owns one
// hotlink for its variables and compares the handle id of each signal with handleID() before
// it acts. Failures are logged here and reported to the caller only through advise's result.
#pragma once

#include "api/HotlinkResultType.h"

#include <SlQCap.h>

#include <QObject>
#include <QString>
#include <QVector>

class CSiemensHotlink final : public QObject {
    Q_OBJECT

public:
    explicit CSiemensHotlink(const QVector<SlCapAdviseSpec>& specs);
    ~CSiemensHotlink() override;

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
    QVector<SlCapAdviseSpec> m_specs;
    QString m_varNames;  // all addresses, for log lines
    SlQCap m_client{"Gleanix"};
    SlQCapHandle m_handle;
};
