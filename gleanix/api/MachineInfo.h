// The machine description: collecting it from the NC and the Operate version file, and the two
// XML documents the metrology clients ask for (machine configuration and rotary-table
// calibration).
#pragma once

#include "api/MachineInfoType.h"
#include "api/RotabType.h"

#include <QList>
#include <QString>

class CSiemensAPI;

class CMachineInfo final {
public:
    CMachineInfo() = delete;

    // Version, technology, model, unit system and every axis; each step that fails is logged
    // and leaves its field as it was. Always 0.
    static int collect(CSiemensAPI& api, MachineInfoType& info, const QString& versionsXmlPath);
    // The base point and the part point of the rotary table; a machine datum that cannot be
    // read is logged and counts as zeros. Always 0.
    static int readRotabs(CSiemensAPI& api, QList<RotabType>& rotabs);

    // The text of the element Version directly under the root element info, trimmed.
    // 0, or -93 (no path), -82 (cannot open), -96 (no version entry).
    static int readVersion(const QString& versionsXmlPath, QString& version);
    static QString modelName(int nckType);
    static QString technologyName(int technology);

    // Append one document, without line breaks or indentation. The machine configuration is
    // refused (false, nothing appended) when an NC text holds a character XML cannot carry.
    static bool appendMachineConfigXml(const MachineInfoType& info, QString& fileContent,
                                       QString& errInfo);
    static void appendCalibrationXml(const QList<RotabType>& rotabs, QString& fileContent);
    // Reads the rotary-table points anew and appends their document.
    static bool getCalibrationXml(CSiemensAPI& api, QString& fileContent, QString& errInfo);
};
