// What every fuzz target needs: the application object Qt's file and event classes expect,
// property checks that end the run with the broken property, and the input as Qt bytes.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Creates the process's QCoreApplication on the first call.
void FuzzEnsureApplication();

// Prints the broken property and aborts, so that libFuzzer keeps the input as a crash and the
// replay fails.
[[noreturn]] void FuzzFail(const QString& what);

QByteArray FuzzBytes(const std::uint8_t* data, std::size_t size);

// Writes bytes to a file, creating its folder; false when that is not possible.
bool FuzzWriteFile(const QString& path, const QByteArray& content);

// Writes the input into a file of that name in a folder of the process's own and returns
// its path.
QString FuzzInputFile(const QString& name, const std::uint8_t* data, std::size_t size);

// The message is only built when the property is broken.
#define FUZZ_REQUIRE(condition, what) \
    do {                              \
        if (!(condition))             \
            FuzzFail(what);           \
    } while (false)

