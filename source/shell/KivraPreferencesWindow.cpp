#include "KivraPreferencesWindow.h"

#include "Log.h"
#include "PreferencesToolbarItemFactory.h"
#include "VeskButton.h"
#include "VeskMASLimitsViewController.h"

#include <QIcon>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
struct PaneInfo
{
    QString identifier;
    const char* label;
    QStyle::StandardPixmap icon;
};

const QList<PaneInfo>& panes()
{
    static const QList<PaneInfo> list{
        {QStringLiteral("general"), QT_TRANSLATE_NOOP("KivraPreferencesWindow", "General"),
         QStyle::SP_ComputerIcon},
        {QStringLiteral("shortcuts"), QT_TRANSLATE_NOOP("KivraPreferencesWindow", "Shortcuts"),
         QStyle::SP_DialogHelpButton},
        {QStringLiteral("permissions"), QT_TRANSLATE_NOOP("KivraPreferencesWindow", "Permissions"),
         QStyle::SP_VistaShield},
        {QStringLiteral("video"), QT_TRANSLATE_NOOP("KivraPreferencesWindow", "Video"), QStyle::SP_MediaPlay},
        {QStringLiteral("screenshots"), QT_TRANSLATE_NOOP("KivraPreferencesWindow", "Screenshots"),
         QStyle::SP_DesktopIcon},
        {QStringLiteral("pro"), QT_TRANSLATE_NOOP("KivraPreferencesWindow", "Account"),
         QStyle::SP_DirHomeIcon},
    };
    return list;
}
} // namespace

const QStringList& KivraPreferencesWindow::paneIdentifiers()
{
    static const QStringList identifiers = [] {
        QStringList list;
        for (const PaneInfo& pane : panes())
            list << pane.identifier;
        return list;
    }();
    return identifiers;
}

KivraPreferencesWindow::KivraPreferencesWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(tr("Settings"));
    setObjectName(QStringLiteral("KivraPreferencesWindow"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setMovable(false);
    layout->addWidget(m_toolbar);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    QList<PreferencesPaneToolbarInfo> toolbarInfo;
    for (const PaneInfo& pane : panes()) {
        const QIcon icon = style()->standardIcon(pane.icon);
        toolbarInfo.append({icon, icon, tr(pane.label)});
    }
    for (const PaneInfo& pane : panes()) {
        const auto item = PreferencesToolbarItemFactory::itemForIdentifier(pane.identifier, paneIdentifiers(),
                                                                           toolbarInfo, this);
        if (item.view) {
            m_toolbar->addWidget(item.view);
            m_buttons.append(item.view);
        }
        QWidget* view = nullptr;
        if (pane.identifier == AccountPane) {
            m_accountPane = new VeskMASLimitsViewController(m_stack);
            view = m_accountPane;
        } else {
            // The pane's own controls are added by the settings work; the slot
            // holds its place and its identifier.
            auto* placeholder = new QLabel(tr(pane.label), m_stack);
            placeholder->setAlignment(Qt::AlignCenter);
            view = placeholder;
        }
        view->setObjectName(pane.identifier);
        m_stack->addWidget(view);
    }
    selectPane(GeneralPane);
    resize(560, 380);
}

KivraPreferencesWindow::~KivraPreferencesWindow() = default;

QString KivraPreferencesWindow::selectedPane() const
{
    const int index = m_stack->currentIndex();
    return index >= 0 ? paneIdentifiers().value(index) : QString();
}

QWidget* KivraPreferencesWindow::pane(const QString& identifier) const
{
    const qsizetype index = paneIdentifiers().indexOf(identifier);
    return index >= 0 ? m_stack->widget(int(index)) : nullptr;
}

VeskButton* KivraPreferencesWindow::toolbarButton(const QString& identifier) const
{
    for (VeskButton* button : m_buttons)
        if (button->objectName() == identifier)
            return button;
    return nullptr;
}

void KivraPreferencesWindow::selectPane(const QString& identifier)
{
    const qsizetype index = paneIdentifiers().indexOf(identifier);
    if (index < 0)
        return;
    m_stack->setCurrentIndex(int(index));
    for (VeskButton* button : m_buttons)
        button->setChecked(button->objectName() == identifier);
    emit selectedPaneChanged(identifier);
    shouldOpenAccountsURL(identifier);
}

void KivraPreferencesWindow::toolbarItemDidClick(QObject* sender)
{
    if (sender)
        selectPane(sender->objectName());
}

void KivraPreferencesWindow::shouldOpenAccountsURL(const QString& identifier)
{
    if (identifier != AccountPane)
        return;
    // The account pane is a way to the plans page in the browser; the window
    // itself stays on the general pane.
    Log::info(QStringLiteral("[preferences] account pane chosen: opening the plans page"));
    m_accountPane->manageAccountClicked();
    selectPane(GeneralPane);
}
