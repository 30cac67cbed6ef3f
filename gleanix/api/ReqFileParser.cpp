/*
 * Turns the first line of a request file into a checked ReqFileInfo in two separate steps.
 * readFirstLine fetches the raw text, and parseFirstLine splits it and checks the leading tokens
 * in order, stopping at the first bad one. Both fill their result only after the last check, so a
 * failed call changes nothing but errInfo.
 */
#include "api/ReqFileParser.h"

#include "Common.h"

#include <QFile>
#include <QTextStream>

namespace {

constexpr int MinTokens = 4;
// The tokens before this index are the three checked ones, so MinTokens demands at least one
// parameter after them.
constexpr int FirstParameter = 3;

int invalid(QString& errInfo, const QString& reason)
{
    errInfo = reason;
    return ReqFileStatus::InvalidContent;
}

bool isReqCode(int code)
{
    return code >= int(EReqCode::UpdateWorkOffset) && code <= int(EReqCode::ReadVariable);
}

} // namespace

int CReqFileParser::readFirstLine(const QString& path, QString& firstLine, QString& errInfo)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errInfo = QStringLiteral("Cannot open req file : %1").arg(file.errorString());
        return ReqFileStatus::FileUnavailable;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    // As the server library reads it: UTF-8, whatever mark the file starts with.
    stream.setAutoDetectUnicode(false);
    // One character more than allowed tells an over-long line from one of exactly the limit.
    const QString line = stream.readLine(MaxLineLength + 1);
    // An empty result covers both a file without content and a blank first line.
    if (line.isEmpty() || line.size() > MaxLineLength)
        return invalid(errInfo, QStringLiteral("Invalid first line of the req file"));
    firstLine = line;
    return 0;
}

int CReqFileParser::parseFirstLine(const QString& firstLine, ReqFileInfo& info, QString& errInfo)
{
    // An extra blank shifts every later token: "3 1  X" gives "3", "1", "" and "X".
    const QStringList tokens = firstLine.split(QLatin1Char(' '));
    if (tokens.size() < MinTokens)
        return invalid(errInfo, QStringLiteral("Invalid number of parameters"));
    int reqCode = 0;
    if (!ToInt(tokens.at(0).trimmed(), reqCode) || !isReqCode(reqCode))
        return invalid(errInfo, QStringLiteral("Invalid parameter ReqCode"));
    int machineId = 0;
    if (!ToInt(tokens.at(1).trimmed(), machineId))
        return invalid(errInfo, QStringLiteral("Invalid parameter MachineId"));
    int needSave = 0;
    if (!ToInt(tokens.at(2).trimmed(), needSave))
        return invalid(errInfo, QStringLiteral("Invalid parameter NeedSave"));
    info.reqCode = reqCode;
    info.machineId = machineId;
    info.needSave = needSave == 1;
    // A trailing blank counts as a token, so "4 1 0 " passes with one empty parameter.
    info.params = tokens.mid(FirstParameter);
    return 0;
}
