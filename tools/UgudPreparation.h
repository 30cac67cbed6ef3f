#pragma once

#include <QObject>
#include <QString>

// Activates the TVX_ definitions on the virtual NC of an installation, once, as an
// operator does on the UGUD screen: the NC's UGUD.DEF (if any) gets the definition
// block at the top, is written back through the file service and is activated through
// the definition-file service. The NC's retentive memory keeps the activation.
class SlQFileSvc;

class CUgudPreparation final : public QObject
{
    Q_OBJECT

public:
    // installDir: the installation folder (the NC's model is nc/machine.json there).
    explicit CUgudPreparation(const QString &installDir, QObject *parent = nullptr);
    ~CUgudPreparation() override;

    // Runs the whole preparation; false with errInfo when a step fails. Needs the
    // application object (the service's signals come through an event loop).
    bool run(QString &errInfo);

private:
    bool writeUgudFile(QString &errInfo) const;
    bool mergeUgudFile(SlQFileSvc &fileSvc, QString &errInfo) const;
    bool activate(QString &errInfo) const;

    QString m_installDir;
};
