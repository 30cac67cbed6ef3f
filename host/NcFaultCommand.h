#pragma once

#include <QJsonObject>
#include <QStringList>

// "nc fault": sets, lists and clears the faults of the platform's services
// (CNcFaultRegistry), so that the machine can be played busy, slow or refusing:
//
//   nc fault SERVICE OPERATION CODE [--times N] [--delay MS] [--match TEXT]
//   nc fault list
//   nc fault clear
//
// Every answer lists the faults still set.
class CNcFaultCommand final
{
public:
    static QString usage();
    static bool run(const QStringList& args, QJsonObject& answer, QString& errInfo);
};
