#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The fleet's picture (CFleetModel::toJson) as a terminal table: a header with
// the broker's state, then one row per machine: its state and since when, its
// program with the running time, its active alarm, its last journal and how
// old it is. Every line fits the width (80 columns or more; wider terminals get
// wider text columns); rows that do not fit the height are counted in a last
// line. Texts from the broker pass CFleetText::display and a cell's width, so
// nothing they hold reaches the terminal as a control sequence.
class CFleetView final {
public:
    struct CSize {
        int columns = 80;
        int rows = 0; // 0: as many as there are machines
    };

    // broker: "HOST:PORT" as the user gave it; nowMs: the local clock.
    static QString render(const QJsonObject& state, const QString& broker, qint64 nowMs, CSize size);
    // What a terminal gets before each table: attributes reset, cursor home, screen cleared.
    static QString redrawPrefix();
    // One broker message as one JSON line (--json): the topic, then the
    // payload's fields; a payload field "topic" never hides the real one, and
    // a payload beyond the model's bound is summarised, not printed.
    static QByteArray messageLine(const QByteArray& topic, const QByteArray& payload);

private:
    struct CWidths {
        int machine = 14;
        int state = 12;
        int since = 8;
        int program = 14;
        int alarm = 15;
        int journal = 11;
    };

    static CWidths widthsFor(int columns);
    static QString header(const QJsonObject& broker, const QString& address, int machines, qint64 nowMs);
    static QString row(const QJsonObject& machine, const CWidths& w, qint64 nowMs);
    static QString stateText(const QJsonObject& machine);
    static QString programText(const QJsonObject& machine, int width, qint64 nowMs);
    static QString alarmText(const QJsonObject& machine);
    static QString journalText(const QJsonObject& machine, int width, qint64 nowMs);
    static QString sinceText(qint64 sinceMs, qint64 nowMs);
    static QString duration(qint64 ms);
    static QString cell(const QString& text, int width);
    static QString fitted(const QString& name, const QString& suffix, int width);
    static QList<QJsonObject> ordered(const QJsonArray& machines);
};
