#pragma once

#include "foundation/ui/windows/KivraAlert.h"
#include "support/LogCapture.h"
#include "upload/UploadPipelineFixture.h"
#include "upload/UploadURLChecks.h"
#include "upload/VeskAutoUploadController.h"
#include "upload/VeskAutoUploadPromptWindowController.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <sys/xattr.h>

// Screenshot files in a real folder under the test's HOME, the local service
// behind the upload pipeline, and the application's alerts and folder dialog
// answered by the test.
class AutoUploadFixture : public UploadPipelineFixture
{
protected:
    void SetUp() override
    {
        UploadPipelineFixture::SetUp();
        folder = QDir::homePath() + "/Pictures/Screenshots";
        ASSERT_TRUE(QDir().mkpath(folder));
        freshAnalytics();
        VeskAutoUploadController::setClockForTesting(
            [this] { return QDateTime::currentDateTimeUtc().addSecs(clockOffsetSeconds); });
        VeskAutoUploadController::setReachabilityForTesting([this] { return reachable; });
        QObject::connect(&offers(), &VeskAutoUploadController::checkFinished, &m_context,
                         [this] { ++checks; });
        m_answerer.setInterval(20);
        QObject::connect(&m_answerer, &QTimer::timeout, [this] { answerAlert(); });
        m_answerer.start();
    }
    void TearDown() override
    {
        m_answerer.stop();
        offers().stopListeningForScreenshots();
        offers().dismissPromptWindow();
        VeskUploadController::sharedController().disableAutouploadingScreenshots(QString());
        VeskAutoUploadController::setClockForTesting(nullptr);
        VeskAutoUploadController::setReachabilityForTesting(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UploadPipelineFixture::TearDown();
    }

    static VeskAutoUploadController& offers() { return VeskAutoUploadController::sharedController(); }

    // Starts listening and waits until the folder is watched.
    void listen()
    {
        offers().beginListeningForScreenshots();
        ASSERT_TRUE(QTest::qWaitFor([] { return offers().isListening(); }, 10000))
            << "never started listening";
    }

    static QByteArray pngBytes(QColor color = Qt::red)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // A file in the folder (or at an absolute path), made in one write and
    // closed; with `mark` it carries the capture tool's attribute.
    QString write(const QString& name, const QByteArray& bytes, bool mark = false)
    {
        const QString path = name.startsWith('/') ? name : folder + '/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        if (mark) {
            EXPECT_EQ(::fsetxattr(file.handle(), UploadURLChecks::ScreenCaptureAttribute, "1", 1, 0), 0);
        }
        file.write(bytes);
        file.close();
        return path;
    }
    QString screenshot(const QString& name) { return write(name, pngBytes()); }

    // The next alert is answered with the button at that index (0 to 2); its
    // message is kept in `alerts`.
    void answerNextAlertWith(int button) { m_answers << button; }
    void answerAlert()
    {
        if (m_answers.isEmpty())
            return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* alert = qobject_cast<KivraAlert*>(widget);
            if (!alert || !alert->isVisible())
                continue;
            alerts << alert->messageText();
            alert->alertButtons().at(m_answers.takeFirst())->click();
            return;
        }
    }

    // The folder dialog once it is up; null when none came.
    static QFileDialog* folderDialog(int timeoutMs = 10000)
    {
        QFileDialog* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (widget->objectName() == "screenshotFolderPrompt" && widget->isVisible())
                        found = qobject_cast<QFileDialog*>(widget);
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }
    static void grant(QFileDialog* dialog, const QString& chosen)
    {
        dialog->setDirectory(QFileInfo(chosen).path());
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    }

    // Events sent to analytics under that name.
    QList<RecordingAnalytics::Event> eventsNamed(const QString& name) const
    {
        QList<RecordingAnalytics::Event> found;
        for (const auto& event : analytics->events())
            if (event.name == name)
                found << event;
        return found;
    }

    QString folder;
    int checks = 0;
    qint64 clockOffsetSeconds = 0;
    bool reachable = true;
    QStringList alerts;
    LogCapture log;

private:
    QObject m_context;
    QTimer m_answerer;
    QList<int> m_answers;
};
