#pragma once

#include "VncExport.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

class CVirtualNc;

// A part program's side of a handshake, played inside the NC at the NC's own speed: each step
// runs as soon as the one before it is done, and a wait ends inside the very write that
// satisfies it, before that write has returned to its caller. That is as fast as a part
// program that goes on within one interpolation cycle of seeing an answer, and faster than
// any hotlink samples.
//
// Steps, one text each (tokens separated by blanks):
//   wait ADDRESS VALUE     until the variable shows VALUE (numbers compared as numbers)
//   set ADDRESS VALUE...   writes the rest of the step: as text to a text variable, else as a number
//   file PATH TEXT...      writes the rest of the step as the whole content of an NC or share file
//   pause MS               lets MS milliseconds (0 to 60000) pass
//   hold MS                no hotlink samples for the next MS milliseconds (CVirtualNc::holdSamples)
// A refused write or file ends the script with the reason.
class VNC_EXPORT CNcScript final : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxSteps = 1000;
    static constexpr int MaxPauseMs = 60000;

    struct SStep {
        enum EKind { Wait, Set, File, Pause, Hold };
        EKind kind = Wait;
        QString target;  // address or path
        QString value;   // value, text or milliseconds
    };

    // False with the reason (the step's number and what is wrong) when a step is malformed.
    static bool parse(const QStringList& texts, QVector<SStep>& steps, QString& errInfo);

    CNcScript(CVirtualNc& nc, const QVector<SStep>& steps, QObject* parent);

    // Runs the steps that can run now; the rest follows the NC's changes and the pauses.
    void start();
    int stepCount() const { return m_steps.size(); }
    int stepsDone() const { return m_next; }
    bool isFinished() const { return m_next >= m_steps.size() || !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private slots:
    void slotValueChanged();
    void slotPauseOver();

private:
    void runOn();
    // True when the step is done and the next one may run now.
    bool runStep(const SStep& step);
    bool waitSatisfied(const SStep& step) const;
    bool setVariable(const SStep& step);
    bool writeFile(const SStep& step);
    void stop(const QString& reason);

    CVirtualNc& m_nc;
    QVector<SStep> m_steps;
    int m_next = 0;
    bool m_running = false;  // inside runOn: a change made by a step comes back to us
    bool m_pausing = false;
    QTimer m_pause;
    QString m_error;
};
