// RequestVideoView: the form's values, rules, request and outcomes.

#include "mainwindow/request/RequestVideoView.h"

#include "foundation/VeskPreferences.h"
#include "mainwindow/request/RequestVideoWrapper.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/desktop/Pasteboard.h"
#include "service/APIError.h"
#include "service/RequestContentDefaults.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"

#include <QPointer>

namespace {

// Reads the account controller at each call and caches nothing, so a change of defaults shows at
// the next content type switch.
RequestContentDefaults currentDefaults()
{
    return RequestContentDefaults::initWithDictionary(
        VeskAccountController::sharedController().requestContentDefaults());
}

} // namespace

// A new State starts as a video request, which is why only the video defaults are read here.
// Without log collection domains, both domains and selectedDomain stay unset.
RequestVideoView::State RequestVideoView::initialState()
{
    const RequestContentDefaults defaults = currentDefaults();
    const VeskAccountController& account = VeskAccountController::sharedController();
    State state;
    state.title = defaults.videoTitle().value_or(VideoTitle);
    state.message = defaults.videoDescription().value_or(QString());
    const QStringList domains = account.logCollectionDomains();
    if (!domains.isEmpty()) {
        state.domains = domains;
        const QString last = account.lastSelectedLogCollectionDomain();
        // The remembered domain counts only while it is still offered: with domains a and b, a
        // stored b is selected, but a stored c falls back to a.
        state.selectedDomain = !last.isEmpty() && domains.contains(last) ? last : domains.first();
    }
    return state;
}

void RequestVideoView::setContentType(ContentType type)
{
    // Choosing the current type again must not touch the texts: a title the user has just emptied
    // would otherwise be filled in again.
    if (m_state.contentType == type)
        return;
    m_state.contentType = type;
    applyContentTypeDefaults();
}

// Replaces title and message with the new type's defaults, each on its own and only when it is
// empty or still equals a default of one of the types. With no account defaults, going from video
// to file turns VideoTitle into FileTitle, while a typed "Holiday clip" stays.
void RequestVideoView::applyContentTypeDefaults()
{
    const RequestContentDefaults defaults = currentDefaults();
    QStringList knownTitles;
    QStringList knownDescriptions;
    for (const auto& text : {defaults.videoTitle(), defaults.imageTitle(), defaults.fileTitle()}) {
        if (text)
            knownTitles << *text;
    }
    // The built-in titles are added even when the account has its own, so an untouched title is
    // recognised from either source.
    knownTitles << VideoTitle << ImageTitle << FileTitle;
    for (const auto& text :
         {defaults.videoDescription(), defaults.imageDescription(), defaults.fileDescription()}) {
        if (text)
            knownDescriptions << *text;
    }
    // A title of spaces is the user's own: emptiness is tested untrimmed.
    const bool replaceTitle = m_state.title.isEmpty() || knownTitles.contains(m_state.title);
    // Descriptions have no built-in text, so only emptiness and the account's own descriptions are
    // tested.
    const bool replaceMessage = m_state.message.isEmpty() || knownDescriptions.contains(m_state.message);
    if (!replaceTitle && !replaceMessage) {
        // The content type has changed even though both texts stay, so the form still needs
        // redrawing.
        render();
        return;
    }
    QString title;
    QString message;
    switch (m_state.contentType) {
    case ContentType::video:
        title = defaults.videoTitle().value_or(VideoTitle);
        message = defaults.videoDescription().value_or(QString());
        break;
    case ContentType::file:
        title = defaults.fileTitle().value_or(FileTitle);
        // Without a file description the message becomes empty, so the previous type's default
        // does not linger under the new one.
        message = defaults.fileDescription().value_or(QString());
        break;
    case ContentType::image:
        title = defaults.imageTitle().value_or(ImageTitle);
        message = defaults.imageDescription().value_or(QString());
        break;
    }
    if (replaceTitle)
        m_state.title = title;
    if (replaceMessage)
        m_state.message = message;
    render();
}

void RequestVideoView::createRequestLink()
{
    // Drops a second press while a request is running; handleRequestResult clears the flag.
    if (m_state.isLoading)
        return;
    // Trimmed here, unlike in applyContentTypeDefaults: a title of spaces survives a change of
    // type but cannot be sent. The title itself goes out untrimmed.
    if (m_state.title.trimmed().isEmpty()) {
        m_state.alertTitle = QStringLiteral("Error");
        m_state.alertMessage = QStringLiteral("Title is required.");
        m_state.showAlert = true;
        render();
        return;
    }
    // Set before sending, so that even an immediate answer finds the flag already up and its
    // clearing is not overwritten.
    m_state.isLoading = true;
    render();
    sendRequest();
}

// Sends the state as it stands. The title and loading checks are in createRequestLink, so a direct
// call bypasses them.
void RequestVideoView::sendRequest()
{
    // Becomes null if the form is destroyed while the request runs. It is tested inside the
    // main-thread block, just before use, because the form can go away between the answer and that
    // block.
    QPointer<RequestVideoView> self(this);
    VSKAPIv5::shared().getRequestVideoURL(
        m_state.title, m_state.message, m_state.customID, m_state.collectLogs, m_state.selectedDomain,
        ContentTypes::requestWord(m_state.contentType),
        [self](std::optional<QUrl> link, std::optional<PlatformError> error) {
            Dispatch::onMainThread([self, link, error] {
                if (self)
                    self->handleRequestResult(link, error);
            });
        });
}

void RequestVideoView::handleRequestResult(const std::optional<QUrl>& link,
                                           const std::optional<PlatformError>& error)
{
    // Cleared before the outcome is examined, so every path, failures included, leaves the form
    // ready for another try.
    m_state.isLoading = false;
    render();
    // Success takes a link and no error; a link that arrives together with an error is treated as
    // a failure.
    if (!link || error) {
        // The service's "errors" answer comes with its status kept; the case
        // is told by domain and code.
        if (error && APIError::is(*error, APIErrorCode::noLogsConfigured)) {
            m_state.alertTitle = QStringLiteral("Error");
            m_state.alertMessage = DomainErrorMessage;
            m_state.showAlert = true;
            render();
        } else {
            // The error can be absent here, when neither a link nor an error came back: the log
            // then says "no link" and the notification has no body.
            Log::error(QStringLiteral("[request video] creating the link failed: %1")
                           .arg(error ? error->debugDescription() : QStringLiteral("no link")));
            VeskNotification::notifyErrorWithTitle(QStringLiteral("Something went wrong"),
                                                   error ? error->localizedDescription() : QString());
        }
        return;
    }
    // Percent escapes are kept, so a space stays %20 and the pasted link remains one unbroken
    // address. The same text goes to the notification, the clipboard and the success page's state.
    const QString text = link->toString(QUrl::FullyEncoded);
    VeskNotification::notifyWithTitle(QStringLiteral("Request ") +
                                          ContentTypes::requestWord(m_state.contentType),
                                      QStringLiteral("Link has been copied"), text);
    Pasteboard::general()->writeText(text);
    m_state.createdLink = text;
    // Set along with createdLink before the one render call, which thus finds the link ready when
    // it is told to move on.
    m_state.navigateToNext = true;
    render();
}

void RequestVideoView::showPreviousRequests()
{
    openPage(VSKAPIv5::shared().baseURL() + QStringLiteral("/request_contents"));
}

void RequestVideoView::openRequestSettings()
{
    openPage(VSKAPIv5::shared().baseURL() + QStringLiteral("/organizations/") +
             VeskPreferences::currentOrganizationId() + QStringLiteral("/settings/request_video"));
}

void RequestVideoView::openPage(const QString& address)
{
    // StrictMode rejects a malformed address instead of repairing it. Validity alone is not
    // enough: with an empty base URL, "/request_contents" is a valid relative URL, so scheme and
    // host are required as well.
    const QUrl url(address, QUrl::StrictMode);
    const bool usable = url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
    if (usable) {
        RequestVideoWrapper::services().openURL(url);
        return;
    }
    Log::info(
        QStringLiteral("[request video] the service address forms no page address; opening the web app"));
    RequestVideoWrapper::services().openWebApp(QStringLiteral("RequestVideoView"));
}

void RequestVideoView::closeForm()
{
    RequestVideoWrapper::services().closeForm();
}

void RequestVideoView::selectDomain(const QString& domain)
{
    // Picking the current domain again neither stores nor redraws anything.
    if (m_state.selectedDomain == domain)
        return;
    m_state.selectedDomain = domain;
    VeskAccountController::sharedController().setLastSelectedLogCollectionDomain(domain);
    render();
}

// The member pointer names the State string to change, so one function can serve several text
// fields. Text equal to the record ends here without a render, which keeps an edit signal that
// merely echoes the state from causing another redraw.
void RequestVideoView::setFieldFromEdit(QString State::*field, const QString& text)
{
    if (m_state.*field == text)
        return;
    m_state.*field = text;
    render();
}
