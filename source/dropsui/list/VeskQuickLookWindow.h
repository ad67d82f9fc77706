#pragma once

#include "drops/VSKDrop.h"

#include <QMovie>
#include <QPointer>
#include <QWidget>

class QAbstractItemView;
class QLabel;

// The preview window of the drops list: the selected drop's picture, a GIF
// played, a video's first frame, or a bookmark's link. Up and Down go to the
// list (which moves its selection) and the window follows the new selection;
// Escape and Space close it.
class VeskQuickLookWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Content
    {
        None,
        Image,
        Animation,
        VideoFrame,
        Link,
        File
    };

    explicit VeskQuickLookWindow(QWidget* parent = nullptr);
    ~VeskQuickLookWindow() override;

    // The list whose selection the window shows and whose selection its arrow
    // keys move; its model gives drops under VeskDropsTableView::DropRole.
    void setListView(QAbstractItemView* view);
    // Shows the drop of the list's current row.
    void showSelectedDrop();
    void showDrop(const VSKDropRef& drop);
    VSKDropRef drop() const { return m_drop.lock(); }
    Content content() const { return m_content; }
    QLabel* contentLabel() const { return m_content_label; }
    QMovie* movie() const { return m_movie; }
    QString title() const;

signals:
    // Up (-1) or Down (+1) was pressed; sent before the key reaches the list.
    void selectionMoveRequested(int step);
    // The picture or text of the current drop is in place (a video's frame
    // arrives later than showDrop).
    void contentReady();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void clearContent();
    void showImageFile(const QString& path);
    void showVideoFrame(const VSKDropRef& drop);
    void showLink(const QUrl& url);

    QPointer<QAbstractItemView> m_listView;
    std::weak_ptr<VSKDrop> m_drop;
    Content m_content = Content::None;
    QLabel* m_content_label = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPointer<QMovie> m_movie;
    quint64 m_generation = 0;
};
