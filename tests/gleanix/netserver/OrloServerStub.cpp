// A stand-in of the server library that lacks what the binding needs, one way per build:
// ORLO_STUB_CREATE exports CreateInstance, ORLO_STUB_START also StartServer, which refuses.
// ORLO_STUB_RECORD instead exports every function the binding calls, starts, and records
// what it was passed (OrloStubRecord).
#include <cstring>

#define ORLO_STUB_EXPORT extern "C" __attribute__((visibility("default")))

// Compiled whatever option is set, so a build with none of them still is a library with one
// export, in which looking up CreateInstance fails.
ORLO_STUB_EXPORT int OrloStubMarker()
{
    return 1;
}

#ifdef ORLO_STUB_CREATE
ORLO_STUB_EXPORT bool CreateInstance(const char *, void **, int, char *journal, int journalSize, char *answer,
                                     int answerSize)
{
    // The terminator needs one byte, so an output buffer of size 0 is left untouched.
    if (journalSize > 0)
        journal[0] = '\0';
    if (answerSize > 0)
        answer[0] = '\0';
    return true;
}
#endif

#ifdef ORLO_STUB_START
ORLO_STUB_EXPORT bool StartServer(const char *, unsigned short)
{
    return false;
}

ORLO_STUB_EXPORT void StopServer() {}

ORLO_STUB_EXPORT void ReleaseInstance() {}
#endif

#ifdef ORLO_STUB_RECORD
#include "OrloServerStubRecord.h"

namespace {
// Lives as long as the library stays loaded and is not cleared in between: logFileCalls adds up,
// while the other values are overwritten by the next call.
OrloStubRecordType g_record;
}

ORLO_STUB_EXPORT OrloStubRecordType *OrloStubRecord()
{
    return &g_record;
}

ORLO_STUB_EXPORT bool CreateInstance(const char *, void **callbacks, int callbackCount, char *journal,
                                     int journalSize, char *answer, int answerSize)
{
    g_record.callbackCount = callbackCount;
    g_record.nullCallbacks = 0;
    for (int i = 0; i < callbackCount; ++i)
        g_record.nullCallbacks += callbacks[i] == nullptr ? 1 : 0;
    if (journalSize > 0)
        journal[0] = '\0';
    if (answerSize > 0)
        answer[0] = '\0';
    return true;
}

ORLO_STUB_EXPORT bool StartServer(const char *, unsigned short)
{
    return true;
}

ORLO_STUB_EXPORT void StopServer() {}

ORLO_STUB_EXPORT void ReleaseInstance() {}

ORLO_STUB_EXPORT bool NotifyAxisPos(char **axisNames, double *positions, int count)
{
    // Keeps the count as passed, even above MaxAxes; only the copying below stops at the array's
    // end.
    g_record.axisCount = count;
    for (int i = 0; i < count && i < OrloStubRecordType::MaxAxes; ++i) {
        // Copies at most 63 of the 64 bytes. The last one stays 0 from the record's
        // initialisation, so even a name that was not cut remains terminated.
        std::strncpy(g_record.axisNames[i], axisNames[i], sizeof g_record.axisNames[i] - 1);
        g_record.axisPositions[i] = positions[i];
    }
    return true;
}

ORLO_STUB_EXPORT bool NotifyLogFile(const char *, const char **, int count)
{
    // Counted before the result is decided, so a call without peers shows in the record too.
    ++g_record.logFileCalls;
    return count > 0;
}
#endif
