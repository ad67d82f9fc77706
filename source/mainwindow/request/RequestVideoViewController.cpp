#include "mainwindow/request/RequestVideoViewController.h"

#include "mainwindow/request/RequestVideoView.h"

#include <QTimer>
#include <QVBoxLayout>

RequestVideoViewController::RequestVideoViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("requestVideoViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_rootView = new RequestVideoView(this);
    layout->addWidget(m_rootView);
    // The success view asks for another height: the window follows.
    connect(m_rootView, &RequestVideoView::contentReplaced, this,
            [this] { QTimer::singleShot(0, this, [this] { viewWillAppear(); }); });
}

void RequestVideoViewController::showEvent(QShowEvent* event)
{
    viewWillAppear();
    QWidget::showEvent(event);
}

void RequestVideoViewController::viewWillAppear()
{
    // The window showing the form takes its content's size and keeps it.
    QWidget* shown = window();
    if (QLayout* layout = shown->layout()) {
        // The window's own layout would otherwise let it shrink to its minimum.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->activate();
    }
    shown->setFixedSize(shown->sizeHint());
}
