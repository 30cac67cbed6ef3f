#pragma once

#include "SlPmExport.h"

#include <QObject>
#include <QStringList>
#include <QVector>

// Program management's activation of GUD definition files (//NC/DEF.DIR/UGUD.DEF
// and the other blocks' files) on the NC, as one job in two steps:
//
//   CheckForDefinitionFiles(files)  -> true: the job has started
//     ... JobData(filesToActivate, gudsExistingData)   the files parse
//   ActivateDefinitionFiles(filesToActivate, 3)  -> true: activation has started
//     ... JobCompleted(errCodes, errDatas, false)    no codes: all activated
//
// A file that does not parse (or cannot be read) ends the job at once with
// JobCompleted and its code (vnc/NcErrors.h, for example DefinitionSyntax), and
// nothing is activated. Activation replaces the variables of each file's block;
// variables whose type and size stay the same keep their values. The signals are
// emitted from the event loop of the object's thread, after the call that started
// the step has returned.
class SLPM_EXPORT SlPmActivateDefFiles : public QObject
{
    Q_OBJECT

public:
    // The one activation mode this NC offers: define the variables anew and keep
    // the values of the unchanged ones.
    static constexpr int ModeActivateKeepValues = 3;

    explicit SlPmActivateDefFiles(QObject* parent = nullptr);
    ~SlPmActivateDefFiles() override;

    // Starts a job for the files. False when the list is empty or a step of
    // another job is under way; a job still waiting for its activation is dropped.
    bool CheckForDefinitionFiles(const QStringList& files);
    // The second step of the job whose JobData arrived. False (and the job goes on
    // waiting) when no job waits for it, the list is empty or the mode is not
    // ModeActivateKeepValues.
    bool ActivateDefinitionFiles(const QStringList& files, int mode);
    // Ends the running job; JobCompleted reports it as canceled. False when there
    // is none.
    bool CancelJob();

    bool isJobRunning() const;

signals:
    // gudsExistingData: the variables the files' blocks define now, one path a line.
    void JobData(const QStringList& filesToActivate, const QString& gudsExistingData);
    // errDatas: one text per code, naming the file and what is wrong.
    void JobCompleted(const QVector<long>& errCodes, const QStringList& errDatas, bool bCanceled);

private:
    enum class EState { Idle, Checking, WaitingForActivation, Activating };

    void startStep(EState state, void (SlPmActivateDefFiles::*step)(), int delayMs = 0);
    // Checks (or activates) every file of the job; a file the NC refuses adds its
    // code and a text naming it.
    void processFiles(bool bActivate, QVector<long>& errCodes, QStringList& errDatas) const;
    void runCheck();
    void runActivation();
    void complete(const QVector<long>& errCodes, const QStringList& errDatas, bool bCanceled);
    QString existingData() const;

    EState m_state = EState::Idle;
    // Tells a queued step whether its job is still the current one.
    quint64 m_jobId = 0;
    QStringList m_files;
    // How the control ends the activation step instead of running it (faults on demand).
    long m_completionFault = 0;
    bool m_bCompletionCanceled = false;
};
