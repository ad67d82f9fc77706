#pragma once

#include "foundation/AnalyticsReporter.h"
#include "support/LogCapture.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QStringList>

#include <memory>

// A test with recorded analytics, a log capture and a folder of its own for
// clips and fake programs (made after the temporary folders were emptied).
class VideoJobTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        AnalyticsReporter::install(analytics);
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    void TearDown() override
    {
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }

    static QString folder() { return QDir::tempPath() + "/video-test"; }

    // The messages of the lines that begin with the tag, in order.
    QStringList linesTagged(const QString& tag) const
    {
        QStringList found;
        for (const auto& line : log.startingWith(tag))
            found << line.message;
        return found;
    }
    QStringList errorDomains() const
    {
        QStringList found;
        for (const auto& error : analytics->errors())
            found << QStringLiteral("%1 %2").arg(error.report.domain).arg(error.report.code);
        return found;
    }

    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    LogCapture log;
};
