/*
 * Runs the check and activation of definition files as a state machine. A public call only sets
 * the state and queues its step; runCheck or runActivation later does the work from the event
 * loop, sends the files to the virtual NC through processFiles and ends in JobData or complete.
 * The job number ties queued calls to their job: every new step and every cancel raises it, which
 * leaves older queued calls without effect.
 */
#include "SlPmActivateDefFiles.h"

#include <GudBlocks.h>
#include <NcErrors.h>
#include <NcFaultRegistry.h>
#include <VirtualNc.h>

#include <QFileInfo>
#include <QTimer>

SlPmActivateDefFiles::SlPmActivateDefFiles(QObject* parent) : QObject(parent)
{
    // Queued connections can carry the error codes only when their type is registered.
    qRegisterMetaType<QVector<long>>("QVector<long>");
}

SlPmActivateDefFiles::~SlPmActivateDefFiles() = default;

bool SlPmActivateDefFiles::CheckForDefinitionFiles(const QStringList& files)
{
    long fault = NcError::Ok;
    if (CNcFaultRegistry::failed("pm", "CheckForDefinitionFiles", fault, files.join(QLatin1Char(','))))
        return false;
    if (files.isEmpty() || m_state == EState::Checking || m_state == EState::Activating)
        return false;
    m_files = files;
    startStep(EState::Checking, &SlPmActivateDefFiles::runCheck);
    return true;
}

bool SlPmActivateDefFiles::ActivateDefinitionFiles(const QStringList& files, int mode)
{
    long fault = NcError::Ok;
    if (CNcFaultRegistry::failed("pm", "ActivateDefinitionFiles", fault, files.join(QLatin1Char(','))))
        return false;
    if (m_state != EState::WaitingForActivation || files.isEmpty() || mode != ModeActivateKeepValues)
        return false;
    // The list given here decides what is activated and replaces the one from the check.
    m_files = files;
    CNcFaultRegistry::SHit completion;
    // Fetched now because the delay is needed to queue the step; the code and the cancel flag wait
    // in members until runActivation reads them.
    CNcFaultRegistry::take("pm", "JobCompleted", files.join(QLatin1Char(',')), completion);
    m_completionFault = completion.code;
    m_bCompletionCanceled = completion.cancel;
    startStep(EState::Activating, &SlPmActivateDefFiles::runActivation, completion.delayMs);
    return true;
}

bool SlPmActivateDefFiles::CancelJob()
{
    if (m_state == EState::Idle)
        return false;
    m_state = EState::Idle;
    m_files.clear();
    // Raising the number also stops a step still in the queue: if that step holds 4, the number is
    // now 5 and the step does nothing.
    QTimer::singleShot(0, this, [this, jobId = ++m_jobId]() {
        if (jobId == m_jobId)
            emit JobCompleted({}, {}, true);
    });
    return true;
}

bool SlPmActivateDefFiles::isJobRunning() const
{
    return m_state != EState::Idle;
}

void SlPmActivateDefFiles::startStep(EState state, void (SlPmActivateDefFiles::*step)(), int delayMs)
{
    m_state = state;
    // With this object as context, the timer's call is dropped if the object is destroyed first.
    QTimer::singleShot(delayMs, this, [this, jobId = ++m_jobId, step]() {
        if (jobId == m_jobId)
            (this->*step)();
    });
}

void SlPmActivateDefFiles::processFiles(bool bActivate, QVector<long>& errCodes, QStringList& errDatas) const
{
    CVirtualNc* pNc = CVirtualNc::instance();
    for (const QString& file : m_files) {
        QString errInfo;
        long result = NcError::NotRunning;
        if (pNc)
            result = bActivate ? pNc->activateDefinitionFile(file, errInfo) : pNc->checkDefinitionFile(file, errInfo);
        // A refused file does not stop the loop, so one run reports all bad files, and code and
        // text at the same index belong together. Without an NC every file yields NotRunning.
        if (result != NcError::Ok) {
            errCodes.append(result);
            errDatas.append(errInfo.isEmpty() ? file : errInfo);
        }
    }
}

void SlPmActivateDefFiles::runCheck()
{
    QVector<long> errCodes;
    QStringList errDatas;
    processFiles(false, errCodes, errDatas);
    if (!errCodes.isEmpty()) {
        complete(errCodes, errDatas, false);
        return;
    }
    // Set before the signal, so that a slot connected to JobData can call ActivateDefinitionFiles
    // directly.
    m_state = EState::WaitingForActivation;
    emit JobData(m_files, existingData());
}

void SlPmActivateDefFiles::runActivation()
{
    if (m_bCompletionCanceled || m_completionFault != NcError::Ok) {
        // The control gave up on the job: nothing was activated.
        complete(m_bCompletionCanceled ? QVector<long>() : QVector<long>{m_completionFault},
                 m_bCompletionCanceled ? QStringList() : m_files, m_bCompletionCanceled);
        return;
    }
    QVector<long> errCodes;
    QStringList errDatas;
    processFiles(true, errCodes, errDatas);
    complete(errCodes, errDatas, false);
}

void SlPmActivateDefFiles::complete(const QVector<long>& errCodes, const QStringList& errDatas, bool bCanceled)
{
    // The job is over before the signal goes out, so a slot may start the next one at once.
    // runActivation passes its file list as a copy, which clearing m_files does not touch.
    m_state = EState::Idle;
    m_files.clear();
    emit JobCompleted(errCodes, errDatas, bCanceled);
}

QString SlPmActivateDefFiles::existingData() const
{
    const CVirtualNc* pNc = CVirtualNc::instance();
    QStringList variables;
    for (const QString& file : m_files) {
        // The block is found from the bare file name, without its path; files that belong to no
        // block, shown by 0, add nothing.
        const int block = CGudBlocks::blockOfFile(QFileInfo(file).fileName());
        if (pNc && block != 0)
            variables += pNc->gudVariables(block);
    }
    return variables.join(QLatin1Char('\n'));
}
