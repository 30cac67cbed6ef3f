/*
 * Loads the server library at run time, hands it the callback table, starts and stops its server
 * and passes machine events to its exports. One shared Binding holds the library handle, the two
 * folders the library reports and the buffers for axis data. InitNetServer has to run first,
 * because it sets the library path and sizes the axis buffers. StartNetServer then loads, creates
 * and starts in that order, and StopNetServer undoes this in reverse. The notification wrappers
 * look up their export on each call and convert texts to the local 8-bit encoding.
 */
#include "NetServerBinding.h"

#include "Common.h"
#include "Log.h"
#include "OrloNetServerCallback.h"

#include <QLibrary>

#include <array>
#include <cstring>
#include <vector>

namespace {

#ifdef Q_OS_WIN
const char LibraryFileName[] = "OrloNetServer.dll";
#else
const char LibraryFileName[] = "libOrloNetServer.so";
#endif

constexpr int MaxAxes = 30;
// Includes the closing NUL, so a name has room for 15 bytes.
constexpr int AxisNameSize = 16;
constexpr int FolderBufferSize = 1024;

// The library's own signature: calling it through another function type is undefined. Its
// result is not used; a library that cannot serve fails at StartServer.
using CreateInstanceFn = bool (*)(const char *, void **, int, char *, int, char *, int);
using StartServerFn = bool (*)(const char *, unsigned short);
using VoidFn = void (*)();
using NotifyMachineStatusFn = bool (*)(int, const char *, const char *, const char *, int);
using NotifyProgramStatusFn = bool (*)(int, int, const char *, const char *);
using NotifyAxisPosFn = bool (*)(char **, double *, int);
using NotifyJournalFn = bool (*)(const char *);
using NotifyLogFileFn = bool (*)(const char *, const char **, int);

struct Binding
{
    QLibrary library;
    QString applDir;
    QString libraryPath;
    std::vector<std::array<char, AxisNameSize>> axisNames; // reused by every axis push
    std::vector<double> axisPositions;
    QString journalDir;
    QString answerDir;
    bool running = false;
};

Binding &binding()
{
    static Binding instance;
    return instance;
}

// Exports are resolved on every use: the library may have been unloaded since.
template<typename Fn>
Fn resolve(const char *name)
{
    Binding &b = binding();
    // QLibrary::resolve loads the library by itself when needed; this check keeps a mere
    // notification from bringing a stopped library back.
    if (!b.library.isLoaded())
        return nullptr;
    return reinterpret_cast<Fn>(b.library.resolve(name));
}

bool failStart(const QString &reason)
{
    LogError(QStringLiteral("Cannot start ORLO Net Server. ErrInfo=%1").arg(reason));
    return false;
}

} // namespace

bool InitNetServer(const QString &applDir)
{
    Binding &b = binding();
    b.applDir = applDir;
    b.libraryPath = QStringLiteral("%1/%2").arg(applDir, QLatin1String(LibraryFileName));
    b.axisNames.assign(MaxAxes, {});
    b.axisPositions.assign(MaxAxes, 0.0);
    return true;
}

bool StartNetServer(bool enable, const QString &address, unsigned short port)
{
    // Comes before the enable check, so that a call with enable false also shuts down a running
    // server and counts as success.
    StopNetServer();
    if (!enable)
        return true;

    Binding &b = binding();
    b.library.setFileName(b.libraryPath);
    if (!b.library.load())
        return failStart(b.library.errorString());

    auto createInstance = resolve<CreateInstanceFn>("CreateInstance");
    if (!createInstance)
        return failStart(QStringLiteral("CreateInstance not found"));

    void *callbacks[OrloCallbackCount] = {};
    COrloNetServerCallback::fillCallbackTable(callbacks);
    // Zeroed, so both folders read as empty strings if the library writes nothing into them.
    char journal[FolderBufferSize] = {};
    char answer[FolderBufferSize] = {};
    createInstance(b.applDir.toLocal8Bit().constData(), callbacks, OrloCallbackCount, journal,
                   FolderBufferSize, answer, FolderBufferSize);
    b.journalDir = NormalizePath(journal);
    b.answerDir = NormalizePath(answer);

    auto startServer = resolve<StartServerFn>("StartServer");
    if (!startServer)
        return failStart(QStringLiteral("StartServer not found"));
    if (!startServer(address.toLocal8Bit().constData(), port))
        return failStart(QStringLiteral("Failed to call StartServer"));

    LogInfo(QStringLiteral("Start ORLO Net Server succeeded. Address=%1:%2").arg(address).arg(port));
    // Set only after StartServer succeeded. A failure after loading leaves the library loaded with
    // running still false, which is why StopNetServer asks isLoaded and not this flag.
    b.running = true;
    return true;
}

void StopNetServer()
{
    Binding &b = binding();
    if (b.library.isLoaded()) {
        // Both exports have to be called before unload, which makes their addresses invalid. Each
        // is looked up separately, so a missing one does not keep the other from running.
        if (auto stopServer = resolve<VoidFn>("StopServer"))
            stopServer();
        if (auto releaseInstance = resolve<VoidFn>("ReleaseInstance"))
            releaseInstance();
        b.library.unload();
        LogInfo(QStringLiteral("Stop ORLO Net Server succeeded."));
    }
    b.running = false;
}

bool IsServerRunning()
{
    return binding().running;
}

QString GetServerJournalDir()
{
    return binding().journalDir;
}

QString GetServerAnswerDir()
{
    return binding().answerDir;
}

bool NotifyMachineStatus(int status, int code, const QString &alarmText, const QString &text2,
                         const QString &text3)
{
    auto notify = resolve<NotifyMachineStatusFn>("NotifyMachineStatus");
    // The export takes code as its last argument, not second as this wrapper does. The temporary
    // byte arrays live until the call has returned.
    return notify
           && notify(status, alarmText.toLocal8Bit().constData(), text2.toLocal8Bit().constData(),
                     text3.toLocal8Bit().constData(), code);
}

bool NotifyProgramStatus(int state, int isAutoMode, const QString &programName,
                         const QString &message)
{
    auto notify = resolve<NotifyProgramStatusFn>("NotifyProgramStatus");
    return notify
           && notify(state, isAutoMode, programName.toLocal8Bit().constData(),
                     message.toLocal8Bit().constData());
}

bool NotifyAxisPos(const QList<AxisInfoType> &axes)
{
    Binding &b = binding();
    auto notify = resolve<NotifyAxisPosFn>("NotifyAxisPos");
    // The buffers are empty until InitNetServer has run, and indexing them then would be out of
    // range.
    if (!notify || axes.isEmpty() || b.axisNames.empty())
        return false;
    // Axes beyond the buffers are dropped: of 32 axes the first 30 are sent.
    const int count = qMin(axes.size(), MaxAxes);
    char *names[MaxAxes] = {};
    for (int i = 0; i < count; ++i) {
        b.axisPositions[i] = axes.at(i).position;
        auto &buffer = b.axisNames[i];
        const QByteArray name = axes.at(i).name.toLocal8Bit();
        // A name of 20 bytes is cut to 15 and the NUL goes to index 15; a name of 1 byte gets its
        // NUL at index 1, which hides what an earlier push left behind it.
        const int length = qMin(name.size(), AxisNameSize - 1);
        std::memcpy(buffer.data(), name.constData(), length);
        buffer[length] = '\0';
        names[i] = buffer.data();
    }
    return notify(names, b.axisPositions.data(), count);
}

bool NotifyJournal(const QString &journalFilePath)
{
    auto notify = resolve<NotifyJournalFn>("NotifyJournal");
    return notify && notify(journalFilePath.toLocal8Bit().constData());
}

bool NotifyLogFile(const QString &logFilePath, const QStringList &peers)
{
    auto notify = resolve<NotifyLogFileFn>("NotifyLogFile");
    if (!notify || logFilePath.isEmpty() || peers.isEmpty())
        return false;
    // Owns the converted texts that pointers refers to, so it has to live until notify returns.
    std::vector<QByteArray> copies;
    copies.reserve(peers.size());
    std::vector<const char *> pointers;
    pointers.reserve(peers.size());
    for (const QString &peer : peers) {
        copies.push_back(peer.toLocal8Bit());
        pointers.push_back(copies.back().constData());
    }
    return notify(logFilePath.toLocal8Bit().constData(), pointers.data(), int(pointers.size()));
}
