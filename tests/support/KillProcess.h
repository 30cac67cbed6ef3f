#pragma once

#include <QProcess>

#include <memory>

// Deletes a child process that a suite started, killing it first: a client still
// running when its test ends (a failed check) must not outlive the test.
struct CKillProcess
{
    void operator()(QProcess *process) const
    {
        process->kill();
        process->waitForFinished();
        delete process;
    }
};
using ChildProcess = std::unique_ptr<QProcess, CKillProcess>;
