#pragma once

#include <QProcess>

#include <sys/types.h>

// A child process that the kernel kills when the test process ends in any way: a suite that
// aborts (a test function's time-out, a crash, CTest's own time-out) runs no destructor, and
// the host it started must not stay up behind it.
class CParentBoundProcess final : public QProcess
{
public:
    explicit CParentBoundProcess(QObject *parent = nullptr);

protected:
    void setupChildProcess() override;

private:
    pid_t m_testProcess;
};
