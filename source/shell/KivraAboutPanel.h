#pragma once

#include <QString>

class QMessageBox;

// The standard about box of the application: its icon, name, version, build
// and copyright, and the service environment the build talks to. One box per
// process: a second "About Kivra" raises the box already shown.
class KivraAboutPanel
{
public:
    KivraAboutPanel() = delete;

    static inline const QString Title = QStringLiteral("About Kivra");
    static inline const QString Copyright = QStringLiteral("Copyright © The Kivra developers");

    // "Version <short version> (<build>)"; "(null)" for a value the build lacks.
    static QString versionLine();
    // The box's text, as rich text.
    static QString text();
    // Shows the box (modeless), or raises the one shown; answers it.
    static QMessageBox* show();
};
