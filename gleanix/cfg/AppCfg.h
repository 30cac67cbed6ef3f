// The library's configuration: the nine user settings of the INI file (group "TVXNC"), the
// paths derived from the application folder, the machine's axis list and the share trustee.
//
// One process-wide instance, CAppCfg::instance(), created on first use. Its first user is the
// main component's start-up, so the instance and its file watcher belong to the GUI thread and
// exist only once the application object does. Other instances are made by tests only.
//
// The share trustee, the account that gets full access to the shared target folder
// (shareFolder), is a setting of the installation, not of the operator: the optional key
// "sharetrustee" of the group "Installation" in the same INI file, a security identifier in
// its string form, "S-1-1-0" (Everyone) by default. A SID and not an account name, because
// group names differ between language versions of Windows. It stays out of the group
// "TVXNC", which holds exactly the operator's settings; the settings form neither shows nor
// changes it, and WriteIni writes it only when it differs from the default, so a file that is
// rewritten from memory keeps it.
#pragma once

#include "api/AxisInfoType.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QVector>

class CAppCfg final : public QObject {
    Q_OBJECT

public:
    static CAppCfg& instance();

    // Defaults only, until Load.
    CAppCfg();

    bool Load(const QString& applDir, const QString& cfgFile);
    bool ReadIni();
    bool WriteIni();
    bool SetValues(const QString& target, const QString& workOffset, const QString& wofsAxes,
                   const QString& netServerEnable, const QString& netServerIP,
                   const QString& netServerPort, const QString& macroDir,
                   const QString& programDir, const QString& resultFile, QString& errInfo,
                   bool logValues);
    bool GetValues(QString& target, QString& workOffset, QString& wofsAxes,
                   QString& netServerEnable, QString& netServerIP, QString& netServerPort,
                   QString& macroDir, QString& programDir, QString& resultFile) const;
    bool SaveValues(const QString& target, const QString& workOffset, const QString& wofsAxes,
                    const QString& netServerEnable, const QString& netServerIP,
                    const QString& netServerPort, const QString& macroDir,
                    const QString& programDir, const QString& resultFile, QString& errInfo);

    QString GetTarget() const;
    QString GetProgramDir() const;
    QString GetMacroDir() const;
    QString GetResultFile() const;
    bool GetNetServerEnable() const;
    QString GetNetServerIP() const;
    unsigned short GetNetServerPort() const;
    bool IsWorkOffsetFine() const;
    int GetWofsAxis(int index) const;  // 0 = X ... 5 = C; 0 when no machine axis is assigned
    void GetWofsAxesMap(QList<int>& axisNumbers, QStringList& axisNames) const;
    QString GetShareTrustee() const;

    void SetAxisList(const QList<AxisInfoType>& axes);
    void GetAxisList(QList<AxisInfoType>& axes, QStringList& names, bool withNone) const;

    QString GetUgudNcFile() const;
    QString GetUgudTempFile() const;
    QString GetReportDir() const;
    QString GetFindSphereCenterProgram() const;
    QString GetTempDir() const;

public slots:
    void OnFileChanged(const QString& path);

signals:
    // The stored values were set: read from the file (also after an edit on disk) or saved.
    void signalValuesChanged();

private:
    bool setValues(QVector<QString> values, QString& errInfo, bool logValues);
    // Writes the values; createOnly: only when there is no file. content: the text written.
    bool writeIni(bool createOnly, QByteArray& content);
    void reload();
    void restoreFile();
    QString value(int setting) const;
    void watchFile();
    void unwatchFile();

    QString m_cfgFile;
    QString m_ugudNcFile;
    QString m_ugudTempFile;
    QString m_reportDir;
    QString m_findSphereCenterProgram;
    QString m_tempDir;
    QList<AxisInfoType> m_axisList;
    QMap<QString, QString> m_values;
    QString m_shareTrustee;
    mutable QReadWriteLock m_lock;  // guards m_values and m_shareTrustee
    QFileSystemWatcher m_watcher;
};
