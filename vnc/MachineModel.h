#pragma once

#include "NcVariable.h"
#include "VncExport.h"

#include <QStringList>
#include <QVector>

class QJsonObject;
class QJsonValue;

// The machine the virtual NC simulates, read from a JSON model file (the
// default is config/machine.json of the project):
//
// {
//   "nckType": 10700,                          control type (int)
//   "nckAxes": 6,                              optional, machine axes of the NC
//   "channel": {
//     "axes": [ {"name": "X", "type": "linear", "geometry": true,
//                "position": 0.0, "spindle": 1}, ... ],
//         type "linear", "rotary", "spindle" or an integer type code;
//         "geometry" (default false) counts the axis as a geometry axis;
//         "position" (default 0) the programmed position at start;
//         "spindle" the spindle number of a spindle (informative)
//     "rParameters": 100,                      number of R parameters
//     "state": { "chanStatus": 0, "acProg": 0, "stopCond": 0,
//                "chanAlarm": 0, "opMode": 2, "ncProgEndCounter": 0 },
//     "selectedProgram": "//NC/MPF.DIR/MAIN.MPF"   optional
//   },
//   "tools": [ {"ident": "3D_PROBE", "tNo": 1, "edge": {"1": 710, "12": 0.0}} ],
//         edge parameters 1 to 25 of the tool's cutting edge, others 0
//   "userFrames": [ {"frame": 1, "axis": "X", "coarse": 0, "fine": 0, "rotation": 0} ],
//         settable frames 0 to 99; unlisted values are 0
//   "machineData": { "channel": { "$MC_...": {"type": "REAL", "value": [..]} },
//                    "nck": { "$MN_...": {"type": "BOOL", "value": true} } },
//         types INT, REAL, BOOL, STRING; a list value makes an array
//   "networkShares": [ "//127.0.0.1/tarvex" ]
// }
class VNC_EXPORT CMachineModel final {
public:
    static constexpr int EdgeParameterCount = 25;
    static constexpr int FrameCount = 100;

    struct SAxis {
        QString name;
        int type = 0; // 0 linear, 1 rotary, 2 spindle, other values as given
        bool isGeometry = false;
        double position = 0;
    };
    struct STool {
        QString ident;
        int number = 0;
        QVector<double> edge = QVector<double>(EdgeParameterCount, 0.0); // [0] is parameter 1
    };
    struct SFrameValue {
        int frame = 0;
        int axisIndex = 0;
        double coarse = 0;
        double fine = 0;
        double rotation = 0;
    };
    struct SChannelState {
        int chanStatus = 0;
        int acProg = 0;
        int stopCond = 0;
        int chanAlarm = 0;
        int opMode = 2;
        unsigned int progEndCounter = 0;
    };
    struct SMachineData {
        QString block; // "/NC/_N_CH_TEA_ACX" or "/NC/_N_NC_TEA_ACX"
        QString name;
        CNcVariable variable;
    };

    // Reads and checks the model file. A syntax error is reported as
    // "<file>:<line>:<column>: <reason>", a wrong or missing member as
    // "<file>: <member path>: <reason>".
    bool load(const QString& file, QString& errInfo);

    int nckType() const { return m_nckType; }
    int nckAxisCount() const { return m_nckAxes; }
    const QVector<SAxis>& axes() const { return m_axes; }
    int geometryAxisCount() const;
    int rParameterCount() const { return m_rParameters; }
    const SChannelState& initialState() const { return m_state; }
    const QString& selectedProgram() const { return m_selectedProgram; }
    const QVector<STool>& tools() const { return m_tools; }
    const QVector<SFrameValue>& frames() const { return m_frames; }
    const QVector<SMachineData>& machineData() const { return m_machineData; }
    const QStringList& networkShares() const { return m_shares; }
    // Position of the axis in the channel (letter case ignored), -1 if none.
    int axisIndex(const QString& name) const;

private:
    bool readRoot(const QJsonObject& root, QString& error);
    bool readChannel(const QJsonObject& channel, QString& error);
    bool readAxis(const QJsonObject& object, const QString& at, QString& error);
    bool readState(const QJsonObject& state, QString& error);
    bool readTool(const QJsonObject& object, const QString& at, QString& error);
    bool readFrame(const QJsonObject& object, const QString& at, QString& error);
    bool readMachineData(const QJsonObject& object, const QString& block, const QString& at, QString& error);
    bool readShares(const QJsonValue& value, QString& error);

    int m_nckType = 0;
    int m_nckAxes = 0;
    QVector<SAxis> m_axes;
    int m_rParameters = 0;
    SChannelState m_state;
    QString m_selectedProgram;
    QVector<STool> m_tools;
    QVector<SFrameValue> m_frames;
    QVector<SMachineData> m_machineData;
    QStringList m_shares;
};
