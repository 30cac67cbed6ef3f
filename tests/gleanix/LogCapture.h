// Runs the log on a file of its own for the time of one test, so that a test can assert the
// exact lines a component logged.
#pragma once

#include <QStringList>
#include <QTemporaryDir>

class CLogCapture final {
public:
    CLogCapture();
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    // Stops the log and returns every line logged since the start: "LVL text" for lines with
    // header ("INF Target Path = ..."), the bare text for the others. Restarts the log on an
    // empty file, so each call returns the lines since the previous one.
    QStringList takeTexts();

private:
    void start();

    QTemporaryDir m_dir;
    QString m_logFile;
    int m_round = 0;
};
