/*
 * Switches a button between a plain title and one with a trailing badge, according to the
 * account's plan at the moment toggleProIcon runs, first from the constructor.
 */
#include "service/ui/VeskProFeature.h"

#include "service/VeskAccountController.h"

#include <QIcon>

VeskProFeature::VeskProFeature(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    toggleProIcon();
}

QString VeskProFeature::toggleProIcon()
{
    if (VeskAccountController::isProAccount()) {
        m_showsBadge = false;
        m_attributedTitle = text();
        setIcon(QIcon());
        setLayoutDirection(Qt::LeftToRight);
    } else {
        // Old markers and outer spaces go first, so repeated calls do not pile up: "Export" and
        // "Export  " both give "Export  ".
        QString cleaned = text();
        cleaned.remove(QChar(AttachmentCharacter));
        cleaned = cleaned.trimmed() + QStringLiteral("  ");
        m_showsBadge = true;
        m_attributedTitle = cleaned + QChar(AttachmentCharacter);
        setText(cleaned);
        // The badge follows the text: the icon goes to the trailing side.
        setIcon(QIcon(QStringLiteral(":/upgrade/ProFeature.svg")));
        setIconSize(QSize(BadgeWidth, BadgeHeight));
        setLayoutDirection(Qt::RightToLeft);
    }
    // An owner that wants the button disabled must do so after this call.
    setEnabled(true);
    return m_attributedTitle;
}
