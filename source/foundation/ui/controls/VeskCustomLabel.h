#pragma once

#include <QLabel>

// A label with letter spacing that lets clicks through to what lies behind it.
// Setting `characterSpacing` rebuilds the text as the plain string spaced by
// that many points; a text set afterwards shows without the spacing until the
// property is set again.
class VeskCustomLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(qreal characterSpacing READ characterSpacing WRITE setCharacterSpacing)

public:
    explicit VeskCustomLabel(QWidget* parent = nullptr);
    explicit VeskCustomLabel(const QString& text, QWidget* parent = nullptr);

    qreal characterSpacing() const { return m_characterSpacing; }
    void setCharacterSpacing(qreal spacing);
    // The text shown, without markup.
    QString stringValue() const;

private:
    qreal m_characterSpacing = 1;
};
