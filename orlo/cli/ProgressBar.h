#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// A one-line progress bar on stderr, drawn only when stderr is a terminal.
class CProgressBar final {
public:
    explicit CProgressBar(bool wanted);
    ~CProgressBar();

    void update(quint64 done, quint64 total);
    void finish();

private:
    void draw(quint64 done, quint64 total);

    const bool m_enabled;
    bool m_drawn = false;
    QElapsedTimer m_sinceDraw;
};
