#pragma once

#include "orlo.pb.h"

#include <QByteArray>
#include <QJsonObject>

// Events as JSON objects for people and scripts: one flat object per event
// with "seq", "time_unix_ms", "kind" and the kind's fields. File contents come
// as "content" when they are UTF-8 text, else as "content_base64".
class COrloEventText final {
public:
    static QJsonObject toJson(const orlo::v1::Event& event);
    // One line, no trailing newline.
    static QByteArray toJsonLine(const orlo::v1::Event& event);
    static const char* kindName(const orlo::v1::Event& event);

private:
    static void addContent(QJsonObject& object, const std::string& content);
};
