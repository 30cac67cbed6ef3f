// The NC access layer on the Operate services: variables through the data service (SlQCap), the
// TVX_* variables through the mapped global user data block, files and programs through the
// file service (SlQFileSvc), user-frame activation through the PI service. The data service's
// own codes are not passed on: a refused read is -78, a refused write -77.
#pragma once

#include "api/SiemensAPI.h"

#include <SlQCap.h>
#include <SlQCapNamespace.h>
#include <SlQFileSvc.h>

#include <QVariant>

class CSiemensAPIOperate : public CSiemensAPI {
public:
    CSiemensAPIOperate();
    ~CSiemensAPIOperate() override;

    int activateUserFrames() override;

    long copyFile(const QString& src, const QString& dst) override;
    long listFolder(const QString& folder, const QString& suffixFilter,
                    QStringList& names) override;
    long exists(const QString& path, bool& isExists) override;
    long isPathNC(const QString& path, bool& isNC) override;
    long moveFile(const QString& src, const QString& dst) override;
    long changeSuffix(const QString& path, const QString& newSuffix) override;
    long createFolder(const QString& path) override;
    long createFile(const QString& path) override;
    long removeFile(const QString& path) override;
    long getSelectedProgram(QString& path, bool logical) override;
    long getSelectedProgramName(QString& name, bool logical) override;
    long getSelectedProgramFolder(QString& folder, bool logical) override;
    int readOpMode(int& v) override;
    int readNcProgEndCounter(int& v) override;
    long getLogicalPath(const QString& path, QString& logicalPath) override;
    long getRealPath(const QString& path, QString& realPath) override;
    long selectProgram(const QString& path, unsigned long channel) override;

    int readDialogRequest(int& value2, int& value3, QString& text1, QString& text2) override;
    int writeDialogAnswer(int answer, const QString& text) override;
    int writeFindSphereParams(double p1, double p2, int p3) override;
    int readFindSphereResult(double& x, double& y, double& z) override;
    int writeFindSphereState(int v) override;

    int getMachineInfo(MachineInfoType& info, const QString& versionsXmlPath) override;
    int getRotabs(QList<RotabType>& rotabs) override;

    int readInt(const QString& path, int& v) override;
    int writeInt(const QString& path, int v) override;
    int readDouble(const QString& path, double& v) override;
    int writeDouble(const QString& path, double v) override;
    int readString(const QString& path, QString& v) override;
    int writeString(const QString& path, const QString& v) override;
    int readIntList(const QString& path, QList<int>& v) override;
    int readStringList(const QString& path, QStringList& v) override;
    int readDoubleList(const QString& path, QList<double>& v) override;
    int writeIntList(const QString& path, const QList<int>& v) override;
    int writeStringList(const QString& path, const QStringList& v) override;
    int writeDoubleList(const QString& path, const QList<double>& v) override;

    // The two primitives everything else is built on.
    virtual int read(const QString& path, QVariant& value);
    virtual int write(const QString& path, const QVariant& value);

private:
    SlQCap m_client{"Gleanix"};
    SlQCapNamespace m_namespace{QStringLiteral("/NC/_N_NC_GD3_ACX"), ""};
    SlQFileSvc m_fileSvc;
};
