/*
 * Sets up tests whose code may stop at a modal alert or a folder dialog. A repeating timer looks
 * for a visible alert and clicks the button a test has queued, so the answer also arrives while a
 * modal event loop holds the test function. Queue the title before the action that raises the
 * alert; its message can be read from `alerts` afterwards. Folder dialogs are not answered by the
 * timer: a test fetches one with folderDialog and completes it with chooseFolder.
 */
#pragma once

// Signed in to the local service with analytics recorded; alerts and folder
// dialogs are answered as the test asks.

#include "service/APIServiceFixture.h"

#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "service/VSKPlan.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

class SettingsFixture : public APIServiceFixture
{
protected:
    void SetUp() override
    {
        APIServiceFixture::SetUp();
        VeskPreferences::registerDefaults();
        m_answerer.setInterval(50);
        QObject::connect(&m_answerer, &QTimer::timeout, [this] { answerAlert(); });
        m_answerer.start();
    }
    void TearDown() override
    {
        m_answerer.stop();
        // Windows a failed test left open are closed here, so the next test's search of the
        // top-level widgets does not find them.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<KivraAlert*>(widget) || qobject_cast<QFileDialog*>(widget))
                widget->close();
        if (VeskUpgradeWindow* upgrade = VeskUpgradeWindow::sharedControllerIfLoaded())
            upgrade->orderOut();
        APIServiceFixture::TearDown();
    }

    // The signed-in account on a paid plan, or on the free one.
    static void setPlan(bool paid, const QString& name = QStringLiteral("Business Plan"))
    {
        // The code alone follows `paid`; the name is free text, so setPlan(true, "X") still gives
        // the code "business".
        auto plan = std::make_shared<VSKPlan>();
        plan->setPlanName(name);
        plan->setPlanCode(paid ? QStringLiteral("business") : QStringLiteral("free"));
        VeskAccountController::sharedController().account()->setPlan(plan);
    }

    // The next alert shown is answered with the button of that title; its
    // message is kept in `alerts`.
    void answerNextAlertWith(const QString& button) { m_answers << button; }
    void answerAlert()
    {
        if (m_answers.isEmpty())
            return;
        // An alert without the wanted button is passed over and the title stays queued, to be
        // tried again 50 ms later.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* alert = qobject_cast<KivraAlert*>(widget);
            if (!alert || !alert->isVisible())
                continue;
            for (QPushButton* button : alert->alertButtons()) {
                if (button->text() == m_answers.first()) {
                    // The title leaves the queue and the message is read before the click, because
                    // the click may close the alert or start an event loop in which this timer
                    // fires again.
                    m_answers.removeFirst();
                    alerts << alert->messageText();
                    button->click();
                    return;
                }
            }
        }
    }

    // The screenshot-folder dialog once it is up; null when none came.
    static QFileDialog* folderDialog(int timeoutMs = 5000)
    {
        QFileDialog* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                        found = dialog;
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }
    static void chooseFolder(QFileDialog* dialog, const QString& chosen)
    {
        // For /tmp/a/shots the dialog is moved to /tmp/a and shots is selected there.
        dialog->setDirectory(QFileInfo(chosen).path());
        dialog->selectFile(chosen);
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    }

    QList<RecordingAnalytics::Event> eventsNamed(const QString& name) const
    {
        QList<RecordingAnalytics::Event> found;
        for (const auto& event : analytics->events())
            if (event.name == name)
                found << event;
        return found;
    }

    QStringList alerts;

private:
    // Titles are used up from the front, in the order the test queued them.
    QStringList m_answers;
    QTimer m_answerer;
};
