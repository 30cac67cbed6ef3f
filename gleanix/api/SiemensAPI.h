// The NC access layer: every read and write of an NC variable and every NC file or program
// service goes through this interface. The typed and composite operations are built here on the
// pure operations, so a data source implements only those (CSiemensAPIOperate on the Operate
// services). Operations return an NcStatus code (0 = success); file-service operations return the
// file service's own code unchanged. GUI thread only; every call blocks until the NC answers.
//
// TVX_* arrays: the accessors take the index as the part program writes it (from 0) and address
// element index + 1.
#pragma once

#include "api/AxisInfoType.h"
#include "api/MachineInfoType.h"
#include "api/RotabType.h"

#include <QList>
#include <QString>
#include <QStringList>

class CSiemensAPI {
public:
    CSiemensAPI(const CSiemensAPI&) = delete;
    CSiemensAPI& operator=(const CSiemensAPI&) = delete;
    virtual ~CSiemensAPI();

    virtual QString tvxFileVarPath() const;
    // "/Channel/GeometricAxis/actProgPos[u1,1,first,#count]", both numbers unchanged.
    virtual QString actProgPosPath(int first, int count) const;

    virtual int readTvxFile(int& v);
    virtual int writeTvxFile(int v);
    virtual int readTvxControl(int& v);
    virtual int writeTvxControl(int v);
    virtual int readTvxState(int& v);
    virtual int writeTvxState(int v);
    virtual int readTvxResult(int& v);
    virtual int writeTvxResult(int v);
    virtual int readTvxError(int& v);
    virtual int writeTvxError(int v);
    virtual int readTvxOp(int& v);
    virtual int writeTvxOp(int v);
    virtual int readTvxProgram(QString& v);
    virtual int writeTvxProgram(const QString& v);

    virtual int getNumMachAxes(int& n);
    virtual int getNumGeoAxes(int& n);
    virtual int getNumAuxAxes(int& n);
    virtual int getNumGlobMachAxes(int& n);

    // Work offsets of the active user frame; component 0 coarse shift, 1 fine shift,
    // 2 rotation; axisIndex goes into the address unchanged. Another component does nothing.
    virtual int readIndexedDouble(const QString& pattern, int index, double& v);
    virtual int readWorkOffset(int component, int axisIndex, double& v);
    virtual int writeIndexedDoubleAndActivate(const QString& pattern, int index, double v);
    virtual int writeWorkOffset(int component, int axisIndex, double v);
    // Makes written frame values effective.
    virtual int activateUserFrames() = 0;

    virtual int readTvxVint(int index, int& v);
    virtual int writeTvxVint(int index, int v);
    // The range accessors address [index + 1, second]; second goes through unchanged.
    virtual int readTvxVarRange(int index, int second, QList<double>& v);
    virtual int readTvxVar(int index, double& v);
    virtual int writeTvxVarRange(int index, int second, const QList<double>& v);
    virtual int writeTvxVar(int index, double v);
    virtual int readTvxDataRange(int index, int second, QList<double>& v);
    virtual int readTvxData(int index, double& v);
    virtual int writeTvxDataRange(int index, int second, const QList<double>& v);
    virtual int writeTvxData(int index, double v);
    virtual int writeTvxCmds(int index, int second, const QList<double>& v);
    virtual int writeTvxCmdax(int index, int second, const QList<double>& v);

    // R parameters; indexes go into the addresses unchanged. List reads append.
    virtual int getNumRParams(int& n);
    virtual int readRParams(int first, int count, QList<double>& values);
    virtual int readRParam(int index, double& v);
    virtual int writeRParams(int first, int count, const QList<double>& values);
    virtual int writeRParam(int index, double v);

    // Edge data of the tool with T number toolNo.
    virtual int readToolEdgeParam12(int toolNo, double& v);
    virtual int writeToolEdgeParam12(int toolNo, double v);
    virtual int readToolEdgeParam15(int toolNo, double& v);
    virtual int writeToolEdgeParam15(int toolNo, double v);
    // T number of the catalogue entry named exactly toolName (case-sensitive).
    virtual int findToolNumber(const QString& toolName, int& toolNo);

    // Append to axes. Without includeAll only linear and rotary axes.
    virtual int getAxisList(QList<AxisInfoType>& axes, bool includeAll);
    virtual int getAxisPositions(QList<AxisInfoType>& axes, bool includeAll);

    virtual int readAcProg(int& v);
    virtual int readStopCond(int& v);

    // File service; each returns the service's code unchanged. Targets are overwritten.
    virtual long copyFile(const QString& src, const QString& dst) = 0;
    // Appends the names of the folder's files whose suffix is suffixFilter (any case; an empty
    // filter takes every file), in the file service's order.
    virtual long listFolder(const QString& folder, const QString& suffixFilter,
                            QStringList& names) = 0;
    virtual long exists(const QString& path, bool& isExists) = 0;
    virtual long isPathNC(const QString& path, bool& isNC) = 0;
    virtual long moveFile(const QString& src, const QString& dst) = 0;
    // Replaces the suffix from the last "." on by newSuffix (which carries its own dot).
    virtual long changeSuffix(const QString& path, const QString& newSuffix) = 0;
    virtual long createFolder(const QString& path) = 0;
    virtual long createFile(const QString& path) = 0;
    virtual long removeFile(const QString& path) = 0;
    // The selected program as the NC reports it, or its logical path. A failed read gives an
    // NcStatus code, a failed conversion the file service's code.
    virtual long getSelectedProgram(QString& path, bool logical) = 0;
    // The file name; with logical, the name of the logical path without its suffix.
    virtual long getSelectedProgramName(QString& name, bool logical) = 0;
    virtual long getSelectedProgramFolder(QString& folder, bool logical) = 0;
    virtual int readOpMode(int& v) = 0;
    virtual int readNcProgEndCounter(int& v) = 0;
    virtual long getLogicalPath(const QString& path, QString& logicalPath) = 0;
    virtual long getRealPath(const QString& path, QString& realPath) = 0;
    virtual long selectProgram(const QString& path, unsigned long channel) = 0;

    // Operator dialogs and the find-sphere-center cycle of the part programs.
    virtual int readDialogRequest(int& value2, int& value3, QString& text1, QString& text2) = 0;
    virtual int writeDialogAnswer(int answer, const QString& text) = 0;
    virtual int writeFindSphereParams(double p1, double p2, int p3) = 0;
    virtual int readFindSphereResult(double& x, double& y, double& z) = 0;
    virtual int writeFindSphereState(int v) = 0;

    // Machine description; both always 0, failures are logged per step.
    virtual int getMachineInfo(MachineInfoType& info, const QString& versionsXmlPath) = 0;
    virtual int getRotabs(QList<RotabType>& rotabs) = 0;

    // Typed access by complete address. List reads append to the caller's list; a scalar is
    // appended as one element; at an element of the wrong type the read stops with -110 and the
    // elements before it stay appended.
    virtual int readInt(const QString& path, int& v) = 0;
    virtual int writeInt(const QString& path, int v) = 0;
    virtual int readDouble(const QString& path, double& v) = 0;
    virtual int writeDouble(const QString& path, double v) = 0;
    virtual int readString(const QString& path, QString& v) = 0;
    virtual int writeString(const QString& path, const QString& v) = 0;
    virtual int readIntList(const QString& path, QList<int>& v) = 0;
    virtual int readStringList(const QString& path, QStringList& v) = 0;
    virtual int readDoubleList(const QString& path, QList<double>& v) = 0;
    virtual int writeIntList(const QString& path, const QList<int>& v) = 0;
    virtual int writeStringList(const QString& path, const QStringList& v) = 0;
    virtual int writeDoubleList(const QString& path, const QList<double>& v) = 0;

    // Address patterns: %1 is index (asIs) or index + 1; in ranges %2 is the count.
    int readIndexedInt(const QString& pattern, bool asIs, int index, int& v);
    int writeIndexedInt(const QString& pattern, bool asIs, int index, int v);
    int readIndexedDouble(const QString& pattern, bool asIs, int index, double& v);
    int writeIndexedDouble(const QString& pattern, bool asIs, int index, double v);
    int readIntRange(const QString& pattern, bool asIs, int first, int count, QList<int>& v);
    int readDoubleRange(const QString& pattern, bool asIs, int first, int count,
                        QList<double>& v);
    int readStringRange(const QString& pattern, bool asIs, int first, int count,
                        QStringList& v);

protected:
    CSiemensAPI() = default;

    // Addresses of the NC variables; the data source assigns them.
    QString m_tvxFile;
    QString m_tvxControl;
    QString m_tvxState;
    QString m_tvxError;
    QString m_tvxResult;
    QString m_tvxOp;
    QString m_tvxProgram;
    QString m_toolCount;
    QString m_toolIdent;
    QString m_toolNo;
    QString m_edgeParam12;
    QString m_edgeParam15;
    QString m_tvxVar;
    QString m_tvxVarRange;
    QString m_tvxVint;
    QString m_tvxData;
    QString m_tvxDataRange;
    QString m_tvxCmds;
    QString m_tvxCmdax;
    QString m_numMachAxes;
    QString m_numGeoAxes;
    QString m_numAuxAxes;
    QString m_numGlobMachAxes;
    QString m_frameFineShift;
    QString m_frameCoarseShift;
    QString m_frameRotation;
    QString m_axisNames;
    QString m_axisTypes;
    QString m_actProgPos;
    QString m_acProg;
    QString m_stopCond;
    QString m_selectedProgram;
    QString m_opMode;
    QString m_progEndCounter;
    QString m_rParam;
    QString m_rParamRange;
    QString m_numRParams;

private:
    const QString* workOffsetPattern(int component) const;
    // The address of a range, kept from the last one: clients read the same range again and
    // again, and formatting it is a good part of a remote read's work in the GUI thread.
    QString rangePath(const QString& pattern, bool asIs, int first, int count);

    struct SRangePath {
        QString pattern;
        bool asIs = false;
        int first = 0;
        int count = 0;
        QString path;
    };
    SRangePath m_lastRangePath;

    // The axes with their types, read once for the position reads (the axis configuration
    // does not change while Operate runs); empty until a read has succeeded.
    QList<AxisInfoType> m_positionAxes;
};
