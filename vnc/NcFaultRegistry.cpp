/*
 * Keeps a list of faults that make named service operations fail, answer late or be canceled.
 * Faults come in as words, from a caller or from the lines of a file, and are checked against a
 * fixed table of operations before they join the list. An operation then asks for a fault by
 * service, name and subject; the first match in list order is handed out and, if it has a limited
 * number of uses, counted down. The mutex guards the list, and an atomic flag, updated with each
 * change, tells whether the list holds anything.
 */
#include "NcFaultRegistry.h"

#include <QFile>
#include <QMutexLocker>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <iterator>

namespace {

enum class EKind {
    Call,       // answers before it returns: fails with the code, or late
    Completion, // an asynchronous result: completes with the code, canceled, or late
    Delivery    // a subscription's value: delivered with the code
};

struct SOperation {
    const char* service;
    const char* operation;
    EKind kind;
};

// Every operation a fault can name, with the platform's own operation names.
const SOperation Operations[] = {
    {"data", "read", EKind::Call},
    {"data", "write", EKind::Call},
    {"data", "advise", EKind::Call},
    {"data", "multiAdvise", EKind::Call},
    {"data", "unadvise", EKind::Call},
    {"data", "adviseData", EKind::Delivery},
    {"file", "init", EKind::Call},
    {"file", "copyFile", EKind::Call},
    {"file", "moveFile", EKind::Call},
    {"file", "createFolder", EKind::Call},
    {"file", "createFile", EKind::Call},
    {"file", "remove", EKind::Call},
    {"file", "exist", EKind::Call},
    {"file", "isPathNC", EKind::Call},
    {"file", "getLogicalPath", EKind::Call},
    {"file", "getRealPath", EKind::Call},
    {"file", "select", EKind::Call},
    {"file", "listFolder", EKind::Call},
    {"file", "listFolderEx", EKind::Call},
    {"file", "listCompleted", EKind::Completion},
    {"file", "listWindowsDevices", EKind::Call},
    {"file", "registerForDriveNotifications", EKind::Call},
    {"file", "unregisterFromDriveNotifications", EKind::Call},
    {"pi", "start", EKind::Call},
    {"alarm", "init", EKind::Call},
    {"alarm", "queryCategories", EKind::Call},
    {"alarm", "setReturnAttributes", EKind::Call},
    {"alarm", "activate", EKind::Call},
    {"pm", "CheckForDefinitionFiles", EKind::Call},
    {"pm", "ActivateDefinitionFiles", EKind::Call},
    {"pm", "JobCompleted", EKind::Completion},
    {"drive", "createLogicalDriveData", EKind::Call},
};

// The comparison is exact, including letter case. The result points into the static table, so it
// stays valid; it is null for an unknown pair.
const SOperation* findOperation(const QString& service, const QString& operation)
{
    const auto it = std::find_if(std::begin(Operations), std::end(Operations), [&](const SOperation& known) {
        return service == QLatin1String(known.service) && operation == QLatin1String(known.operation);
    });
    return it == std::end(Operations) ? nullptr : it;
}

// The hexadecimal form is read as an unsigned 32-bit pattern and then cast, the same conversion
// the NcError constants go through, so "0x8300c4bc" compares equal to NcError::ProgramInUse. More
// than 32 bits is refused.
bool parseCode(const QString& text, long& code)
{
    bool bOk = false;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const quint32 pattern = text.mid(2).toUInt(&bOk, 16);
        code = static_cast<long>(pattern);
    } else {
        code = text.toLong(&bOk, 10);
    }
    return bOk;
}

// Takes "--name VALUE" out of words into a number of at least nMin.
bool takeNumber(QStringList& words, const QString& name, int nMin, int& value, QString& errInfo)
{
    // Only the first occurrence is taken out. A repeated option stays in the words and later fails
    // the check for exactly three remaining words.
    const int nAt = words.indexOf(name);
    if (nAt < 0)
        return true;
    bool bOk = false;
    // A missing value leaves bOk false, so an option at the very end is refused like a word that
    // is no number.
    value = nAt + 1 < words.size() ? words.at(nAt + 1).toInt(&bOk) : 0;
    if (!bOk || value < nMin) {
        errInfo = QStringLiteral("%1 needs a whole number of at least %2").arg(name).arg(nMin);
        return false;
    }
    words.erase(words.begin() + nAt, words.begin() + nAt + 2);
    return true;
}

// Takes exactly one word as the text. An absent option leaves value as it was, and that is no
// error.
bool takeText(QStringList& words, const QString& name, QString& value, QString& errInfo)
{
    const int nAt = words.indexOf(name);
    if (nAt < 0)
        return true;
    if (nAt + 1 >= words.size() || words.at(nAt + 1).isEmpty()) {
        errInfo = QStringLiteral("%1 needs a text").arg(name);
        return false;
    }
    value = words.at(nAt + 1);
    words.erase(words.begin() + nAt, words.begin() + nAt + 2);
    return true;
}

// Service and operation must be equal, while the match text may occur anywhere in either subject,
// in any letter case. An empty match text fits every subject.
bool matches(const CNcFaultRegistry::SFault& fault, const char* service, const char* operation,
             const QString& subject, const QString& subject2)
{
    return fault.service == QLatin1String(service) && fault.operation == QLatin1String(operation)
           && (fault.match.isEmpty() || subject.contains(fault.match, Qt::CaseInsensitive)
               || subject2.contains(fault.match, Qt::CaseInsensitive));
}

} // namespace

// Relaxed order is enough for this flag because it publishes no data: the fault list itself is
// read only under the mutex.
std::atomic<bool> CNcFaultRegistry::s_armed{false};

CNcFaultRegistry& CNcFaultRegistry::instance()
{
    static CNcFaultRegistry registry;
    return registry;
}

// Waits for the delay but no longer than the timeout, and tells whether the answer came in time. A
// delay of 500 with a timeout of 200 sleeps 200 ms and gives false; equal values count as in time.
bool CNcFaultRegistry::answersWithin(const SHit& hit, unsigned int timeoutMs)
{
    const unsigned int delayMs = static_cast<unsigned int>(hit.delayMs);
    QThread::msleep(std::min(delayMs, timeoutMs));
    return delayMs <= timeoutMs;
}

bool CNcFaultRegistry::parse(const QStringList& words, SFault& fault, QString& errInfo)
{
    QStringList rest = words;
    // The options are removed first, so they may stand anywhere among the words. "data read
    // 0x80400003 --times 2" shrinks from five words to the three positional ones.
    if (!takeNumber(rest, QStringLiteral("--times"), 1, fault.times, errInfo)
        || !takeNumber(rest, QStringLiteral("--delay"), 0, fault.delayMs, errInfo)
        || !takeText(rest, QStringLiteral("--match"), fault.match, errInfo))
        return false;
    if (rest.size() != 3) {
        errInfo = QStringLiteral("a fault is SERVICE OPERATION CODE [--times N] [--delay MS] [--match TEXT]");
        return false;
    }
    fault.service = rest.at(0);
    fault.operation = rest.at(1);
    const SOperation* pOperation = findOperation(fault.service, fault.operation);
    if (!pOperation) {
        errInfo = QStringLiteral("no operation '%1 %2' (one of: %3)").arg(fault.service, fault.operation, operationNames());
        return false;
    }
    fault.cancel = rest.at(2) == QLatin1String("cancel");
    // "cancel" is valid only for a Completion operation and leaves the code at its default; any
    // other word must parse as a code.
    if (fault.cancel ? pOperation->kind != EKind::Completion : !parseCode(rest.at(2), fault.code)) {
        errInfo = QStringLiteral("'%1' is no code of %2 %3 (0x hexadecimal, decimal%4)")
                      .arg(rest.at(2), fault.service, fault.operation,
                           pOperation->kind == EKind::Completion ? QStringLiteral(" or cancel") : QString());
        return false;
    }
    if (pOperation->kind == EKind::Delivery && fault.delayMs > 0) {
        errInfo = QStringLiteral("%1 %2 delivers when the value changes: it takes no --delay").arg(fault.service, fault.operation);
        return false;
    }
    // Code 0 with a delay is a valid fault: the operation is late but does not fail.
    if (fault.code == 0 && !fault.cancel && fault.delayMs == 0) {
        errInfo = QStringLiteral("code 0 changes nothing without --delay");
        return false;
    }
    return true;
}

// Parsing happens before the lock is taken, and a refused fault leaves the list and the flag
// unchanged.
bool CNcFaultRegistry::add(const QStringList& words, QString& errInfo)
{
    SFault fault;
    if (!parse(words, fault, errInfo))
        return false;
    const QMutexLocker locker(&m_mutex);
    m_faults.append(fault);
    s_armed.store(true, std::memory_order_relaxed);
    return true;
}

bool CNcFaultRegistry::load(const QString& fileName, QString& errInfo)
{
    QFile file(fileName);
    // A file that does not exist counts as success and adds nothing.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errInfo = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    // Faults are collected here first, so an error in any line means that none of the file's
    // faults are added.
    QVector<SFault> loaded;
    QTextStream in(&file);
    for (int nLine = 1; !in.atEnd(); ++nLine) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        SFault fault;
        // The line is split at blanks, so a --match text in a file cannot contain one. Blank and
        // comment lines still count for the line number in the message.
        if (!parse(line.split(QLatin1Char(' '), Qt::SkipEmptyParts), fault, errInfo)) {
            errInfo = QStringLiteral("%1:%2: %3").arg(fileName).arg(nLine).arg(errInfo);
            return false;
        }
        loaded.append(fault);
    }
    if (loaded.isEmpty())
        return true;
    const QMutexLocker locker(&m_mutex);
    // Appends to the faults already present, so loading the same file twice holds each of them
    // twice.
    m_faults += loaded;
    s_armed.store(true, std::memory_order_relaxed);
    return true;
}

void CNcFaultRegistry::clear()
{
    const QMutexLocker locker(&m_mutex);
    m_faults.clear();
    s_armed.store(false, std::memory_order_relaxed);
}

// Hands out a copy made under the lock, so the caller can walk through it while other threads
// change the list.
QVector<CNcFaultRegistry::SFault> CNcFaultRegistry::faults() const
{
    const QMutexLocker locker(&m_mutex);
    return m_faults;
}

QString CNcFaultRegistry::operationNames()
{
    QStringList names;
    for (const SOperation& known : Operations)
        names.append(QStringLiteral("%1 %2").arg(QLatin1String(known.service), QLatin1String(known.operation)));
    return names.join(QStringLiteral(", "));
}

bool CNcFaultRegistry::takeArmed(const char* service, const char* operation, const QString& subject,
                                 const QString& subject2, SHit& hit)
{
    // Held over search and countdown together, so two threads cannot both use up the last
    // occurrence of a fault.
    const QMutexLocker locker(&m_mutex);
    const auto it = std::find_if(m_faults.begin(), m_faults.end(), [&](const SFault& fault) {
        return matches(fault, service, operation, subject, subject2);
    });
    if (it == m_faults.end())
        return false;
    // Copied before the countdown, because erasing the fault makes the iterator invalid.
    hit = SHit{it->code, it->cancel, it->delayMs};
    // With times at 2, the first hit leaves 1 and the second reaches 0 and removes the fault,
    // after which a later matching one gets its turn. A value of 0 or below is never counted down.
    if (it->times > 0 && --it->times == 0)
        m_faults.erase(it);
    s_armed.store(!m_faults.isEmpty(), std::memory_order_relaxed);
    return true;
}

bool CNcFaultRegistry::failArmed(const char* service, const char* operation, const QString& subject,
                                 const QString& subject2, long& code)
{
    SHit hit;
    if (!takeArmed(service, operation, subject, subject2, hit))
        return false;
    // The delay serves as its own timeout, so the full delay is slept and the result carries no
    // information. The mutex is already released here, so a slow fault does not hold up other
    // operations.
    answersWithin(hit, static_cast<unsigned int>(hit.delayMs));
    code = hit.code;
    // A fault that only delays has code 0 and gives false, as if no fault had matched, but after
    // the wait.
    return code != 0;
}
