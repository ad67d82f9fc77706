/*
 * Lays out one permission as a rounded, tinted row and keeps its trailing end in step with the
 * item. The constructor builds the fixed parts once; showState, run there and again from setItem,
 * switches between the granted mark and the grant button. A click merely emits grantRequested, and
 * the row looks different after that only when it is handed a new item.
 */
#include "settings/PermissionRow.h"

#include "settings/HostedTextStyles.h"
#include "settings/OnboardingImages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using Style = HostedTextStyles::Style;
constexpr int StatusSize = 24;
} // namespace

PermissionRow::PermissionRow(const PermissionItem& item, QWidget* parent) : QWidget(parent), m_item(item)
{
    setObjectName(rawString(item.type) + QStringLiteral("Row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setFixedSize(IconSize, IconSize);
    // A missing picture gives a null pixmap, which scales to another null one: the label stays
    // blank but keeps its square, so the texts still line up.
    icon->setPixmap(OnboardingImages::pixmap(item.iconName)
                        .scaled(IconSize, IconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(item.name, this);
    HostedTextStyles::apply(name, Style::Body, false, true);
    auto* subtitle = new QLabel(item.subtitle.trimmed(), this);
    subtitle->setWordWrap(true);
    HostedTextStyles::apply(subtitle, Style::Caption, true);
    // Room for two lines: a line spacing of 14 gives 2 * 14 + 2 = 30 pixels. It is measured after
    // the style is applied, so that a font set there counts.
    subtitle->setMaximumHeight(2 * subtitle->fontMetrics().lineSpacing() + 2);
    texts->addWidget(name);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    m_grantedMark = new QLabel(this);
    m_grantedMark->setPixmap(
        OnboardingImages::pixmap(QStringLiteral("OnboardingPermissionGranted"))
            .scaled(StatusSize, StatusSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    row->addWidget(m_grantedMark);
    m_grantButton = new QPushButton(this);
    m_grantButton->setObjectName(QStringLiteral("grantButton"));
    m_grantButton->setFlat(true);
    m_grantButton->setFixedWidth(GrantButtonWidth);
    m_grantButton->setStyleSheet(QStringLiteral("QPushButton#grantButton { border: none; }"));
    connect(m_grantButton, &QPushButton::clicked, this, &PermissionRow::grantRequested);
    row->addWidget(m_grantButton);
    showState();
}

void PermissionRow::setItem(const PermissionItem& item)
{
    // Icon, texts and object name stay those of the constructor's item, so the new item has to be
    // the same permission in another state.
    m_item = item;
    showState();
}

void PermissionRow::showState()
{
    m_grantedMark->setVisible(m_item.isGranted);
    m_grantButton->setVisible(!m_item.isGranted);
    if (m_item.isGranted) {
        // The button is hidden now, so its old picture and tooltip may stay; they are set again
        // below once the permission is no longer held.
        m_statusImage = QStringLiteral("OnboardingPermissionGranted");
        return;
    }
    m_statusImage = m_item.isDenied ? QStringLiteral("OnboardingPermissionNotGranted")
                                    : QStringLiteral("enablePermission");
    const QPixmap picture = OnboardingImages::pixmap(m_statusImage);
    // The picture is fitted into 51 by 28 pixels: one of 102 by 40 becomes 51 by 20. A null
    // picture gives an invalid size, for which the button uses the style's own icon size.
    const QSize fitted =
        picture.isNull() ? QSize()
                         : picture.size().scaled(GrantButtonWidth - 4, StatusSize + 4, Qt::KeepAspectRatio);
    m_grantButton->setIcon(QIcon(picture));
    m_grantButton->setIconSize(fitted);
    m_grantButton->setToolTip(m_item.isDenied ? QStringLiteral("Open the settings")
                                              : QStringLiteral("Enable"));
}

void PermissionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor gray(128, 128, 128);
    gray.setAlphaF(0.12);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, gray);
}
