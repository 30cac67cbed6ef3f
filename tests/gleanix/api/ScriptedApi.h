// The real NC access object with a scriptable data service in front of it: chosen addresses
// answer with a prepared value or are refused, every other address reaches the virtual NC. It
// records each address read and written, and can stand in for a failing PI service.
#pragma once

#include "api/NcStatus.h"
#include "api/SiemensAPIOperate.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

class CScriptedApi final : public CSiemensAPIOperate {
public:
    QHash<QString, QVariant> answers;
    QSet<QString> refused;
    std::optional<int> userFramesResult;
    QStringList reads;
    QStringList writes;

    int read(const QString& path, QVariant& value) override
    {
        reads.append(path);
        if (refused.contains(path))
            return NcStatus::ReadRefused;
        const auto answer = answers.constFind(path);
        if (answer != answers.cend()) {
            value = *answer;
            return NcStatus::Ok;
        }
        return CSiemensAPIOperate::read(path, value);
    }

    int write(const QString& path, const QVariant& value) override
    {
        writes.append(path);
        if (refused.contains(path))
            return NcStatus::WriteRefused;
        return CSiemensAPIOperate::write(path, value);
    }

    int activateUserFrames() override
    {
        return userFramesResult ? *userFramesResult : CSiemensAPIOperate::activateUserFrames();
    }

    QStringList accessed() const { return reads + writes; }
};
