#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The virtual NC a benchmark reads from, on a temporary installation:
//   bench_x [model file] [seconds per case]
// The model defaults to the project's machine model; the NC is gone with the object.
class CBenchNc final
{
public:
    CBenchNc(const QStringList& arguments, double defaultSeconds);
    ~CBenchNc();

    CBenchNc(const CBenchNc&) = delete;
    CBenchNc& operator=(const CBenchNc&) = delete;

    // False after saying why on the standard error.
    bool start();
    double seconds() const { return m_seconds; }

private:
    QString m_model;
    double m_seconds = 0;
    QTemporaryDir m_install;
};
