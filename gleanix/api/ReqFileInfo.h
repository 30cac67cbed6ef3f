// The first line of a request file as the interpreter uses it, and the status codes that a
// request can end with besides those of the NC access layer. The codes only decide the answer
// (".REP"); they never leave the plug-in.
#pragma once

#include <QString>
#include <QStringList>

namespace ReqFileStatus {

constexpr int ToolDataFailed = -80;   // tool edge data cannot be read or written
constexpr int FrameFailed = -81;      // axis counts unavailable, frame value not read or written
constexpr int FileUnavailable = -82;  // request file not copied or opened, result not written
constexpr int InvalidContent = -83;   // first line or a parameter invalid

} // namespace ReqFileStatus

// What the part program asks for (first token).
enum class EReqCode {
    UpdateWorkOffset = 1,
    UpdateToolOffset = 2,
    WriteVariable = 3,
    ReadVariable = 4,
};

struct ReqFileInfo {
    int reqCode = 0;         // 1 to 4, see EReqCode
    int machineId = 0;       // checked, not used
    bool needSave = false;   // keep the file as ".REC" after success
    QStringList params;      // the tokens after the third, untrimmed
};
