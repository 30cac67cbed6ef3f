#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a normal quit of the event loop, so that a stopped
// host still destroys its dialog and unloads the plug-in.
class CSignalWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit CSignalWatcher(QObject* parent = nullptr);
    ~CSignalWatcher() override;

    bool install(QString& errInfo);

signals:
    void signalQuitRequested(int nSignal);

private:
    static void handleSignal(int nSignal);
    void slotActivated();

    QSocketNotifier* m_pNotifier = nullptr;
};
