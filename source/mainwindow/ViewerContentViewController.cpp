#include "ViewerContentViewController.h"

#include "AnnotateContentDraggingView.h"
#include "AnnotateContentSaveHandler.h"
#include "AnnotateContentViewControllerDelegate.h"
#include "AnnotateScrollView.h"
#include "AnnotationCanvasViewController.h"
#include "Dispatch.h"
#include "Document.h"
#include "Image.h"
#include "NotificationCenter.h"
#include "UndoManager.h"
#include "VeskFileExtensionView.h"
#include "ZoomToggle.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ViewerContentViewController::ViewerContentViewController(QWidget* parent)
    : QWidget(parent)
{
    buildViews();
    NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("VeskPusherDropCreatedNotification"),
        [this](const Notification& notification) { pusherDidCreateDrop(notification); }, this);
}

ViewerContentViewController::~ViewerContentViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_zoomTools)
        delete m_zoomTools.data();
    if (m_canvasViewController) {
        if (AnnotateScrollView* scroll = m_canvasViewController->scrollView())
            scroll->disconnect(this);
        m_canvasViewController->setDocument(nullptr);
    }
    if (m_draggingView)
        m_draggingView->setDelegate(nullptr);
}

// ---- Views

namespace {
QPushButton* makeBarButton(const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setToolTip(toolTip);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(28);
    return button;
}

QWidget* makeLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.65f, 0.65f, 0.65f, 0.75f));
    line->setPalette(palette);
    return line;
}
}  // namespace

void ViewerContentViewController::buildViews()
{
    setFocusPolicy(Qt::StrongFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The title header, collections and link actions go here.
    m_titleDropView = new QWidget(this);
    m_titleDropView->setObjectName(QStringLiteral("titleDropView"));
    m_titleDropView->setFixedHeight(8);
    root->addWidget(m_titleDropView);

    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    m_leftToolBarContentView = new QWidget(this);
    m_leftToolBarContentView->setObjectName(QStringLiteral("leftToolBarContentView"));
    m_leftToolBarContentView->setFixedWidth(LeftToolBarWidth);
    m_leftToolBarContentView->hide();
    m_annotateContentView = new QWidget(this);
    m_annotateContentView->setObjectName(QStringLiteral("annotateContentView"));
    m_annotateContentView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* contentLayout = new QVBoxLayout(m_annotateContentView);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(m_leftToolBarContentView);
    middle->addWidget(m_annotateContentView, 1);
    root->addLayout(middle, 1);

    m_topBottomLine = makeLine(this);
    m_topBottomLine->hide();
    root->addWidget(m_topBottomLine);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(12, 6, 12, 6);
    bar->setSpacing(6);
    m_undoButton = makeBarButton(QStringLiteral("↶"), QStringLiteral("Undo"), this);
    m_redoButton = makeBarButton(QStringLiteral("↷"), QStringLiteral("Redo"), this);
    m_undoButton->setObjectName(QStringLiteral("undoButton"));
    m_redoButton->setObjectName(QStringLiteral("redoButton"));
    m_undoButton->setEnabled(false);
    m_redoButton->setEnabled(false);
    m_undoButton->hide();
    m_redoButton->hide();
    connect(m_undoButton, &QPushButton::clicked, this, [this] { undoButtonClicked(); });
    connect(m_redoButton, &QPushButton::clicked, this, [this] { redoButtonClicked(); });
    m_zoomOutButton = makeBarButton(QStringLiteral("−"), QStringLiteral("Zoom out"), this);
    m_zoomInButton = makeBarButton(QStringLiteral("+"), QStringLiteral("Zoom in"), this);
    m_zoomOutButton->setObjectName(QStringLiteral("zoomOutButton"));
    m_zoomInButton->setObjectName(QStringLiteral("zoomInButton"));
    m_zoomToggle = new ZoomToggle(this);
    m_zoomToggle->setObjectName(QStringLiteral("zoomToggle"));
    m_zoomToggle->setFlat(true);
    m_zoomToggle->setFocusPolicy(Qt::NoFocus);
    m_zoomToggle->setMinimumWidth(64);
    m_zoomOutButton->setEnabled(false);
    m_zoomInButton->setEnabled(false);
    connect(m_zoomOutButton, &QPushButton::clicked, this, [this] { zoomOut(); });
    connect(m_zoomInButton, &QPushButton::clicked, this, [this] { zoomIn(); });
    connect(m_zoomToggle, &QPushButton::clicked, this, [this] { buttonClick(m_zoomToggle); });

    m_dragImageView = new QLabel(this);
    m_dragImageView->setObjectName(QStringLiteral("dragImageView"));
    m_dragImageView->setFixedSize(DragHandleWidth, DragHandleHeight);
    m_dragImageView->setAlignment(Qt::AlignCenter);
    m_dragImageView->setText(QStringLiteral("Drag"));
    m_dragImageView->setToolTip(QStringLiteral("Drag the picture to another application"));
    m_dragImageView->hide();
    // The handle lies fully transparent over the drag image, so that a press
    // on the image starts the drag.
    m_draggingView = new AnnotateContentDraggingView(this, m_dragImageView);
    m_draggingView->setObjectName(QStringLiteral("draggingView"));
    m_draggingView->setGeometry(0, 0, DragHandleWidth, DragHandleHeight);
    m_draggingView->setPixmap(QPixmap());
    m_draggingView->hide();

    m_saveButtonImage = new QLabel(this);
    m_saveButtonImage->setObjectName(QStringLiteral("saveButtonImage"));
    m_saveDropButton = new QPushButton(this);
    m_saveDropButton->setObjectName(QStringLiteral("saveDropButton"));
    m_saveDropButton->setMinimumWidth(96);
    // The button acts on the press, as the viewer's buttons do.
    connect(m_saveDropButton, &QPushButton::pressed, this, [this] { save(m_saveDropButton); });

    bar->addWidget(m_undoButton);
    bar->addWidget(m_redoButton);
    bar->addStretch(1);
    bar->addWidget(m_zoomOutButton);
    bar->addWidget(m_zoomToggle);
    bar->addWidget(m_zoomInButton);
    bar->addStretch(1);
    bar->addWidget(m_dragImageView);
    bar->addWidget(m_saveButtonImage);
    bar->addWidget(m_saveDropButton);
    root->addLayout(bar);
    configureShareButton();
}

void ViewerContentViewController::configureShareButton()
{
    m_saveDropButton->setText(ShareTitle);
    QFont font = m_saveDropButton->font();
    font.setPointSizeF(13);
    m_saveDropButton->setFont(font);
}

int ViewerContentViewController::leftToolBarWidth() const
{
    return m_leftToolBarContentView->maximumWidth();
}

// ---- The drop

void ViewerContentViewController::setDrop(const VSKDropRef& drop)
{
    if (m_hasDrop || m_delegate) {
        m_drop = drop;
    } else {
        m_drop = drop;
        m_hasDrop = static_cast<bool>(drop);
        if (drop)
            buildContent(drop);
    }
    QPointer<ViewerContentViewController> self(this);
    Dispatch::onMainThread([self] {
        if (self)
            self->refreshZoomControls();
    });
}

void ViewerContentViewController::buildContent(const VSKDropRef& drop)
{
    m_isFromAnnotate = drop->isFromAnnotate();
    const bool isImage = drop->isImage();
    m_dragImageView->setVisible(isImage);
    m_draggingView->setVisible(isImage);
    if (isImage || m_isFromAnnotate)
        addCanvas();
    else
        addPlaceholder(drop);
    if (drop->isVideo() || (!isImage && !m_isFromAnnotate))
        m_leftToolBarContentView->setFixedWidth(NarrowLeftToolBarWidth);
    configureShareButton();
}

void ViewerContentViewController::addCanvas()
{
    m_canvasViewController = std::make_unique<AnnotationCanvasViewController>();
    QWidget* canvas = m_canvasViewController->view();
    m_annotateContentView->layout()->addWidget(canvas);
    connect(m_canvasViewController->scrollView(), &AnnotateScrollView::documentLayoutChanged, this,
            [this] { magnificationChanged(); });
    m_zoomToggle->setScrollViewCanvas(m_canvasViewController->scrollView());
    m_zoomInButton->setEnabled(true);
    m_zoomOutButton->setEnabled(true);
    m_undoButton->show();
    m_redoButton->show();
    m_leftToolBarContentView->show();
    m_topBottomLine->show();
}

void ViewerContentViewController::addPlaceholder(const VSKDropRef& drop)
{
    // Videos, sounds and other files: the file with its Download button. The
    // trim and cut editor takes the place of videos once it is wired here.
    auto* placeholder = new VeskFileExtensionView(drop, true, m_annotateContentView);
    placeholder->setObjectName(QStringLiteral("placeholderView"));
    m_placeholderView = placeholder;
    m_annotateContentView->layout()->addWidget(placeholder);
}

void ViewerContentViewController::refreshZoomControls()
{
    const VSKDropRef shown = drop();
    const bool keep = shown && ((shown->isImage() && !shown->isGif()) || shown->isFromAnnotate());
    m_zoomInButton->setVisible(keep);
    m_zoomOutButton->setVisible(keep);
    m_zoomToggle->setVisible(keep);
}

void ViewerContentViewController::setDragImageEnabled(bool enabled)
{
    m_dragImageView->setEnabled(enabled);
    m_draggingView->setEnabled(enabled);
}

// ---- The document

void ViewerContentViewController::setDocument(Document* document)
{
    m_document = document;
    m_counter = 0;
    if (!m_canvasViewController)
        return;
    m_canvasViewController->setDocument(document);
    m_canvasAppeared = false;
    if (document && isVisible())
        canvasDidAppear();
    m_originalImageScale = m_canvasViewController->scrollView()->magnification();
    m_lastMagnification = -1;
    magnificationChanged();
    validateUndoAndRedo();
}

void ViewerContentViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_canvasViewController || !m_document || m_canvasAppeared)
        return;
    // After the layout has given the canvas its size.
    QPointer<ViewerContentViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && !self->m_canvasAppeared && self->m_document)
            self->canvasDidAppear();
    });
}

void ViewerContentViewController::canvasDidAppear()
{
    m_canvasAppeared = true;
    m_canvasViewController->viewDidAppear();
    if (m_counter == 0)
        m_originalImageScale = m_canvasViewController->scrollView()->magnification();
    magnificationChanged();
}

QSizeF ViewerContentViewController::desiredContentSize() const
{
    if (!m_document || !m_document->image())
        return {ExtraContentWidth, 0};
    const QSizeF image = m_document->image()->size();
    return {image.width() + ExtraContentWidth, image.height()};
}

void ViewerContentViewController::magnificationChanged()
{
    if (!m_canvasViewController)
        return;
    const double magnification = m_canvasViewController->scrollView()->magnification();
    if (magnification == m_lastMagnification)
        return;
    m_lastMagnification = magnification;
    m_zoomToggle->setText(zoomTitleForMagnification(magnification));
}

QString ViewerContentViewController::zoomTitleForMagnification(double magnification)
{
    // Truncated toward zero; the small allowance keeps 1.15 at 115 despite binary fractions.
    return QStringLiteral("%1 %").arg(int(magnification * 100 + 1e-9));
}

// ---- Zoom

double ViewerContentViewController::magnificationForStep(int step, double originalScale)
{
    switch (step) {
    case -3:
        return originalScale / 3;
    case -2:
        return originalScale * 0.5;
    case -1:
        return originalScale / 3 * 2;
    case 0:
        return originalScale;
    case 1:
        return originalScale * 1.25;
    case 2:
        return originalScale * 1.5;
    case 3:
        return originalScale * 2;
    default:
        return 1.0;
    }
}

void ViewerContentViewController::zoomIn()
{
    if (m_counter >= MaxZoomStep || !m_canvasViewController)
        return;
    if (m_counter == 0)
        m_originalImageScale = m_canvasViewController->scrollView()->magnification();
    ++m_counter;
    m_zoomOutButton->setEnabled(true);
    setScale();
}

void ViewerContentViewController::zoomOut()
{
    if (m_counter <= MinZoomStep || !m_canvasViewController)
        return;
    if (m_counter == 0)
        m_originalImageScale = m_canvasViewController->scrollView()->magnification();
    --m_counter;
    m_zoomInButton->setEnabled(true);
    setScale();
}

void ViewerContentViewController::setScale()
{
    m_zoomInButton->setEnabled(true);
    m_zoomOutButton->setEnabled(true);
    if (m_canvasViewController)
        m_canvasViewController->scrollView()->setMagnification(
            magnificationForStep(m_counter, m_originalImageScale));
    if (m_counter <= MinZoomStep)
        m_zoomOutButton->setEnabled(false);
    if (m_counter >= MaxZoomStep)
        m_zoomInButton->setEnabled(false);
}

void ViewerContentViewController::resetZoom()
{
    m_counter = 0;
    setScale();
}
