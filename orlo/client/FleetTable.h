#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The fleet view's state: one row per machine, kept up to date from the
// messages the machines publish (see docs/mqtt.md), and drawn as a text
// table. Rows are keyed by the payload's machine_id, so any topic prefix works.
class CFleetTable final {
public:
    // False for a message that is not one of ours (not JSON, no machine_id).
    bool apply(const QByteArray& payload);
    QString render() const;
    int machineCount() const { return m_rows.size(); }

    // A message as one JSON line: the topic, then the payload's fields.
    static QByteArray jsonLine(const QByteArray& topic, const QByteArray& payload);

private:
    struct CRow {
        QString online = QStringLiteral("?");
        QString status;
        QString program;
        QString lastAlarm;
        QString axes;
        QString lastJournal;
        qint64 lastSeq = 0;
    };

    static QString programText(const QJsonObject& payload);
    static QString axesText(const QJsonObject& payload);

    QMap<QString, CRow> m_rows;
};
