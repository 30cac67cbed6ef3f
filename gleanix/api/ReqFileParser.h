// Reads and checks the first line of a request file. Stateless and free of NC access, so that
// every rule of the format can be checked without a control. Failures give a ReqFileStatus code
// and the reason as it goes into the log ("Invalid parameter ReqCode").
#pragma once

#include "api/ReqFileInfo.h"

#include <QString>

class CReqFileParser final {
public:
    // Longest first line taken, in characters. Real requests are a few dozen characters; the
    // bound keeps a file without line ends from being read whole into memory.
    static constexpr int MaxLineLength = 64 * 1024;

    // The first line of the local file, read as UTF-8, without its line end. FileUnavailable
    // when the file cannot be opened; InvalidContent when it has no line, the line is empty or
    // longer than MaxLineLength.
    static int readFirstLine(const QString& path, QString& firstLine, QString& errInfo);

    // Splits at every blank (consecutive blanks give empty tokens) and checks the first three
    // tokens. InvalidContent with the reason in errInfo when the line is not a request.
    static int parseFirstLine(const QString& firstLine, ReqFileInfo& info, QString& errInfo);

    CReqFileParser() = delete;
};
