#include "ParentBoundProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

CParentBoundProcess::CParentBoundProcess(QObject *parent)
    : QProcess(parent)
    , m_testProcess(getpid())
{
}

void CParentBoundProcess::setupChildProcess()
{
    // Runs in the child between fork and exec. The test process may have ended before the
    // call took effect; the child then has another parent already.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != m_testProcess)
        _exit(127);
}
