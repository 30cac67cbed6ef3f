// Stateless helpers for paths, files, text files, conversions, dates and network addresses.
// They log nothing and report failures through their results. Paths may use "/" or "\" as
// separator; helpers that split paths accept both and keep the characters of the input.
#pragma once

#include <QFileInfoList>
#include <QString>
#include <QStringList>

// Texts and paths
bool IsNullOrEmpty(const QString& text);
bool FileExists(const QString& path);
QString GetFileName(const QString& path);
QString GetFileBaseName(const QString& path, QChar separator);
QString GetFileDirectory(const QString& path);
QString GetFileSuffix(const QString& path);
bool HasFileSuffix(const QString& path, const QString& suffix);
QString NormalizePath(const QString& path);
QString NormalizePath(const char* path);
// Outside text as a log line may carry it: every control character (C0, DEL, C1) written as
// "\xNN", so that no CR or LF in a name can start a line of its own, and text beyond
// maxLength characters replaced by a mark that says how long it was.
constexpr int LogValueMaxLength = 1024;
QString Printable(const QString& text, int maxLength = LogValueMaxLength);

// Date and time, local time with QDateTime format strings
QString CurrentDateTimeString(const QString& format);
QString TimeToString(uint secondsSinceEpoch, const QString& format);
QString FileModifiedString(const QString& path, const QString& format);

// Files and folders
void ListFiles(const QString& folder, const QStringList& nameFilters, QFileInfoList& files,
               bool recursive);
void RemoveOldFiles(const QString& folder, const QStringList& nameFilters, int keepCount,
                    bool recursive);
bool CopyFile(const QString& source, const QString& destination, bool overwrite);
bool MoveFile(const QString& source, const QString& destination, bool overwrite);
bool RenameFile(const QString& source, const QString& destination, bool overwrite);
bool RemoveFile(const QString& path);
bool MakeDirectory(const QString& path, bool isFilePath);
bool ReadTextFile(const QString& path, QStringList& lines, QString& errInfo, int maxLines);
bool WriteTextFile(const QString& path, const QStringList& texts, QString& errInfo);

// Conversions
bool ToDouble(const QString& text, double& value);
bool ToInt(const QString& text, int& value);
bool ToUShort(const QString& text, unsigned short& value);
bool IsEqual(double a, double b);
// The shortest text that reads back as the same number ("1.5", "0.1", "123.4567891").
QString ToShortestText(double value);
bool ToUtf8Buffer(const QString& text, char* buffer, int bufferSize);
QString CreateUuidString();

// Machine and network
QString GetAxisTypeName(int axisType);
bool IsLinearOrRotaryAxis(int axisType);
int GetWorkOffsetIndex(const QString& gCode, bool* ok = nullptr);
void GetHostAddresses(QStringList& addresses, bool withIPv6);
// Whether both texts name the same network address, each with or without brackets
// ("[::]" and "::"); false when either is no address.
bool IsSameHostAddress(const QString& a, const QString& b);
QString GetModuleFilePath();
