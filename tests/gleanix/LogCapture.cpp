/*
 * Points the log at a numbered file in a temporary folder and hands the written lines back to a
 * test.
 */
#include "LogCapture.h"

#include "Log.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const int kWriteIntervalMs = 10;

}  // namespace

CLogCapture::CLogCapture()
{
    start();
}

CLogCapture::~CLogCapture()
{
    StopLog();
}

QStringList CLogCapture::takeTexts()
{
    // The log writes at intervals, so it is stopped before its file is read.
    StopLog();
    QStringList texts;
    QFile file(m_logFile);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        static const QRegularExpression header(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\| ([A-Z]{3}) \\| "
                           "[0-9a-f]{4,} \\| (.*)$"));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = header.match(line);
            texts.append(match.hasMatch() ? match.captured(1) + QLatin1Char(' ') + match.captured(2)
                                          : line);
        }
        texts.removeLast();  // after the last line feed
    }
    start();
    return texts;
}

void CLogCapture::start()
{
    // The first round logs to logs1/Gleanix.log and the next to logs2/Gleanix.log, so no line is
    // returned twice.
    m_logFile = m_dir.filePath(QStringLiteral("logs%1/Gleanix.log").arg(++m_round));
    StartLog(m_logFile, kWriteIntervalMs);
}
