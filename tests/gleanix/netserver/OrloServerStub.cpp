// A stand-in of the server library that lacks what the binding needs, one way per build:
// ORLO_STUB_CREATE exports CreateInstance, ORLO_STUB_START also StartServer, which refuses.
#include <cstring>

#define ORLO_STUB_EXPORT extern "C" __attribute__((visibility("default")))

ORLO_STUB_EXPORT int OrloStubMarker()
{
    return 1;
}

#ifdef ORLO_STUB_CREATE
ORLO_STUB_EXPORT bool CreateInstance(const char *, void **, int, char *journal, int journalSize, char *answer,
                                     int answerSize)
{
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
