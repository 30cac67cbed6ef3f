// Status codes of the NC access layer. 0 is success; the negative codes below are shared by the
// access layer, the NC facade and the monitors. File-service operations do not use them: they
// pass the file service's own code on unchanged.
#pragma once

namespace NcStatus {

constexpr int Ok = 0;
constexpr int WriteRefused = -77;       // the data service refused a write
constexpr int ReadRefused = -78;        // the data service refused a read, or a list was too short
constexpr int SetUserFramesFailed = -81;  // the PI service "_N_SETUFR" failed
constexpr int VersionFileOpen = -82;    // the version file cannot be opened
constexpr int VersionPathEmpty = -93;   // no version file path
constexpr int VersionNotFound = -96;    // the version file has no version entry
constexpr int NoNcAccess = -100;        // no NC access object
constexpr int ToolCountUnreadable = -101;
constexpr int ToolNumberUnreadable = -103;
constexpr int ToolNotFound = -104;
constexpr int AxisTypesUnreadable = -105;
constexpr int AxisNamesUnreadable = -106;
constexpr int AxisCountUnreadable = -107;
constexpr int AxisCacheEmpty = -108;
constexpr int AxisPositionsUnreadable = -109;
constexpr int UnexpectedType = -110;    // the value has a type the operation does not accept

} // namespace NcStatus
