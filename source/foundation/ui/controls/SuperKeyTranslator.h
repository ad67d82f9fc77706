#pragma once

#include <QTranslator>

// Spells the logo key "Super" wherever Qt writes a shortcut for the user (menu
// entries, tooltips), as the shortcut fields and the tray do; Qt's own word is
// "Meta". Every other text passes through untranslated.
class SuperKeyTranslator : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
};
