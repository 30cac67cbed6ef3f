// The C exports: one process-wide instance behind a mutex. Nothing thrown
// inside ever crosses into the host.
#include "OrloNetServer.h"

#include "src/ServerInstance.h"
#include "src/ServerUtil.h"

#include <grpc/grpc.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<orlo::CServerInstance> g_instance; // guarded by g_mutex
// gRPC's own reference held by the instance: gRPC ends its threads when its last reference
// goes, and would do so on a detached thread of its own when that happens on one of its
// threads. Released last in ReleaseInstance, on the host's thread, waiting for the end, so
// that the host may unload this library and exit with no thread of ours left.
bool g_grpcHeld = false; // guarded by g_mutex

// Hands out a shared copy, so an export already using the instance keeps it alive even when
// ReleaseInstance clears the global meanwhile. Null when no instance exists.
std::shared_ptr<orlo::CServerInstance> Current()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_instance;
}

// A null pointer becomes an empty string. maxBytes bounds how far the search for the NUL goes, and
// longer text is cut there.
std::string Text(const char* text, std::size_t maxBytes = 1024 * 1024)
{
    return text ? std::string(text, strnlen(text, maxBytes)) : std::string();
}

// UTF-8 into the caller's buffer, cut at a character boundary to fit.
void CopyOut(const std::string& text, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    // One byte is kept for the NUL. With "aé" (3 bytes) and size 3, n starts at 2, which points
    // into the é, and steps back to 1, so the buffer gets "a".
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Turns any exception into false, since one that left an extern "C" function would reach a host
// that may not be C++.
template <class Fn>
bool Guarded(Fn fn)
{
    try {
        return fn();
    } catch (...) {
        return false;
    }
}

} // namespace

extern "C" {

bool CreateInstance(const char* appDir, void** callbacks, int callbackCount, char* journalDir,
                    int journalDirSize, char* answerDir, int answerDirSize)
{
    ReleaseInstance();
    CopyOut(std::string(), journalDir, journalDirSize);
    CopyOut(std::string(), answerDir, answerDirSize);
    return Guarded([&] {
        const std::string dir = Text(appDir);
        if (dir.empty() || callbackCount < 0)
            return false;
        auto env = std::make_shared<orlo::CServerEnv>(dir, orlo::CCallbackTable(callbacks, callbackCount));
        std::string errInfo;
        if (!env->init(errInfo))
            return false;
        auto instance = std::make_shared<orlo::CServerInstance>(env);
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_instance = instance;
            if (!g_grpcHeld)
                grpc_init();
            g_grpcHeld = true;
        }
        CopyOut(env->journalDir(), journalDir, journalDirSize);
        CopyOut(env->answerDir(), answerDir, answerDirSize);
        return true;
    });
}

bool StartServer(const char* address, unsigned short port)
{
    return Guarded([&] {
        const auto instance = Current();
        return instance && instance->start(Text(address), port);
    });
}

// The instance stays in place, unlike after ReleaseInstance, so later exports still find it.
void StopServer(void)
{
    Guarded([] {
        if (const auto instance = Current())
            instance->stop();
        return true;
    });
}

void ReleaseInstance(void)
{
    Guarded([] {
        std::shared_ptr<orlo::CServerInstance> instance;
        bool grpcHeld = false;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            instance.swap(g_instance);
            std::swap(grpcHeld, g_grpcHeld);
        }
        if (instance)
            instance->stop();
        instance.reset();
        if (grpcHeld)
            grpc_shutdown_blocking();
        return true;
    });
}

bool NotifyMachineStatus(int status, const char* alarmText, const char* text2, const char* text3, int code)
{
    return Guarded([&] {
        const auto instance = Current();
        return instance && instance->notifyMachineStatus(status, Text(alarmText), Text(text2), Text(text3), code);
    });
}

bool NotifyProgramStatus(int state, int isAutoMode, const char* programName, const char* message)
{
    return Guarded([&] {
        const auto instance = Current();
        return instance && instance->notifyProgramStatus(state, isAutoMode, Text(programName), Text(message));
    });
}

bool NotifyAxisPos(char** axisNames, double* positions, int count)
{
    return Guarded([&] {
        const auto instance = Current();
        if (!instance || !positions || count <= 0)
            return false;
        std::vector<std::pair<std::string, double>> axes;
        // Names are optional, positions are not: without axisNames, positions 1.5 and 2 are passed
        // on with empty names. A name is cut at 64 bytes.
        for (int i = 0; i < count; ++i)
            axes.emplace_back(axisNames ? Text(axisNames[i], 64) : std::string(), positions[i]);
        return instance->notifyAxisPos(axes);
    });
}

bool NotifyJournal(const char* journalFilePath)
{
    return Guarded([&] {
        const auto instance = Current();
        return instance && instance->notifyJournal(Text(journalFilePath));
    });
}

bool NotifyLogFile(const char* logFilePath, const char** peers, int count)
{
    return Guarded([&] {
        const auto instance = Current();
        if (!instance || !peers || count <= 0)
            return false;
        std::vector<std::string> list;
        for (int i = 0; i < count; ++i) {
            // Null and empty entries are skipped, so the list can be shorter than count or even
            // empty; notifyLogFile then decides the result.
            if (peers[i] && *peers[i])
                list.push_back(Text(peers[i]));
        }
        return instance->notifyLogFile(Text(logFilePath), list);
    });
}

} // extern "C"
