#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class AnnotateWindowCore;
class ColorBoxControl;
class ColorPickerButton;
class Document;
class Graphic;
class QCheckBox;
class QLineEdit;

// The stroke-colour popover (a Qt::Popup window): eight swatches that follow
// the recent colours ("VeskRecentColors", oldest first, at most 8), a field
// for a hexadecimal colour and an outline switch. A choice applies to the
// selected graphics of the editor window it belongs to, becomes the default
// colour ("color"), is posted as "VeskDefaultColorChanged", is given to the
// picker's colour button and is remembered among the recent colours.
class ColorViewController : public QWidget
{
    Q_OBJECT
public:
    static inline const QString DefaultColorChangedNotification = QStringLiteral("VeskDefaultColorChanged");
    static inline const QString RecentColorsKey = QStringLiteral("VeskRecentColors");
    static constexpr int MaximumRecentColors = 8;
    static constexpr int MaximumHexLength = 7;

    explicit ColorViewController(QWidget* parent = nullptr);
    ~ColorViewController() override;

    // The colours of swatches one to seven as the popover is made (the seed of
    // the recent colours), all in the RGB space.
    static QList<QColor> defaultSwatchColors();

    // Where a colour applies when the popover's window has no editor
    // controller: the drawing-on-recording panel's controller, when one exists.
    static std::function<AnnotateWindowCore*()>& recordingWindowControllerProvider();

    QWidget* parentVindow() const { return m_parentVindow; }
    void setParentVindow(QWidget* window) { m_parentVindow = window; }
    ColorPickerButton* colorPickerButton() const;
    void setColorPickerButton(ColorPickerButton* button);

    // Swatches one to eight in display order.
    QList<ColorBoxControl*> swatches() const { return m_swatches; }
    ColorBoxControl* colorEight() const { return m_swatches.value(7); }
    QCheckBox* outlineButton() const { return m_outlineButton; }
    QLineEdit* hexField() const { return m_hexField; }

    // A swatch's choice (its colour is used).
    void changeColorFromSwatch(ColorBoxControl* sender);
    // The choice of a colour given directly (from the hex field).
    void changeColor(const QColor& color);
    void hexColorChanged();
    void controlTextDidChange();
    void toggleOutline();
    void initColorPalette(const QStringList& colors);
    void addRecentColor(const QColor& color);
    void updateOutlineControlSelection();
    void setAndStoreGraphicsValue(const QVariant& value, const QString& key);

    AnnotateWindowCore* windowController() const;
    Document* document() const;
    QList<Graphic*> selectedGraphics() const;

    // The colour a hex text stands for, or an invalid colour (abc, #abc,
    // a1b2c3 and #a1b2c3 are read; other lengths and shapes are not).
    static QColor colorFromHexText(const QString& text);

    // Shows the popover next to the anchor, preferring its right edge.
    void showRelativeTo(QWidget* anchor);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void viewWillAppear();
    void viewWillDisappear();
    void observeGraphics();
    void stopObservingGraphics();

    bool m_didChangePropertyWithControl = false;
    QPointer<QWidget> m_parentVindow;
    QPointer<ColorPickerButton> m_colorPickerButton;
    QList<ColorBoxControl*> m_swatches;
    QCheckBox* m_outlineButton = nullptr;
    QLineEdit* m_hexField = nullptr;
    bool m_observing = false;
    QList<quint64> m_tokens;
    QList<QMetaObject::Connection> m_documentConnections;
    QList<QMetaObject::Connection> m_graphicConnections;
    QPointer<Document> m_observedDocument;
};
