#pragma once

#include "foundation/PlatformError.h"
#include "mainwindow/request/ContentType.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <optional>

class OverlaySpinner;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGraphicsBlurEffect;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QStackedLayout;
class RequestVideoSuccessView;

// The request-content form: asks the service for a link through which
// somebody records a video or uploads a file or an image for the user, copies
// the link and then shows it in its place. Every widget is redrawn from one
// state record (render); the controls only change the record. Main thread.
class RequestVideoView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString DomainErrorMessage =
        QStringLiteral("Log collection domain must be setup in Settings");
    static inline const QString VideoTitle = QStringLiteral("You’re requested to record a video");
    static inline const QString FileTitle = QStringLiteral("You’re requested to upload a file");
    static inline const QString ImageTitle = QStringLiteral("You’re requested to upload an image");
    // How long the success view's copy confirmation stays, in seconds.
    static constexpr double CopiedFeedbackDuration = 1.2;

    struct State
    {
        QString title;
        QString message;
        QString customID;
        bool collectLogs = false;
        bool showAlert = false;
        QString alertTitle;
        QString alertMessage;
        bool isLoading = false;
        std::optional<QString> selectedDomain;
        std::optional<QStringList> domains;
        bool navigateToNext = false;
        QString createdLink;
        ContentType contentType = ContentType::video;
    };

    // Fresh initial values from the account controller's request defaults,
    // log-collection domains and last chosen domain.
    explicit RequestVideoView(QWidget* parent = nullptr);
    ~RequestVideoView() override;

    const State& state() const { return m_state; }
    // The initial values as the account controller gives them now.
    static State initialState();

    // The form's operations, run by its controls.
    void setContentType(ContentType type);
    void applyContentTypeDefaults();
    void createRequestLink();
    void sendRequest();
    void handleRequestResult(const std::optional<QUrl>& link, const std::optional<PlatformError>& error);
    void showPreviousRequests();
    void openRequestSettings();
    void closeForm();
    // The domain picker's choice; stored for later forms of this run.
    void selectDomain(const QString& domain);

    // The success view while it replaces the form, else null.
    RequestVideoSuccessView* successView() const { return m_successView; }

Q_SIGNALS:
    // The form and the success view changed places; the sheet fits itself again.
    void contentReplaced();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // RequestVideoViewLayout.cpp
    void buildForm();
    QWidget* buildHeader();
    QWidget* buildCard();
    QWidget* buildContentTypeSection();
    QWidget* buildMessageSection();
    QWidget* buildCollectLogsRow();
    QWidget* buildButtons();
    void render();
    void renderAlert();
    void showSuccessView();
    void placeSpinner();

    void openPage(const QString& address);
    void setFieldFromEdit(QString State::*field, const QString& text);

    State m_state;
    bool m_appeared = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_formPage = nullptr;
    QWidget* m_column = nullptr;
    QGraphicsBlurEffect* m_blur = nullptr;
    OverlaySpinner* m_spinner = nullptr;
    QButtonGroup* m_contentTypes = nullptr;
    QLineEdit* m_titleField = nullptr;
    QLineEdit* m_messageField = nullptr;
    QWidget* m_messageHint = nullptr;
    QLineEdit* m_customIDField = nullptr;
    QWidget* m_collectLogsRow = nullptr;
    QCheckBox* m_collectLogsToggle = nullptr;
    QWidget* m_recordingURLColumn = nullptr;
    QComboBox* m_domainPicker = nullptr;
    QLabel* m_domainLabel = nullptr;
    QPushButton* m_createButton = nullptr;
    QLabel* m_shortcutLabel = nullptr;
    QPointer<QMessageBox> m_alert;
    RequestVideoSuccessView* m_successView = nullptr;
};
