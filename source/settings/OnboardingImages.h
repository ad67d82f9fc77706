#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The pictures of the permission and onboarding windows, bundled with the
// application as Qt resources under ":/onboarding". A missing picture answers
// an empty path and a null pixmap, so the windows leave it out or fall back.
class OnboardingImages
{
public:
    static inline const QString BundledFolder = QStringLiteral(":/onboarding");

    // The file of the named picture ("Onboarding" and "gif" for the
    // animation); empty when the folder has none.
    static QString path(const QString& name, const QString& extension = QStringLiteral("png"));
    static QPixmap pixmap(const QString& name);
    // The close button's symbol of both windows: a white cross on a filled
    // grey circle, `side` pixels square (at the screen's pixel ratio).
    static QIcon closeSymbol(int side);

    // Where the pictures are looked up; empty puts the bundled folder back.
    static void setFolder(const QString& folder);
    static QString folder();
};
