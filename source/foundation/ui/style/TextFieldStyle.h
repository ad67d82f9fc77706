#pragma once

#include "foundation/ui/style/TextAttributes.h"

#include <QString>

class QWidget;

// One-call looks for text fields: a QLabel (labels and the message line under
// an input) or a QLineEdit (inputs). Other widgets are left alone except for
// what their ViewLayer draws.
class TextFieldStyle
{
public:
    // The text in the attributes' look (a label shows it as rich text).
    static void setStringWithAttributes(QWidget* field, const QString& string,
                                        const TextAttributes& attributes);
    // Font, text colour and alignment (left when the attributes have no
    // paragraph style) of the attributes.
    static void setLabelAttributes(QWidget* field, const TextAttributes& attributes);
    static void setCenterAlignment(QWidget* field);
    // textFieldCornerRadius, outline 1 (or 0) in #DEE5EA.
    static void setCornerRadiusWithBorder(QWidget* field, bool border);
    // A red outline of 2; clearing takes the width to 0 and keeps the colour.
    static void setErrorBorder(QWidget* field);
    static void clearErrorBorder(QWidget* field);
    // The message line: shown with the text, red and centred for an error,
    // in the text colour and left-aligned for information; cleared, hidden.
    static void setErrorMessage(QWidget* field, const QString& text);
    static void setInfoMessage(QWidget* field, const QString& text);
    static void clearUserMessage(QWidget* field);

    static QString text(const QWidget* field);
    static Qt::Alignment alignment(const QWidget* field);
    static QColor textColor(const QWidget* field);

private:
    static void setText(QWidget* field, const QString& text);
    static void setAlignment(QWidget* field, Qt::Alignment alignment);
};
