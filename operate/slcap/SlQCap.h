#pragma once

#include "SlCapAdviseResultType.h"
#include "SlCapAdviseSpec.h"
#include "SlCapData.h"
#include "SlCapErrorEnum.h"
#include "SlCapExport.h"
#include "SlCapSupplementInfoType.h"
#include "SlQCapHandle.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVector>

class CCapSubscription;

// A client of the data service: reads and writes NC variables by address and
// subscribes to them. Addresses are those of the NC (for example
// "/Channel/Parameter/r[u1,1,#10]" or "/NC/_N_NC_GD3_ACX/TVX_VAR[1,3]");
// values come typed as the NC delivers them: Int, UInt, Bool, Double, String,
// or a list of these for an address with a count or a range.
//
// Subscriptions deliver in the thread of the client (the GUI thread), once
// right after they start and then whenever a value differs from the last
// delivery, at most once per update rate. A value that changes and changes
// back within one update interval is not seen. The client's signals do not
// name the subscription: use one client per subscription to tell them apart
// (the supplement record of adviseData carries the handle's trace value).
class SLCAP_EXPORT SlQCap : public QObject {
    Q_OBJECT

public:
    explicit SlQCap(const char* clientName, QObject* parent = nullptr);
    // Ends every subscription of this client.
    ~SlQCap() override;

    const QString& clientName() const { return m_clientName; }

    // timeout in ms; flags reserved (0). supplement, when given, receives the
    // time the value was taken.
    SlCapErrorEnum read(const QString& address, QVariant& value, unsigned int timeout = SlCapData::standardTimeout(),
                        unsigned long long flags = 0, SlCapSupplementInfoType* supplement = nullptr);
    // A list value writes the addressed elements in order; it must hold
    // exactly as many elements as the address names. timeStamp, when given,
    // receives the time of the write.
    SlCapErrorEnum write(const QString& address, const QVariant& value,
                         unsigned int timeout = SlCapData::standardTimeout(), unsigned long long flags = 0,
                         QDateTime* timeStamp = nullptr);
    // Subscribes to one variable; values arrive as adviseData. updateRate in
    // ms (0: standard), hysteresis as in SlCapAdviseSpec. Fails with
    // SL_CAP_ERR_ADDRESS_SYNTAX for a malformed address; a variable that does
    // not exist (yet) is delivered with its error code until it does.
    SlCapErrorEnum advise(const QString& address, SlQCapHandle& handle, unsigned int updateRate, double hysteresis,
                          unsigned int timeout, unsigned long long flags);
    // Subscribes to several variables with one handle; values arrive as
    // multiAdviseData with one record per spec, in the order of the specs,
    // each with its own error code. The overall error is the first record's
    // error that is not SL_CAP_OK, else SL_CAP_OK.
    SlCapErrorEnum multiAdvise(QVector<SlCapAdviseSpec>& specs, SlQCapHandle& handle, unsigned int timeout);
    // Ends the subscription of the handle; SL_CAP_ERR_INVALID_HANDLE when this
    // client has none for it.
    SlCapErrorEnum unadvise(SlQCapHandle& handle);

signals:
    void adviseData(SlCapErrorEnum error, const QVariant& value, const SlCapSupplementInfoType& supplement);
    void multiAdviseData(SlCapErrorEnum error, const QVector<SlCapAdviseResultType>& results);

private:
    SlCapErrorEnum subscribe(const QVector<SlCapAdviseSpec>& specs, SlQCapHandle& handle, bool isMulti);

    QString m_clientName;
    QHash<unsigned int, CCapSubscription*> m_subscriptions;
};
