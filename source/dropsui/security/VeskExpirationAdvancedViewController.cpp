/*
 * Lets the user type an expiry made of a time amount, a view count or both, checks it and turns it
 * into a VeskDropExpiration. Typing or picking a unit runs a silent check that only shows or hides
 * the resulting date, while getExpiration() runs the full check, which marks fields and sends
 * messages to the delegate. The form folds by animating its own fixed height between 0 and
 * ExpandedHeight. The last custom choice is kept apart from the widgets, as compact JSON in
 * VeskPreferences.
 */
#include "dropsui/security/VeskExpirationAdvancedViewController.h"

#include "dropsui/security/VeskDropSecurityViewItemDelegate.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskIntegerValueFormatter.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPropertyAnimation>

namespace {
// Tells the fields apart by address, so whatever is not the time field is named as the views
// field.
QString fieldName(const QLineEdit* field, const QLineEdit* timeField)
{
    return field == timeField ? QStringLiteral("Expiration time field") : QStringLiteral("Views field");
}

void applyFont(QLabel* label, const TextAttributes& attributes)
{
    // The font is optional; without one the label keeps the font it has.
    if (attributes.font)
        label->setFont(*attributes.font);
}
} // namespace

VeskExpirationAdvancedViewController::VeskExpirationAdvancedViewController(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 4, 0, 4);
    m_subTitleLabel = new QLabel(QStringLiteral("Expire the link"), this);
    applyFont(m_subTitleLabel, Zovodazarize::normalMediumLabel());
    m_timeCheckbox = new QCheckBox(this);
    m_timeLabel = new QLabel(QStringLiteral("in"), this);
    m_timeTextField = new QLineEdit(this);
    m_timeTextField->setAccessibleName(QStringLiteral("Expiration time"));
    m_timeUnitField = new QComboBox(this);
    const QStringList units{QStringLiteral("hours"), QStringLiteral("days"), QStringLiteral("weeks"),
                            QStringLiteral("months")};
    // Each item carries its index as data, from 0 for hours to 3 for months. That number is handed
    // to VeskDropExpiration as the unit, so reordering the list changes what a choice means.
    for (int unit = 0; unit < units.size(); ++unit)
        m_timeUnitField->addItem(units.at(unit), unit);
    m_expirationDate = new QLabel(this);
    m_viewsCheckbox = new QCheckBox(this);
    m_viewsAfterLabel = new QLabel(QStringLiteral("or after"), this);
    m_viewsTextField = new QLineEdit(this);
    m_viewsTextField->setAccessibleName(QStringLiteral("Views"));
    m_viewsLabel = new QLabel(QStringLiteral("views"), this);
    for (QLabel* label : {m_timeLabel, m_expirationDate, m_viewsAfterLabel, m_viewsLabel})
        applyFont(label, Zovodazarize::lightLabelAttributes());

    grid->addWidget(m_subTitleLabel, 0, 0, 1, 5);
    grid->addWidget(m_timeCheckbox, 1, 0);
    grid->addWidget(m_timeLabel, 1, 1);
    grid->addWidget(m_timeTextField, 1, 2);
    grid->addWidget(m_timeUnitField, 1, 3);
    grid->addWidget(m_expirationDate, 1, 4);
    grid->addWidget(m_viewsCheckbox, 2, 0);
    grid->addWidget(m_viewsAfterLabel, 2, 1);
    grid->addWidget(m_viewsTextField, 2, 2);
    grid->addWidget(m_viewsLabel, 2, 3);

    auto* formatter = new VeskIntegerValueFormatter(this);
    m_timeTextField->setValidator(formatter);
    m_viewsTextField->setValidator(formatter);
    connect(m_timeTextField, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    // activated comes only from a user's pick, so the setCurrentIndex() in clearWindow() does not
    // run this handler; textChanged also fires when code sets the text.
    connect(m_timeUnitField, &QComboBox::activated, this, [this] { timeUnitClicked(); });

    // The string has to match the Q_PROPERTY name in the header, as the animation finds
    // setBoxHeight() through it at run time.
    m_animation = new QPropertyAnimation(this, "boxHeight", this);
    m_animation->setDuration(AnimationMs);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    setBoxHeight(0);
    m_expirationDate->hide();
}

void VeskExpirationAdvancedViewController::setDrop(const VSKDropRef& drop)
{
    m_drop = drop;
    clearWindow();
}

void VeskExpirationAdvancedViewController::setBoxHeight(int height)
{
    m_boxHeight = height;
    setFixedHeight(height);
}

void VeskExpirationAdvancedViewController::animateTo(int height)
{
    // Starting from the present height lets a fold turn round halfway: hidden while at 60, the
    // form runs from 60 to 0 instead of jumping to 105 first.
    m_animation->stop();
    m_animation->setStartValue(m_boxHeight);
    m_animation->setEndValue(height);
    m_animation->start();
}

void VeskExpirationAdvancedViewController::showViewAnimated()
{
    clearWindow();
    animateTo(ExpandedHeight);
}

void VeskExpirationAdvancedViewController::hideViewAnimated()
{
    animateTo(0);
}

// Returns to both limits checked, no error marks and hours as the unit. Numbers already typed stay
// in the fields.
void VeskExpirationAdvancedViewController::clearWindow()
{
    m_timeCheckbox->setChecked(true);
    m_viewsCheckbox->setChecked(true);
    setErrorBorder(m_timeTextField, false);
    setErrorBorder(m_viewsTextField, false);
    m_timeUnitField->setCurrentIndex(m_timeUnitField->findData(0));
}

void VeskExpirationAdvancedViewController::setErrorBorder(QLineEdit* field, bool on)
{
    // The property holds the state that hasErrorBorder() reads; the style sheet is only its
    // visible side, so both must change together.
    field->setProperty("errorBorder", on);
    field->setStyleSheet(on ? QStringLiteral("QLineEdit { border: 1px solid #e5484d; border-radius: 4px; }")
                            : QString());
}

bool VeskExpirationAdvancedViewController::hasErrorBorder(const QLineEdit* field)
{
    return field->property("errorBorder").toBool();
}

void VeskExpirationAdvancedViewController::report(const QString& message)
{
    if (m_delegate)
        m_delegate->itemControllerDidSendError(this, message);
}

// The whole trimmed text has to parse as a qint64: "12" gives 12, while an empty field or a
// 20-digit number gives none, which keeps failure distinct from a typed 0.
std::optional<qint64> VeskExpirationAdvancedViewController::intValueFromTextField(const QLineEdit* field)
{
    bool ok = false;
    const qint64 value = field->text().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Picks at most one problem, and the order of the tests matters. Empty text also fails to parse,
// so it is tested first; since the fields take digits only, a remaining parse failure means
// overflow and is reported as too large. "0" parses and gets the "greater than 0" message.
bool VeskExpirationAdvancedViewController::validateIntegerField(QLineEdit* field, bool showError)
{
    const QString text = field->text().trimmed();
    const QString name = fieldName(field, m_timeTextField);
    QString problem;
    const auto value = intValueFromTextField(field);
    if (text.isEmpty()) {
        problem = QStringLiteral("%1 is empty. Set a value or choose 'Never' to continue.").arg(name);
    } else if (value && *value <= 0) {
        problem = QStringLiteral("%1 has to be greater than 0").arg(name);
    } else if (!value) {
        problem = QStringLiteral("%1 is too large").arg(name);
    } else if (field == m_timeTextField) {
        // A number that fits a qint64 can still lie beyond the dates that can be represented,
        // depending on the unit. A throwaway expiry is built to find out, and an invalid date
        // counts as too large.
        const auto probe =
            VeskDropExpiration::initWithName(QString(), *value, m_timeUnitField->currentData().toInt(), 0);
        if (!probe->getExpirationDate().isValid())
            problem = QStringLiteral("%1 is too large").arg(name);
    }
    if (problem.isEmpty())
        return true;
    // The silent form is used while typing, so a half-finished entry neither raises a message nor
    // gets a red border.
    if (showError) {
        report(problem);
        setErrorBorder(field, true);
    }
    return false;
}

// An unchecked limit is valid whatever its field holds, so leftover text behind a cleared box
// never blocks the form.
bool VeskExpirationAdvancedViewController::isTimeFieldValid()
{
    return !m_timeCheckbox->isChecked() || validateIntegerField(m_timeTextField);
}

bool VeskExpirationAdvancedViewController::isViewsFieldValid()
{
    return !m_viewsCheckbox->isChecked() || validateIntegerField(m_viewsTextField);
}

bool VeskExpirationAdvancedViewController::isFormValid()
{
    // Marks from an earlier attempt go first, because validateIntegerField() only sets a border
    // and never removes one.
    setErrorBorder(m_timeTextField, false);
    setErrorBorder(m_viewsTextField, false);
    if (!m_timeCheckbox->isChecked() && !m_viewsCheckbox->isChecked()) {
        report(QStringLiteral("Advanced expiration can't be blank"));
        return false;
    }
    // Both results are taken before they are combined; calling the checks inside the && would skip
    // the views field, and its mark, whenever the time is wrong.
    const bool timeValid = isTimeFieldValid();
    const bool viewsValid = isViewsFieldValid();
    return timeValid && viewsValid;
}

// Has the side effects of isFormValid(): a failed check reports to the delegate and marks fields
// before null is returned. With 3 days checked and views unchecked, the result has time 3, unit 1
// and no view limit; with only views checked, the unit is NoTimeLimit and the time is absent.
VeskDropExpirationRef VeskExpirationAdvancedViewController::getExpiration()
{
    if (!isFormValid())
        return nullptr;
    std::optional<qint64> time;
    int unit = VeskDropExpiration::NoTimeLimit;
    if (m_timeCheckbox->isChecked()) {
        unit = m_timeUnitField->currentData().toInt();
        time = intValueFromTextField(m_timeTextField);
    }
    std::optional<qint64> views;
    if (m_viewsCheckbox->isChecked())
        views = intValueFromTextField(m_viewsTextField);
    return VeskDropExpiration::initWithName(QString(), time, unit, views, 0);
}

void VeskExpirationAdvancedViewController::controlTextDidChange()
{
    setExpirationInfo(validateIntegerField(m_timeTextField, false));
}

// The unit alone can change the outcome, as an amount that gives a valid date in hours may go out
// of range in months.
void VeskExpirationAdvancedViewController::timeUnitClicked()
{
    setExpirationInfo(validateIntegerField(m_timeTextField, false));
}

void VeskExpirationAdvancedViewController::setExpirationInfo(bool valid)
{
    if (!valid) {
        m_expirationDate->hide();
        return;
    }
    // Reached only after the time field passed its check, so the amount is present and the date is
    // valid.
    const int unit = m_timeUnitField->currentData().toInt();
    const auto choice =
        VeskDropExpiration::initWithName(QString(), intValueFromTextField(m_timeTextField), unit, unit);
    const QDateTime date = choice->getExpirationDate();
    m_expirationDate->setText(QLocale().toString(date, QLocale::ShortFormat));
    m_expirationDate->show();
}

void VeskExpirationAdvancedViewController::saveCustomSetting(const VeskDropExpiration& expiration)
{
    // Works on a copy, so the caller's expiry keeps its own tag and name.
    VeskDropExpiration custom = expiration;
    custom.setTag(VeskDropExpiration::Custom);
    custom.prepareExpirationName();
    VeskPreferences::setExpirationCustomSetting(
        QJsonDocument(QJsonObject::fromVariantMap(custom.archive())).toJson(QJsonDocument::Compact));
}

VeskDropExpirationRef VeskExpirationAdvancedViewController::customSetting()
{
    const auto bytes = VeskPreferences::expirationCustomSetting();
    if (!bytes)
        return nullptr;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    // Broken JSON also ends up here, since parsing then yields a null document. A setting that was
    // never stored returns null earlier, without the warning.
    if (!document.isObject()) {
        qWarning() << "[security] the stored custom expiry is unreadable";
        return nullptr;
    }
    return VeskDropExpiration::fromArchive(document.object().toVariantMap());
}
