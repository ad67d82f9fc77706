/*
 * Runs a popup that sets the colour and outline of the selected graphics and remembers both as
 * defaults. Swatches, the colour panel and the hex field all end in changeColor, which also hides
 * the popup and updates the recent colours; the check box goes through setAndStoreGraphicsValue.
 * The target is looked up at each use, from the parent window's controller to its document and
 * selection. Showing the popup refreshes the swatches and starts observing the selection and
 * graphics, and hiding or destroying it stops that.
 */
#include "annotate/controls/ColorViewController.h"

#include "annotate/archive/ArchivedColor.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/ColorBoxControl.h"
#include "annotate/controls/ColorPickerButton.h"
#include "annotate/graphics/Graphic.h"
#include "foundation/ui/style/KivraColors.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

ColorViewController::ColorViewController(QWidget* parent) : QWidget(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("ColorViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    const QList<QColor> colors = defaultSwatchColors();
    for (int i = 0; i < 8; ++i) {
        // The eighth swatch has no colour of its own: it opens the colour panel.
        auto* swatch = new ColorBoxControl(i < colors.size() ? colors.at(i) : QColor(), this);
        swatch->setObjectName(QStringLiteral("color%1").arg(i + 1));
        connect(swatch, &ColorBoxControl::triggered, this, &ColorViewController::changeColorFromSwatch);
        grid->addWidget(swatch, i / 4, i % 4);
        m_swatches.append(swatch);
    }
    layout->addLayout(grid);
    m_hexField = new QLineEdit(this);
    m_hexField->setObjectName(QStringLiteral("hexField"));
    m_hexField->setPlaceholderText(QStringLiteral("#hex"));
    connect(m_hexField, &QLineEdit::returnPressed, this, &ColorViewController::hexColorChanged);
    // textEdited is not emitted by setText(), so the trimming in controlTextDidChange does not
    // call itself.
    connect(m_hexField, &QLineEdit::textEdited, this, &ColorViewController::controlTextDidChange);
    layout->addWidget(m_hexField);
    m_outlineButton = new QCheckBox(QStringLiteral("Outline"), this);
    m_outlineButton->setObjectName(QStringLiteral("outlineButton"));
    // clicked, unlike toggled, is not emitted by setCheckState(), so showing the selection's state
    // does not write it back to the graphics.
    connect(m_outlineButton, &QCheckBox::clicked, this, &ColorViewController::toggleOutline);
    layout->addWidget(m_outlineButton);
}

ColorViewController::~ColorViewController()
{
    // Observers must also go when the popup is destroyed while visible; after a normal hide this
    // call does nothing.
    viewWillDisappear();
}

ColorPickerButton* ColorViewController::colorPickerButton() const
{
    return m_colorPickerButton;
}

void ColorViewController::setColorPickerButton(ColorPickerButton* button)
{
    m_colorPickerButton = button;
}

QList<QColor> ColorViewController::defaultSwatchColors()
{
    // Red, orange, yellow, green, blue, black, white.
    return {QColor::fromRgbF(0.937f, 0.231f, 0.212f), QColor::fromRgbF(1.0f, 0.584f, 0.0f),
            QColor::fromRgbF(1.0f, 0.8f, 0.0f),       QColor::fromRgbF(0.204f, 0.78f, 0.349f),
            QColor::fromRgbF(0.0f, 0.478f, 1.0f),     QColor::fromRgbF(0.0f, 0.0f, 0.0f),
            QColor::fromRgbF(1.0f, 1.0f, 1.0f)};
}

// Returns a reference to the one shared function, so callers can assign it. It is
// windowController()'s fallback when no parent widget leads to a controller.
std::function<AnnotateWindowCore*()>& ColorViewController::recordingWindowControllerProvider()
{
    static std::function<AnnotateWindowCore*()> provider;
    return provider;
}

AnnotateWindowCore* ColorViewController::windowController() const
{
    for (const QWidget* widget = m_parentVindow; widget; widget = widget->parentWidget()) {
        if (AnnotateWindowCore* controller = AnnotateWindowCore::forWindow(widget))
            return controller;
    }
    return recordingWindowControllerProvider() ? recordingWindowControllerProvider()() : nullptr;
}

Document* ColorViewController::document() const
{
    AnnotateWindowCore* controller = windowController();
    return controller ? controller->document() : nullptr;
}

QList<Graphic*> ColorViewController::selectedGraphics() const
{
    QList<Graphic*> selected;
    AnnotateWindowCore* controller = windowController();
    Document* doc = document();
    if (!controller || !doc)
        return selected;
    const QList<Graphic*> graphics = doc->graphics();
    for (const int index : controller->selectionIndexes()) {
        // value() gives null for an index outside the list, so a selection index that no longer
        // matches a graphic is skipped.
        if (Graphic* graphic = graphics.value(index))
            selected.append(graphic);
    }
    return selected;
}

void ColorViewController::changeColorFromSwatch(ColorBoxControl* sender)
{
    // A more-colours swatch sets its picked colour before it signals, so color() is right for both
    // kinds of swatch.
    if (sender && sender->color().isValid())
        changeColor(sender->color());
}

void ColorViewController::changeColor(const QColor& chosen)
{
    if (!chosen.isValid())
        return;
    // addRecentColor refuses colours that are not in RGB form, so an HSV colour, for example, is
    // converted first.
    const QColor color = chosen.toRgb();
    for (Graphic* graphic : selectedGraphics()) {
        if (graphic->keyPathsForSettableValues().contains(Graphic::colorKey))
            graphic->setValueForKey(Graphic::colorKey, color);
    }
    // Stored and announced even when nothing is selected, so the choice still becomes the default.
    UserDefaults::standard().setData(Graphic::colorKey,
                                     ArchivedColor::archive(color, QStringLiteral("calibratedRGB")));
    NotificationCenter::defaultCenter().post(DefaultColorChangedNotification, {},
                                             {{Graphic::colorKey, color}});
    if (m_colorPickerButton)
        m_colorPickerButton->setColor(color);
    // Hiding runs viewWillDisappear through hideEvent, so observing has ended before the recent
    // colours and swatches are updated.
    hide();
    addRecentColor(color);
}

void ColorViewController::addRecentColor(const QColor& color)
{
    if (!color.isValid() || color.spec() != QColor::Rgb)
        return;
    UserDefaults& defaults = UserDefaults::standard();
    QStringList list = defaults.objectForKey(RecentColorsKey).toStringList();
    // The list runs from oldest to newest, and the oldest entry makes room. If the maximum were 3,
    // adding d to a, b, c would give b, c, d.
    if (list.size() > MaximumRecentColors - 1)
        list = list.mid(1, MaximumRecentColors - 1);
    const QString text = KivraColors::stringRepresentation(color);
    // A colour already in the list keeps its place, and the trimmed copy is not stored.
    if (list.contains(text))
        return;
    list.append(text);
    defaults.setArray(RecentColorsKey, QVariantList(list.begin(), list.end()));
    defaults.synchronize();
    initColorPalette(list);
}

void ColorViewController::initColorPalette(const QStringList& colors)
{
    if (colors.isEmpty()) {
        // Seed the list with swatches seven to one, so that swatch one ends newest.
        QList<QColor> seed;
        // The colours are copied before any is added, because each addRecentColor comes back here
        // with a non-empty list and recolours the swatches. After the first addition, swatch one
        // may already show swatch seven's colour.
        for (int i = 6; i >= 0; --i)
            seed.append(m_swatches.at(i)->color());
        for (const QColor& color : seed)
            addRecentColor(color);
        return;
    }
    // With a, b, c stored, swatch one shows c, swatch two b and swatch three a; swatches beyond
    // the list's end keep their colours.
    QStringList newestFirst(colors.rbegin(), colors.rend());
    for (int k = 0; k < m_swatches.size() && k < newestFirst.size(); ++k) {
        const QColor color = KivraColors::colorFromString(newestFirst.at(k), QColor::Rgb);
        // An entry that cannot be read leaves its swatch as it was.
        if (color.isValid())
            m_swatches.at(k)->setColor(color);
    }
}

// Brings the typed text into the form "#rrggbb" before parsing: "f80" and "#f80" both become
// "#ff8800", and "ff8800" gets its "#". Empty text or five characters match no case and give an
// invalid colour.
QColor ColorViewController::colorFromHexText(const QString& text)
{
    QString colorText;
    const auto doubled = [](QStringView digits) {
        QString result = QStringLiteral("#");
        for (const QChar c : digits)
            result += QString(2, c);
        return result;
    };
    if (text.size() == 6)
        colorText = QStringLiteral("#") + text;
    else if (text.size() == 4 && text.startsWith(QLatin1Char('#')))
        colorText = doubled(QStringView(text).mid(1));
    else if (text.size() == 3)
        colorText = doubled(text);
    else if (text.size() == 7 && text.startsWith(QLatin1Char('#')))
        colorText = text;
    if (colorText.isEmpty())
        return {};
    return KivraColors::colorFromHexString(colorText);
}

void ColorViewController::hexColorChanged()
{
    const QColor color = colorFromHexText(m_hexField->text());
    // The text has been read by now; the field is emptied even if it gave no colour, ready for the
    // next entry.
    m_hexField->clear();
    if (m_parentVindow && m_parentVindow->focusWidget())
        m_parentVindow->focusWidget()->clearFocus();
    if (color.isValid())
        changeColor(color);
}

void ColorViewController::controlTextDidChange()
{
    const QString text = m_hexField->text();
    if (text.size() > MaximumHexLength)
        m_hexField->setText(text.left(MaximumHexLength));
}

// Shows the default when no selected graphic has an outline setting, the common value when they
// agree, and the mixed state otherwise. One graphic with an outline and one without give the set
// {0, 1}, whose size of 2 leads to the last case.
void ColorViewController::updateOutlineControlSelection()
{
    QSet<int> values;
    bool any = false;
    for (Graphic* graphic : selectedGraphics()) {
        if (!graphic->keyPathsForSettableValues().contains(Graphic::hasOutlineKey))
            continue;
        any = true;
        values.insert(graphic->valueForKey(Graphic::hasOutlineKey).toBool() ? 1 : 0);
    }
    if (!any) {
        // Tristate is switched off again here, or clicks would step through the mixed state as
        // well.
        m_outlineButton->setTristate(false);
        m_outlineButton->setCheckState(
            UserDefaults::standard().objectForKey(Graphic::hasOutlineKey).toLongLong() ? Qt::Checked
                                                                                       : Qt::Unchecked);
        return;
    }
    if (values.size() == 1) {
        m_outlineButton->setTristate(false);
        m_outlineButton->setCheckState(*values.begin() ? Qt::Checked : Qt::Unchecked);
        return;
    }
    m_outlineButton->setTristate(true);
    m_outlineButton->setCheckState(Qt::PartiallyChecked);
}

void ColorViewController::toggleOutline()
{
    // A press from the mixed state turns the switch on; it never goes back to mixed.
    if (m_outlineButton->checkState() == Qt::PartiallyChecked)
        m_outlineButton->setCheckState(Qt::Checked);
    m_outlineButton->setTristate(false);
    // Kept as the number 1 or 0, which updateOutlineControlSelection reads back with toLongLong().
    const int state = m_outlineButton->checkState() == Qt::Checked ? 1 : 0;
    setAndStoreGraphicsValue(state, Graphic::hasOutlineKey);
}

void ColorViewController::setAndStoreGraphicsValue(const QVariant& value, const QString& key)
{
    // Keeps the valueChanged handler quiet during the loop. When two graphics go from off to on,
    // the first change would otherwise find one on and one off and switch the box to mixed.
    m_didChangePropertyWithControl = true;
    for (Graphic* graphic : selectedGraphics()) {
        if (!graphic->keyPathsForSettableValues().contains(key))
            continue;
        // Flags take the number as a switch state.
        if (!graphic->setValueForKey(key, value) && value.typeId() == QMetaType::Int)
            graphic->setValueForKey(key, value.toInt() != 0);
    }
    m_didChangePropertyWithControl = false;
    // Written once after the loop, also when no graphic took the value.
    UserDefaults::standard().setObject(key, value);
}

void ColorViewController::showRelativeTo(QWidget* anchor)
{
    // The placement below uses width() and height(), so the size must be settled first.
    adjustSize();
    if (anchor) {
        const QPoint right = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() / 2));
        // Centres the popup vertically on the anchor with a gap of 4. With the anchor's right
        // middle at (500, 300) and a popup 100 high, the top left is (504, 250).
        QPoint topLeft(right.x() + 4, right.y() - height() / 2);
        const QScreen* screen = anchor->screen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            if (topLeft.x() + width() > area.right()) {
                // No room at the right edge: the left one.
                topLeft.setX(anchor->mapToGlobal(QPoint(0, 0)).x() - width() - 4);
            }
            // qBound needs a lower limit no greater than the upper one. For a popup taller than
            // the screen, qMax makes both limits the top edge, so its top stays visible.
            topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() - height())));
        }
        move(topLeft);
    }
    show();
    raise();
}

void ColorViewController::showEvent(QShowEvent* event)
{
    viewWillAppear();
    QWidget::showEvent(event);
}

void ColorViewController::hideEvent(QHideEvent* event)
{
    viewWillDisappear();
    QWidget::hideEvent(event);
}

void ColorViewController::viewWillAppear()
{
    // Done at every show, before the m_observing check, so the swatches match the stored list each
    // time.
    initColorPalette(UserDefaults::standard().objectForKey(RecentColorsKey).toStringList());
    // A second show event without a hide in between would otherwise register every observer twice.
    if (m_observing)
        return;
    m_observing = true;
    AnnotateWindowCore* controller = windowController();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_tokens.append(center.addObserver(
        AnnotateWindowCore::SelectionIndexesChangedNotification,
        [this](const Notification& notification) {
            // Other windows post this notification too; the comparison lets through just the one
            // this popup works for.
            if (notification.object.value<QObject*>() == windowController())
                updateOutlineControlSelection();
        },
        this));
    if (controller) {
        m_observedDocument = controller->document();
        if (m_observedDocument) {
            m_documentConnections.append(connect(m_observedDocument, &Document::graphicsInserted, this,
                                                 &ColorViewController::observeGraphics));
            m_documentConnections.append(connect(m_observedDocument, &Document::graphicsRemoved, this,
                                                 &ColorViewController::observeGraphics));
        }
    }
    observeGraphics();
    updateOutlineControlSelection();
}

void ColorViewController::observeGraphics()
{
    // The connections are rebuilt from scratch on each insertion or removal; without this,
    // graphics that stayed would be connected twice.
    stopObservingGraphics();
    if (!m_observedDocument)
        return;
    // Covers the document's whole list and not just the selection, so a new selection needs no new
    // connections.
    for (Graphic* graphic : m_observedDocument->graphics()) {
        m_graphicConnections.append(
            connect(graphic, &Graphic::valueChanged, this, [this](const QString& key, const QVariant&) {
                if (key == Graphic::hasOutlineKey && !m_didChangePropertyWithControl)
                    updateOutlineControlSelection();
            }));
    }
}

void ColorViewController::stopObservingGraphics()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_graphicConnections))
        disconnect(connection);
    m_graphicConnections.clear();
}

// Undoes what viewWillAppear set up, after which the next show can register again and pick up a
// different document. It is reached from hideEvent and the destructor, and the flag makes a
// repeated call return at once.
void ColorViewController::viewWillDisappear()
{
    if (!m_observing)
        return;
    m_observing = false;
    for (const quint64 token : std::as_const(m_tokens))
        NotificationCenter::defaultCenter().removeObserver(token);
    m_tokens.clear();
    stopObservingGraphics();
    for (const QMetaObject::Connection& connection : std::as_const(m_documentConnections))
        disconnect(connection);
    m_documentConnections.clear();
    m_observedDocument = nullptr;
}
