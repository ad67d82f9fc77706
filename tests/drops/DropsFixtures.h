#pragma once

#include "foundation/JSONDecoding.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// Answers of the service as the drops tests use them: the stored fixtures and
// small objects built from them.
class DropsFixtures
{
public:
    static QByteArray read(const QString& name)
    {
        QFile file(QStringLiteral(KIVRA_SOURCE_DIR "/tests/drops/fixtures/") + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }
    static QJsonArray array(const QString& name) { return QJsonDocument::fromJson(read(name)).array(); }

    // The first, fully filled drop of the stored page, and the second, whose
    // optional keys are null or missing.
    static QJsonObject fullDrop() { return array(QStringLiteral("drops_page.json")).at(0).toObject(); }
    static QJsonObject sparseDrop() { return array(QStringLiteral("drops_page.json")).at(1).toObject(); }

    // A drop with only the eleven required keys.
    static QJsonObject requiredOnlyDrop()
    {
        return QJsonObject{
            {"slug", "Rq1"},
            {"created_at", "2024-05-02T07:00:00.000Z"},
            {"updated_at", "2024-05-02T07:00:00.000Z"},
            {"view_counter", 0},
            {"remote_url", "https://kivra.example/i/Rq1"},
            {"source", "mac"},
            {"thumbnail_url", "https://cdn.kivra.example/thumbs/Rq1.png"},
            {"collections", QJsonArray()},
            {"favorite", false},
            {"share_url", "https://kivra.example/i/Rq1"},
            {"user_id", 77},
        };
    }

    static QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
    {
        object.insert(key, value);
        return object;
    }
    static QJsonObject without(QJsonObject object, const QString& key)
    {
        object.remove(key);
        return object;
    }

    static QByteArray json(const QJsonObject& object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    static QByteArray page(std::initializer_list<QJsonValue> elements)
    {
        return QJsonDocument(QJsonArray(elements)).toJson(QJsonDocument::Compact);
    }

    // "keyNotFound [1].share_url: ..." -> "keyNotFound [1].share_url"
    static std::string failureAt(const JSONDecoding& state)
    {
        const QString description = state.description();
        return description.left(description.indexOf(QStringLiteral(": "))).toStdString();
    }
};
