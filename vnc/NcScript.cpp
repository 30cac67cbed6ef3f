/*
 * Turns script texts into steps and plays them against the virtual NC. A single loop runs steps
 * until one cannot finish yet; a value change or the end of a pause enters the loop again at the
 * step that m_next names. Two flags keep value changes from entering it while a step is running or
 * a pause is pending. A refused write sets the error text, which ends the script just as passing
 * the last step does.
 */
#include "NcScript.h"

#include "NcErrors.h"
#include "VirtualNc.h"

#include <QMap>

namespace {

// The step's text after its first two tokens and the one blank behind them, as written.
QString restOf(const QString& text, const QStringList& tokens)
{
    // For "set A 5 6" this is 3 + 1 + 1 + 1 = 6, so the rest is "5 6" with its inner blank kept.
    const int nStart = tokens.at(0).size() + 1 + tokens.at(1).size() + 1;
    return nStart < text.size() ? text.mid(nStart) : QString();
}

bool isNumeric(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CNcScript::parse(const QStringList& texts, QVector<SStep>& steps, QString& errInfo)
{
    static const QMap<QString, SStep::EKind> kinds{{QStringLiteral("wait"), SStep::Wait},
                                                   {QStringLiteral("set"), SStep::Set},
                                                   {QStringLiteral("file"), SStep::File},
                                                   {QStringLiteral("pause"), SStep::Pause},
                                                   {QStringLiteral("hold"), SStep::Hold}};
    if (texts.isEmpty() || texts.size() > MaxSteps) {
        errInfo = QStringLiteral("a script has 1 to %1 steps").arg(MaxSteps);
        return false;
    }
    // A wrong step count leaves the caller's steps untouched; a malformed step leaves those parsed
    // before it.
    steps.clear();
    for (int i = 0; i < texts.size(); ++i) {
        const QString& text = texts.at(i);
        // Empty parts are kept, so a doubled blank after the keyword gives an empty target and the
        // step is refused.
        const QStringList tokens = text.split(QLatin1Char(' '));
        const auto kind = kinds.constFind(tokens.first());
        SStep step;
        bool bOk = kind != kinds.constEnd() && tokens.size() >= 2 && !tokens.at(1).isEmpty();
        if (bOk) {
            step.kind = kind.value();
            step.target = tokens.at(1);
            step.value = restOf(text, tokens);
        }
        // The value of a wait is a single token, so a text with blanks cannot be waited for.
        if (bOk && step.kind == SStep::Wait)
            bOk = tokens.size() == 3 && !step.value.isEmpty();
        if (bOk && (step.kind == SStep::Pause || step.kind == SStep::Hold)) {
            const int nMs = step.target.toInt(&bOk);
            bOk = bOk && tokens.size() == 2 && nMs >= 0 && nMs <= MaxPauseMs;
        }
        if (!bOk) {
            errInfo = QStringLiteral("step %1 '%2': wait ADDRESS VALUE | set ADDRESS VALUE | file PATH TEXT | "
                                     "pause MS | hold MS (MS 0 to %3)")
                          .arg(i + 1)
                          .arg(text)
                          .arg(MaxPauseMs);
            return false;
        }
        steps.append(step);
    }
    return true;
}

CNcScript::CNcScript(CVirtualNc& nc, const QVector<SStep>& steps, QObject* parent)
    : QObject(parent), m_nc(nc), m_steps(steps)
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &CNcScript::slotPauseOver);
}

void CNcScript::start()
{
    // Direct: the wait ends inside the write that satisfies it.
    connect(&m_nc, &CVirtualNc::signalValueChanged, this, &CNcScript::slotValueChanged, Qt::DirectConnection);
    runOn();
}

void CNcScript::slotValueChanged()
{
    // A change caused by a running step needs no action: the loop goes on and a following wait
    // reads the current value.
    if (!m_running && !m_pausing)
        runOn();
}

void CNcScript::slotPauseOver()
{
    m_pausing = false;
    // The pause step returned false and was not counted, so it is passed here.
    ++m_next;
    runOn();
}

void CNcScript::runOn()
{
    m_running = true;
    // A false result leaves m_next on the waiting or refused step.
    while (!isFinished() && runStep(m_steps.at(m_next)))
        ++m_next;
    m_running = false;
    if (isFinished())
        m_nc.disconnect(this);
}

bool CNcScript::runStep(const SStep& step)
{
    switch (step.kind) {
    case SStep::Wait:
        return waitSatisfied(step);
    case SStep::Set:
        return setVariable(step);
    case SStep::File:
        return writeFile(step);
    case SStep::Pause:
        m_pausing = true;
        m_pause.start(step.target.toInt());
        return false;
    case SStep::Hold:
        m_nc.holdSamples(step.target.toInt());
        return true;
    }
    return false;
}

bool CNcScript::waitSatisfied(const SStep& step) const
{
    QVariant value;
    // An unreadable address counts as not yet satisfied, so the wait stays open.
    if (m_nc.read(step.target, value) != NcError::Ok)
        return false;
    bool bNumber = false;
    const double expected = step.value.toDouble(&bNumber);
    // "5.0" matches the number 5, but not the text "5". The comparison has no tolerance.
    if (bNumber && isNumeric(value))
        return value.toDouble() == expected;
    return value.toString() == step.value;
}

bool CNcScript::setVariable(const SStep& step)
{
    QVariant current;
    // The current value is read first because its type decides whether text or a number is
    // written.
    long result = m_nc.read(step.target, current);
    if (result == NcError::Ok) {
        bool bNumber = true;
        const QVariant value = current.userType() == QMetaType::QString ? QVariant(step.value)
                                                                          : QVariant(step.value.toDouble(&bNumber));
        result = bNumber ? m_nc.write(step.target, value) : NcError::TypeMismatch;
    }
    if (result != NcError::Ok)
        stop(QStringLiteral("set %1 refused (0x%2)").arg(step.target, QString::number(quint32(result), 16)));
    return result == NcError::Ok;
}

bool CNcScript::writeFile(const SStep& step)
{
    const long result = m_nc.fileSystem().writeFile(step.target, step.value.toUtf8());
    if (result != NcError::Ok)
        stop(QStringLiteral("file %1 refused (0x%2)").arg(step.target, QString::number(quint32(result), 16)));
    return result == NcError::Ok;
}

void CNcScript::stop(const QString& reason)
{
    // Must not be empty, as isFinished recognises a stopped script by this text.
    m_error = reason;
}
