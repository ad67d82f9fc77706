/*
 * Joins two tool buttons into one control and passes their clicks on as the control's own signals.
 * A click on the main part only emits mainClicked; a click on the arrow emits arrowClicked and
 * then asks the data source, if one is set, for a menu to open below.
 */
#include "foundation/ui/controls/VSKDropdownButton.h"

#include "foundation/ui/controls/VSKDropdownButtonDataSource.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

VSKDropdownButton::VSKDropdownButton(const QString& title, const QIcon& image, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_main = new QToolButton(this);
    m_main->setObjectName(QStringLiteral("dropdownMain"));
    m_main->setText(title);
    if (!image.isNull()) {
        m_main->setIcon(image);
        m_main->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        m_main->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    m_arrow = new QToolButton(this);
    m_arrow->setObjectName(QStringLiteral("dropdownArrow"));
    m_arrow->setArrowType(Qt::DownArrow);
    m_arrow->setFixedWidth(18);
    layout->addWidget(m_main);
    layout->addWidget(m_arrow);
    connect(m_main, &QToolButton::clicked, this, &VSKDropdownButton::mainClicked);
    connect(m_arrow, &QToolButton::clicked, this, &VSKDropdownButton::arrowClicked);
    // Connected after arrowClicked, and Qt runs slots in connection order, so a directly connected
    // target can still change the data source before the menu is asked for.
    connect(m_arrow, &QToolButton::clicked, this, &VSKDropdownButton::showMenu);
}

QString VSKDropdownButton::title() const
{
    return m_main->text();
}

void VSKDropdownButton::setActions(const char* mainMember, const char* arrowMember, QObject* target)
{
    if (!target)
        return;
    if (mainMember)
        connect(this, SIGNAL(mainClicked()), target, mainMember);
    if (arrowMember)
        connect(this, SIGNAL(arrowClicked()), target, arrowMember);
}

void VSKDropdownButton::showMenu()
{
    if (!m_dataSource)
        return;
    QMenu* menu = m_dataSource->menuForDropdownButton(this);
    if (!menu)
        return;
    // popup() returns while the menu is still open, so the menu, owned here, has to delete itself
    // on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height())));
}
