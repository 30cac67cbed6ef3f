#pragma once

#include "GudBlocks.h"
#include "MachineModel.h"
#include "NcAlarm.h"
#include "NcFileSystem.h"
#include "NcScript.h"
#include "NcVariableTable.h"
#include "RetentiveStore.h"
#include "RetentiveWriter.h"
#include "VncExport.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QVariant>

// The simulated control: channel 1 of the machine model with its variables,
// global user data, tools, user frames, R parameters, file system, program
// selection and channel state. The platform stand-ins (data, file and PI
// services) reach it through the process-wide instance; the host creates
// that instance from the installation folder and the model file.
//
// All of it lives in the thread that created it (the GUI thread); it is not
// to be used from other threads.
//
// Installation layout (below the installation folder):
//   vnc/nc/                       the NC file system (WKS.DIR, MPF.DIR, ...)
//   vnc/net/<host>/<share>/       the network shares of the machine model
//   vnc/retentive.json            retentive memory
//
// Data addresses (see CNcVariableTable for the element rules; every number
// counts from 1 unless said otherwise, unit u1 = channel 1):
//   /Channel/Parameter/r[u1,<R number>(,#n)]   REAL, R numbers from 0
//   /Channel/Configuration/numRParams[u1,1]    INT
//   /Channel/Configuration/numMachAxes[u1,1]   INT, axes of the channel
//   /Channel/Configuration/numGeoAxes[u1]      INT
//   /Channel/Configuration/numAuxAxes[u1]      INT, channel axes that are no geometry axes
//   /Nck/Configuration/numGlobMachAxes         INT
//   /Nck/Configuration/nckType[1]              INT
//   /Channel/GeometricAxis/name[u1,1,<e>(,#n)]       STRING
//   /Channel/GeometricAxis/type[u1,1,<e>(,#n)]       INT, 0 linear, 1 rotary, 2 spindle
//   /Channel/GeometricAxis/actProgPos[u1,1,<e>(,#n)] REAL, programmed position
//       The axes of the channel are elements 2 to n+1, in model order;
//       element 1 is a reserved entry (empty name, type -1, position 0).
//       This is the numbering the HMI's axis list reads use (from element 2).
//   /Channel/UserFrame/linShift[u1,<row>]      REAL, coarse shift
//   /Channel/UserFrame/linShiftFine[u1,<row>]  REAL, fine shift
//   /Channel/UserFrame/rotation[u1,<row>]      REAL, rotation in degrees
//       row = axis number (1..numMachAxes) + frame (0..99) * numMachAxes;
//       written values take effect with the PI service _N_SETUFR.
//   /Tool/Catalogue/numTools[u1]               INT
//   /Tool/Catalogue/toolIdent[u1,<entry>]      STRING
//   /Tool/Catalogue/toolNo[u1,<entry>]         INT, T number
//   /Tool/Compensation/edgeData[u1,c<T>,<p>]   REAL, edge parameter 1..25 of tool T
//   /Channel/State/chanStatus[u1,1]            INT, 0 reset, 1 interrupted, 2 active
//   /Channel/State/acProg[u1,1]                INT, 0 aborted, 1 stopped, 2 running,
//                                                   3 waiting, 4 interrupted
//   /Channel/State/stopCond[u1,1]              INT, 0 none, 2 NC stop
//   /Channel/State/chanAlarm[u1,1]             INT, 1 while a channel alarm is active
//   /Channel/State/ncProgEndCounter[u1,1]      UINT, programs ended with M30
//   /Bag/State/opMode[u1,1]                    INT, 0 JOG, 1 MDA, 2 AUTO
//   /Channel/ProgramInfo/selectedWorkPProg[u1,1] STRING, NC real path of the selected program
//   /NC/_N_CH_TEA_ACX/<$MC_ name>[U1(,e,#n)]   channel machine data of the model
//   /NC/_N_NC_TEA_ACX/<$MN_ name>[U1(,e,#n)]   NC machine data of the model
//   /NC/_N_NC_GD<b>_ACX/<name>[...]            GUD of activated definition files
//   /NC/_N_CH_GD<b>_ACX/<name>[...]            channel GUD
//   <name>[...]                                a GUD in a mapped namespace
// Only R parameters, user frames, edge data and GUD can be written.
class VNC_EXPORT CVirtualNc final : public QObject {
    Q_OBJECT

public:
    struct SFrame {
        double coarse = 0;
        double fine = 0;
        double rotation = 0;
    };

    // The process-wide NC, or null before initInstance or after a failed one.
    static CVirtualNc* instance();
    // Creates and starts the process-wide NC, replacing any earlier one.
    static bool initInstance(const QString& installDir, const QString& modelFile, QString& errInfo);
    // Destroys the process-wide NC (its retentive memory is written first).
    static void resetInstance();

    explicit CVirtualNc(QObject* parent = nullptr);
    ~CVirtualNc() override;

    // Loads the model and the retentive memory and sets up the file system. A
    // malformed model stops here: errInfo names the file and the position.
    bool start(const QString& installDir, const QString& modelFile, QString& errInfo);
    bool isRunning() const { return m_running; }
    const CMachineModel& model() const { return m_model; }
    // Why the retentive memory could not be used at the last start, if so.
    const QString& storeWarning() const { return m_storeWarning; }

    // --- Data service -------------------------------------------------------
    long read(const QString& address, QVariant& value) const;
    // Writes a value, or a list of exactly the addressed number of elements.
    long write(const QString& address, const QVariant& value);
    // The key signalValueChanged uses for the variable the address names. For
    // full paths the variable need not exist (yet); bare names must resolve.
    long variableKey(const QString& address, QString& key) const;
    // Makes the variables of a GUD block part addressable by bare name.
    long mapNamespace(const QString& block);

    // --- Definition files ---------------------------------------------------
    // Parses a definition file of //NC/DEF.DIR without activating it.
    long checkDefinitionFile(const QString& path, QString& errInfo) const;
    // Parses and activates it; on a syntax error nothing changes.
    long activateDefinitionFile(const QString& path, QString& errInfo);
    // Paths of the variables an activated definition file defined (block 1 to 9).
    QStringList gudVariables(int block) const { return m_gud.variables(block); }

    // --- Files and programs -------------------------------------------------
    const CNcFileSystem& fileSystem() const { return m_files; }
    // Selects an NC program (.MPF or .SPF) for channel 1.
    long selectProgram(const QString& path, unsigned long channel);
    // NC real path of the selected program, empty when none.
    QString selectedProgram() const;

    // --- PI services ----------------------------------------------------------
    // Parameters as the PI service passes them: "/NC", "201", "_N_SETUFR"
    // activates the written user frames of channel 1.
    long startPi(const QStringList& parameters);
    // The user frame values in effect (frame 0..99, axis index from 0).
    SFrame activeFrame(int frame, int axisIndex) const;

    // --- Machine side -------------------------------------------------------
    // What the machine does, as its operator and its part programs would make
    // it. Every operation returns NcError::Ok, or a code and changes nothing.
    //
    //   operation  allowed when                          chanStatus   acProg    stopCond
    //   start      reset (acProg aborted), not JOG,     active       running   none
    //              a program selected; on a stopped
    //              program it continues it (NC start)
    //   stop       running or waiting                   interrupted  stopped   NC stop
    //   continue   stopped or interrupted, not JOG      active       running   none
    //   reset      always                               reset        aborted   none
    //   end (M30)  running                              reset        aborted   none
    // end counts ncProgEndCounter up before the program state changes, so a
    // reader that sees the program aborted also sees the grown counter. The
    // operating mode cannot change while a program runs (a stopped one allows
    // it, as a machine does for retracting in JOG).
    static constexpr int ChanReset = 0;
    static constexpr int ChanInterrupted = 1;
    static constexpr int ChanActive = 2;
    static constexpr int ProgAborted = 0;
    static constexpr int ProgStopped = 1;
    static constexpr int ProgRunning = 2;
    static constexpr int ProgWaiting = 3;
    static constexpr int ProgInterrupted = 4;
    static constexpr int StopCondNone = 0;
    static constexpr int StopCondNcStop = 2;
    static constexpr int ModeJog = 0;
    static constexpr int ModeMda = 1;
    static constexpr int ModeAuto = 2;

    long startProgram();
    long stopProgram();
    long continueProgram();
    long resetProgram();
    long endProgram();
    long setOperatingMode(int mode);
    // Raw state setters for situations the operations above do not reach
    // (a program waiting, an unusual stop condition); no checks.
    void setChannelStatus(int status);
    void setProgramState(int state);
    void setStopCondition(int condition);
    // Programmed position of an axis (index from 0 in model order, or its
    // name in any letter case); a position must be a finite number.
    long setAxisPosition(int axisIndex, double position);
    long moveAxis(const QString& axisName, double position);
    // A channel alarm sets chanAlarm until the last one is cleared. Raising an
    // active alarm's number again replaces it (it goes, then comes anew).
    void raiseAlarm(const SNcAlarm& alarm);
    long clearAlarm(unsigned int id);
    const QVector<SNcAlarm>& alarms() const { return m_alarms; }
    // Creates or replaces an NC file (//NC/...) with the content, as a part
    // program writes its result file; the folder must exist, and the program
    // being executed cannot be overwritten.
    long writeFile(const QString& ncPath, const QByteArray& content);

    // --- Hotlink timing and the part program's handshakes ---------------------
    // No hotlink takes a sample for the next ms milliseconds (0 ends a hold): the changes of
    // that time reach the subscribers only as the values found when the hold ends, as when a
    // control's update comes late.
    static constexpr int MaxSampleHoldMs = 60000;
    long holdSamples(int ms);
    // Milliseconds left of the hold, 0 when there is none.
    int sampleHoldLeft() const;
    // Starts a script of a part program's handshake steps (CNcScript); id names it for
    // script(). At most MaxScripts are kept: the oldest finished one makes room, and while
    // all of them run a new one is refused.
    static constexpr int MaxScripts = 16;
    bool startScript(const QStringList& steps, int& id, QString& errInfo);
    // The script of that id, null when it is not (or no longer) kept.
    const CNcScript* script(int id) const;

    // Writes pending retentive changes now (they are otherwise written once
    // the event loop runs again, and when the NC is destroyed).
    void flush();

signals:
    // A variable's value (or its existence) changed; key = lower-case path.
    void signalValueChanged(const QString& key);
    // Definition files were activated or namespaces mapped: bare names and
    // variable existence may have changed.
    void signalDefinitionsChanged();
    void signalUserFramesActivated();
    void signalAlarmRaised(const SNcAlarm& alarm);
    void signalAlarmCleared(const SNcAlarm& alarm);

private slots:
    void slotSaveRetentive();

private:
    void buildVariables();
    void addConfiguration();
    void addAxes();
    void addFrames();
    void addTools();
    void addState();
    void activateFrames();
    void addMachineData();
    void setValue(const QString& path, int index, const QVariant& value);
    int stateValue(const QString& path) const;
    void setChannelState(int chanStatus, int stopCond, int acProg);
    bool isInUse(const QString& realPath) const;
    long readDefinitions(const QString& path, int& block, QVector<CGudDefinitionParser::SDefinition>& definitions,
                         QString& errInfo) const;
    void scheduleSave();
    QJsonObject retentiveData() const;
    void applyRetentive(const QJsonObject& data);
    void applyFrames(const QJsonObject& frames);
    void applyEdges(const QJsonArray& tools);
    void notify(const QStringList& keys);

    bool m_running = false;
    bool m_savePending = false;
    CMachineModel m_model;
    CNcVariableTable m_table;
    CGudBlocks m_gud{m_table};
    CNcFileSystem m_files;
    CRetentiveStore m_store;
    CRetentiveWriter m_storeWriter;
    QString m_storeWarning;
    QVector<SFrame> m_activeFrames;
    QHash<int, int> m_toolRows; // T number -> catalogue entry (from 0)
    QVector<SNcAlarm> m_alarms;
    QDeadlineTimer m_sampleHold{0};
    QMap<int, QPointer<CNcScript>> m_scripts; // by id, oldest first
    int m_lastScriptId = 0;
};
