/*
 * Shared helpers that give a fuzz target its application object, its input as bytes or as a file,
 * and a way to stop on a broken property.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

void FuzzEnsureApplication()
{
    // QCoreApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives as long as the process
}

void FuzzFail(const QString& what)
{
    std::fprintf(stderr, "property broken: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

QByteArray FuzzBytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

bool FuzzWriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure too, since write() returns the bytes taken, or -1.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QString FuzzInputFile(const QString& name, const std::uint8_t* data, std::size_t size)
{
    // One folder serves the whole process, so an input with the same name replaces the one before.
    static QTemporaryDir dir;
    const QString file = dir.filePath(name);
    FUZZ_REQUIRE(FuzzWriteFile(file, FuzzBytes(data, size)), QStringLiteral("cannot write ") + file);
    return file;
}
