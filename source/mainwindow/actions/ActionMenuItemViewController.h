#pragma once

#include <QLabel>
#include <QPushButton>

#include "mainwindow/actions/ActionMenuItemView.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

// One row of the actions toolbar's "More" menu: image, title, shortcut text,
// "new" badge, and a button over the whole row that invokes the row's slot on
// its target. Its view goes into a QWidgetAction of the menu; the controller
// must stay alive while the menu shows the row (the toolbar parents it to the
// menu), since a view without its controller does not highlight.
class ActionMenuItemViewController : public QObject, public ActionMenuItemViewDelegate
{
    Q_OBJECT

public:
    static constexpr int RowWidth = 350;
    static constexpr int TitleWidth = 160;
    // Right of the badge, so that a new action's badge and shortcut both show.
    static constexpr int ShortcutX = 38 + TitleWidth + 31;
    static constexpr int RowHeight = 30;

    ActionMenuItemViewController(const QString& title, QObject* target, const QString& shortcutText,
                                 const QString& imageName, const QByteArray& selector, bool isNew,
                                 QObject* parent = nullptr);
    ~ActionMenuItemViewController() override;

    // The row; made with the controller. Whoever puts it into a menu owns it.
    ActionMenuItemView* view() const { return m_view; }

    QLabel* image() const { return m_image; }
    QLabel* shortCut() const { return m_shortCut; }
    QLabel* actionTitle() const { return m_actionTitle; }
    QLabel* newActionImage() const { return m_newActionImage; }
    QWidget* backView() const { return m_backView; }
    QPushButton* mainButton() const { return m_mainButton; }
    bool isNew() const { return m_isNew; }
    QString imageName() const { return m_imageName; }
    QString shortCutText() const { return m_shortCutText; }
    QString actionTitleText() const { return m_actionTitleText; }
    QByteArray selector() const { return m_selector; }
    QObject* target() const { return m_target; }

    void highlight() override;
    void unhighlight() override;
    bool isHighlighted() const { return m_highlighted; }

    // The back view's background; invalid when clear.
    QColor backColor() const { return m_backColor; }
    void setBackColor(const QColor& colour);

private:
    void viewDidLoad();
    void setTextColour(QLabel* label, const QColor& colour);
    void performSelector();

    QPointer<ActionMenuItemView> m_view;
    QPointer<QLabel> m_image;
    QPointer<QLabel> m_shortCut;
    QPointer<QLabel> m_actionTitle;
    QPointer<QLabel> m_newActionImage;
    QPointer<QWidget> m_backView;
    QPointer<QPushButton> m_mainButton;
    bool m_isNew = false;
    QString m_imageName;
    QString m_shortCutText;
    QString m_actionTitleText;
    QByteArray m_selector;
    QPointer<QObject> m_target;
    QColor m_backColor;
    bool m_highlighted = false;
};
