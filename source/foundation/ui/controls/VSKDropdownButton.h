#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

class QToolButton;
class VSKDropdownButtonDataSource;

// A button of two parts side by side: the main part with a title (and an
// optional image) and a narrow arrow part. Each part sends its own action
// (mainClicked, arrowClicked); setActions connects them to a target's slots in
// the old string form (SLOT(name())), the way a toolbar item names its
// selectors. With a data source, the arrow part also opens the data source's
// menu under the button.
class VSKDropdownButton : public QWidget
{
    Q_OBJECT
public:
    VSKDropdownButton(const QString& title, const QIcon& image, QWidget* parent = nullptr);

    // mainMember and arrowMember are SLOT(...) strings of target; either may be null.
    void setActions(const char* mainMember, const char* arrowMember, QObject* target);

    VSKDropdownButtonDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(VSKDropdownButtonDataSource* dataSource) { m_dataSource = dataSource; }

    QString title() const;
    QToolButton* mainButton() const { return m_main; }
    QToolButton* arrowButton() const { return m_arrow; }

signals:
    void mainClicked();
    void arrowClicked();

private:
    void showMenu();

    QToolButton* m_main = nullptr;
    QToolButton* m_arrow = nullptr;
    VSKDropdownButtonDataSource* m_dataSource = nullptr;
};
