/*
 * Lays out the permission panel once, with the widgets of both forms, and then only changes what
 * they show. applyState picks the text and the quit button's visibility from m_isRestricted, and
 * refreshScreenRecordingStatus puts the current permission state in the row. A click on the row
 * asks through VeskPermissionsManager, refreshes the picture when the answer comes, and may go on
 * to the system settings. Closing and quitting leave the panel as signals, so whoever owns it
 * decides what happens next.
 */
#include "settings/KivraNewPermission.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/Permissions.h"
#include "settings/GIFView.h"
#include "settings/HostedTextStyles.h"
#include "settings/OnboardingImages.h"
#include "settings/PermissionType.h"
#include "settings/VeskPermissionsManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using Style = HostedTextStyles::Style;

constexpr int RowIconSize = 34;
constexpr int StatusSize = 24;

// The addresses of the desktop's screen-capture settings, tried in order.
const QStringList& screenRecordingSettingsAddresses()
{
    // Built on the first call and shared afterwards, which is why a reference can be returned. The
    // order counts: openScreenRecordingSettings stops at the first address that opens.
    static const QStringList addresses{
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"),
        QStringLiteral("x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension"),
        QStringLiteral("x-apple.systempreferences:com.apple.systempreferences")};
    return addresses;
}
} // namespace

KivraNewPermission::KivraNewPermission(bool isRestricted, QWidget* parent)
    : QWidget(parent), m_isRestricted(isRestricted)
{
    setFixedWidth(Width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignHCenter);

    auto* logo = new QLabel(this);
    logo->setPixmap(OnboardingImages::pixmap(QStringLiteral("main_kivra_logo")));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    layout->addWidget(
        HostedTextStyles::makeLabel(QStringLiteral("Attention required:"), this, Style::Title2, false, true));
    layout->addWidget(HostedTextStyles::makeLabel(QStringLiteral("Kivra needs new permissions"), this,
                                                  Style::Title3, false, true));
    // Starts empty because applyState sets the wording for the form at the end of the constructor.
    m_explanation = HostedTextStyles::makeLabel(QString(), this, Style::Body, true);
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(m_explanation);
    layout->addWidget(makeRow());
    addAnimation(layout);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(0);
    for (const QString& step :
         {QStringLiteral("1. Delete Kivra from the list"), QStringLiteral("2. Quit and reopen Kivra"),
          QStringLiteral("3. Accept Kivra's permissions again")})
        steps->addWidget(HostedTextStyles::makeLabel(step, this, Style::Caption, true));
    layout->addLayout(steps);

    m_quitButton = new QPushButton(QStringLiteral("Quit Kivra"), this);
    m_quitButton->setObjectName(QStringLiteral("quitButton"));
    QFont semibold = m_quitButton->font();
    semibold.setWeight(QFont::DemiBold);
    m_quitButton->setFont(semibold);
    m_quitButton->setFlat(true);
    m_quitButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The selector uses the object name set above, so the two must stay the same or the border is
    // lost. HexArgb keeps the colour's alpha, which a plain #RRGGBB name would drop.
    m_quitButton->setStyleSheet(
        QStringLiteral("QPushButton#quitButton { border: 1px solid %1; border-radius: 12px; "
                       "padding: 8px; }")
            .arg(HostedTextStyles::secondaryColor(this).name(QColor::HexArgb)));
    connect(m_quitButton, &QPushButton::clicked, this, [this] {
        Log::info(QStringLiteral("[permissions] quitting from the permission window"));
        Q_EMIT quitRequested();
    });
    layout->addWidget(m_quitButton);

    // Over the panel, in its top-left corner.
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setIcon(OnboardingImages::closeSymbol(CloseSymbolSide));
    m_closeButton->setIconSize(QSize(CloseSymbolSide, CloseSymbolSide));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setToolTip(QStringLiteral("Close"));
    // The button is not in the layout, so it is placed by hand. It is raised after the other
    // children are made, as later siblings would otherwise lie above it.
    m_closeButton->move(12, 12);
    m_closeButton->raise();
    connect(m_closeButton, &QToolButton::clicked, this, &KivraNewPermission::skipPermissions);

    // Has to come last: it uses m_explanation, m_rowStatus and m_quitButton, which are null until
    // the code above has made them.
    applyState();
}

QWidget* KivraNewPermission::makeRow()
{
    m_row = new QPushButton(this);
    m_row->setObjectName(QStringLiteral("screenRecordingRow"));
    m_row->setFlat(true);
    m_row->setStyleSheet(
        QStringLiteral("QPushButton#screenRecordingRow { background: rgba(128, 128, 128, 51); "
                       "border: none; border-radius: 12px; }"));
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(8, 8, 8, 8);
    auto* icon = new QLabel(m_row);
    icon->setPixmap(OnboardingImages::pixmap(QStringLiteral("OnboardingScreenRecording"))
                        .scaled(RowIconSize, RowIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    icon->setFixedSize(RowIconSize, RowIconSize);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(QStringLiteral("Screen recording"), m_row);
    HostedTextStyles::apply(name, Style::Body, false, true);
    auto* subtitle = new QLabel(QStringLiteral("Share your screen during recordings"), m_row);
    HostedTextStyles::apply(subtitle, Style::Caption, true);
    texts->addWidget(name);
    texts->addWidget(subtitle);
    row->addLayout(texts);
    row->addStretch(1);
    m_rowStatus = new QLabel(m_row);
    m_rowStatus->setObjectName(QStringLiteral("screenRecordingStatus"));
    row->addWidget(m_rowStatus);
    // The labels cover most of the button, so mouse events have to pass through them to reach it.
    // The loop finds only labels that already exist; one added to the row later needs the
    // attribute as well.
    for (QLabel* label : m_row->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QPushButton takes its size hint from its own text and icon, not from a layout inside it,
    // so the height is given here: 34 for the icon plus the 8 margins above and below, 50 in all.
    m_row->setMinimumHeight(RowIconSize + 16);
    connect(m_row, &QPushButton::clicked, this, &KivraNewPermission::requestScreenRecordingPermission);
    return m_row;
}

void KivraNewPermission::addAnimation(QVBoxLayout* layout)
{
    const QString gif = OnboardingImages::path(QStringLiteral("Onboarding"), QStringLiteral("gif"));
    const std::optional<QSize> pixels = GIFView::pixelSize(gif);
    // Without a size there is nothing to scale, so the panel goes on without an animation and
    // m_animation stays null. The log tells a missing file (empty path) from an unreadable one.
    if (!pixels) {
        Log::info(gif.isEmpty()
                      ? QStringLiteral("[permissions] no Onboarding.gif: the permission window shows "
                                       "no animation")
                      : QStringLiteral("[permissions] Onboarding.gif is not a readable image: the "
                                       "permission window shows no animation"));
        return;
    }
    // Scales the picture to the fixed width and keeps its proportions: 800 x 600 pixels give 448 x
    // 336. The qreal cast keeps the fraction, which toSize rounds only for the widget's own size.
    const QSizeF size(AnimationWidth, AnimationWidth * qreal(pixels->height()) / pixels->width());
    m_animation = new GIFView(gif, size, this);
    m_animation->setObjectName(QStringLiteral("animation"));
    m_animation->setFixedSize(size.toSize());
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), size), 16, 16);
    // A mask is a region of whole pixels, so the rounded outline is turned into an integer polygon
    // first; what lies outside it is not drawn.
    m_animation->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    layout->addWidget(m_animation, 0, Qt::AlignHCenter);
}

void KivraNewPermission::setIsRestricted(bool isRestricted)
{
    m_isRestricted = isRestricted;
    applyState();
}

void KivraNewPermission::applyState()
{
    m_explanation->setText(m_isRestricted ? RestrictedExplanation : Explanation);
    // The button is hidden rather than removed, so setIsRestricted can switch forms in either
    // direction without rebuilding the layout.
    m_quitButton->setVisible(m_isRestricted);
    refreshScreenRecordingStatus();
    QWidget::update();
}

void KivraNewPermission::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The permission may have changed while the panel was hidden, so the state from the last
    // refresh is not relied on.
    refreshScreenRecordingStatus();
}

bool KivraNewPermission::showsScreenRecordingGranted() const
{
    // Reads the value stored together with the picture, so it tells what the row shows, not what
    // the system would answer now.
    return m_rowStatus->property("granted").toBool();
}

void KivraNewPermission::refreshScreenRecordingStatus()
{
    const bool granted = VeskPermissionsManager::shared().hasPermission(int(PermissionType::screenRecording));
    m_rowStatus->setProperty("granted", granted);
    m_rowStatus->setPixmap(
        OnboardingImages::pixmap(granted ? QStringLiteral("OnboardingPermissionGranted")
                                         : QStringLiteral("OnboardingPermissionNotGranted"))
            .scaled(StatusSize, StatusSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void KivraNewPermission::skipPermissions()
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(SkippedKey, true);
    // The flag is written out before the signal, so a receiver that hides or drops the panel finds
    // it stored.
    defaults.synchronize();
    Q_EMIT skipped();
}

void KivraNewPermission::requestScreenRecordingPermission()
{
    QPointer<KivraNewPermission> self(this);
    // The zero timer lets the click handler return before the alert is shown. With this panel as
    // its context, the request is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [self] {
        const VeskPermissionsManager::PermissionTexts texts =
            VeskPermissionsManager::texts(int(PermissionType::screenRecording));
        VeskPermissionsManager::shared().showPermissionRequestAlert(
            texts.title, texts.message, int(PermissionType::screenRecording), nullptr,
            [self](bool granted, bool promptDeclined) {
                // The answer can arrive after the panel is gone, hence the guarded pointer.
                if (!self)
                    return;
                self->refreshScreenRecordingStatus();
                // Settings open only when both flags are false. A grant needs nothing more than
                // the new picture, and a user who declined the prompt is not sent on to the
                // settings.
                if (!granted && !promptDeclined)
                    self->openScreenRecordingSettings();
            });
    });
}

// The result of openSettings decides whether the next address is tried; if none opens, the method
// simply returns.
void KivraNewPermission::openScreenRecordingSettings()
{
    // Each is tried in turn until one shows the user how to grant it.
    for (const QString& address : screenRecordingSettingsAddresses())
        if (Permissions::shared().openSettings(address))
            return;
}
