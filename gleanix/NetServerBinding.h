#pragma once

#include "api/AxisInfoType.h"

#include <QList>
#include <QString>
#include <QStringList>

// Binding of the network server library: loaded at run time from the
// application folder, created with the callback table, started and stopped
// here. The notification wrappers return false at once when the library is
// not loaded. All functions run in the GUI thread.

bool InitNetServer(const QString &applDir);
bool StartNetServer(bool enable, const QString &address, unsigned short port);
void StopNetServer();

bool IsServerRunning();
QString GetServerJournalDir();
QString GetServerAnswerDir();

bool NotifyMachineStatus(int status, int code, const QString &alarmText, const QString &text2,
                         const QString &text3);
bool NotifyProgramStatus(int state, int isAutoMode, const QString &programName,
                         const QString &message);
bool NotifyAxisPos(const QList<AxisInfoType> &axes);
bool NotifyJournal(const QString &journalFilePath);
bool NotifyLogFile(const QString &logFilePath, const QStringList &peers);
