/*
 * Builds and runs the widget that shows one drop: a header strip, a collections list, a content
 * area and a bottom bar. The constructor lays out the fixed widgets with an empty content area;
 * setDrop then has buildContent fill that area with the annotation canvas, the trim editor or a
 * placeholder, as contentFor decides from the drop and its file. Later drops replace the stored
 * drop and refresh the controls around the content. Work that is delayed or handed to the main
 * thread holds a QPointer to the viewer and reads the drop again when it runs. The window's
 * document and menus are looked up at the time of use.
 */
#include "mainwindow/ViewerContentViewController.h"

#include "annotate/canvas/AnnotateContentDraggingView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/controls/VeskOpenAnnotateBoxViewController.h"
#include "annotate/controls/ZoomToggle.h"
#include "annotate/graphics/Image.h"
#include "dropsui/list/VeskCollectionView.h"
#include "dropsui/list/VeskFileExtensionView.h"
#include "foundation/ui/cells/VeskDefaultButtonCell.h"
#include "foundation/ui/controls/HeaderBox.h"
#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "mainwindow/AnnotateContentSaveHandler.h"
#include "mainwindow/AnnotateContentViewControllerDelegate.h"
#include "mainwindow/MainDropItemView.h"
#include "mainwindow/ViewerContentVideoSaveHandler.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAPIv5.h"
#include "service/VeskPusherClient.h"
#include "upload/VeskUpload.h"
#include "video/VeskMediaInfo.h"
#include "video/VideoEditorFactory.h"
#include "video/VideoEditorLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

ViewerContentViewController::ViewerContentViewController(QWidget* parent) : QWidget(parent)
{
    m_shouldSkipAlert = false;
    buildViews();
    // Has to follow buildViews, since it works on m_headerBox. The header stays dimmed until
    // setDrop brings a drop that allows its actions.
    updateUIInteractions(false);
    observeNotifications();
}

void ViewerContentViewController::observeNotifications()
{
    // The lambdas hold a plain this, so the registrations must not outlive the viewer. The last
    // argument of the calls names the viewer as the observer, and the destructor removes them by
    // it.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(
        VeskPusherClient::DropUpdatedNotification,
        [this](const Notification& notification) { pusherDidUpdateDrop(notification); }, this);
    // This name is a literal and has to match the poster's spelling exactly; a difference would
    // still compile, but the handler would not run.
    center.addObserver(
        QStringLiteral("VeskPusherDropCreatedNotification"),
        [this](const Notification& notification) { pusherDidCreateDrop(notification); }, this);
    center.addObserver(
        VeskUpload::CompletedNotification,
        [this](const Notification& notification) { uploadCompleted(notification); }, this);
    center.addObserver(
        VeskUpload::ProgressedNotification,
        [this](const Notification& notification) { uploadProgressed(notification); }, this);
    center.addObserver(
        QStringLiteral("VeskPusherCollectionDeletedNotification"),
        [this](const Notification&) {
            // The reload goes through the main thread's queue and can come due after the viewer is
            // destroyed. The QPointer then reads null and the block does nothing.
            QPointer<ViewerContentViewController> self(this);
            Dispatch::onMainThread([self] {
                if (self)
                    self->reloadCollections();
            });
        },
        this);
}

ViewerContentViewController::~ViewerContentViewController()
{
    // Comes first, so that no notification reaches the viewer while the rest of it is taken apart.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_zoomTools)
        delete m_zoomTools.data();
    // The scroll view is disconnected before the document is cleared: addCanvas tied its
    // documentLayoutChanged to magnificationChanged, and a layout change caused by the clearing
    // would otherwise call into a viewer that is being destroyed.
    if (m_canvasViewController) {
        if (AnnotateScrollView* scroll = m_canvasViewController->scrollView())
            scroll->disconnect(this);
        m_canvasViewController->setDocument(nullptr);
    }
    // Child widgets are deleted later, by the QWidget base destructor, when this class's members
    // are already gone. Clearing the delegate here keeps the drag view from calling back in
    // between.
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
    // A click on the button leaves the keyboard focus where it was, so keys keep going to the
    // content.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(28);
    return button;
}

QWidget* makeLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain child QWidget does not paint its palette's Window colour by itself; without this
    // flag the line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.65f, 0.65f, 0.65f, 0.75f));
    line->setPalette(palette);
    return line;
}
} // namespace

// Creates the fixed widgets from top to bottom and leaves the ones that depend on the content
// hidden or disabled. addCanvas and buildContent turn them on later, so a new control needs its
// starting state set here.
void ViewerContentViewController::buildViews()
{
    setFocusPolicy(Qt::StrongFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The header strip: the title header and the drop's buttons.
    m_headerBox = new HeaderBox(this);
    m_headerBox->setObjectName(QStringLiteral("headerBox"));
    auto* header = new QHBoxLayout(m_headerBox);
    header->setContentsMargins(12, 6, 12, 6);
    header->setSpacing(6);
    // An empty holder for now: setUpView puts the drop's header item in it. The stretch of 1 below
    // gives it the header's spare width, which pushes the buttons to the right edge.
    m_titleDropView = new QWidget(m_headerBox);
    m_titleDropView->setObjectName(QStringLiteral("titleDropView"));
    m_titleDropView->setMinimumHeight(28);
    m_titleDropView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(m_titleDropView, 1);
    buildActionButtons(header);
    root->addWidget(m_headerBox);

    m_tableViewCollections = new QTableWidget(0, 1, this);
    m_tableViewCollections->setObjectName(QStringLiteral("tableViewCollections"));
    m_tableViewCollections->horizontalHeader()->hide();
    m_tableViewCollections->verticalHeader()->hide();
    m_tableViewCollections->horizontalHeader()->setStretchLastSection(true);
    m_tableViewCollections->verticalHeader()->setDefaultSectionSize(CollectionCellHeight);
    m_tableViewCollections->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableViewCollections->setFocusPolicy(Qt::NoFocus);
    m_tableViewCollections->setShowGrid(false);
    m_tableViewCollections->setFrameShape(QFrame::NoFrame);
    // With no rows the list takes no height at all. reloadCollections sets the real height once
    // the collections are known.
    m_tableViewCollections->setFixedHeight(0);
    root->addWidget(m_tableViewCollections);
    m_topLineView = makeLine(this);
    root->addWidget(m_topLineView);

    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    m_leftToolBarContentView = new QWidget(this);
    m_leftToolBarContentView->setObjectName(QStringLiteral("leftToolBarContentView"));
    // A fixed width serves as both minimum and maximum, which is what leftToolBarWidth relies on.
    // buildContent narrows it for content other than the canvas.
    m_leftToolBarContentView->setFixedWidth(LeftToolBarWidth);
    m_leftToolBarContentView->hide();
    m_annotateContentView = new QWidget(this);
    m_annotateContentView->setObjectName(QStringLiteral("annotateContentView"));
    m_annotateContentView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // addVideoEditor casts this layout back to QVBoxLayout, so its type must not change without
    // changing that cast.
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
    // Both buttons start disabled as well as hidden. addCanvas shows them but does not enable
    // them, as a fresh canvas has nothing to undo yet.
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
    // Zooming needs a scroll view, and there is none until addCanvas creates the canvas; that is
    // where both buttons are enabled.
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
    // The same size as the drag image, so that the handle covers the whole of it and no press
    // lands beside the handle.
    m_draggingView->setGeometry(0, 0, DragHandleWidth, DragHandleHeight);
    m_draggingView->setPixmap(QPixmap());
    m_draggingView->hide();

    m_saveButtonImage = new QLabel(this);
    m_saveButtonImage->setObjectName(QStringLiteral("saveButtonImage"));
    // The window's main action: the application's primary button.
    auto* share = new VeskButton(QString(), this);
    share->setCell(std::make_unique<VeskDefaultButtonCell>());
    VeskButtonStyleHelper::setVeskPrimaryStyle(share);
    m_saveDropButton = share;
    m_saveDropButton->setObjectName(QStringLiteral("saveDropButton"));
    m_saveDropButton->setMinimumSize(96, 28);
    // The button acts on the press, as the viewer's buttons do.
    connect(m_saveDropButton, &QPushButton::pressed, this, [this] { save(m_saveDropButton); });
    // Added to no layout, so it takes no room in the window; buildContent hides it again for the
    // drop it builds.
    m_annotationWindowAfterDrop = new QWidget(this);
    m_annotationWindowAfterDrop->setObjectName(QStringLiteral("annotationWindowAfterDrop"));
    m_annotationWindowAfterDrop->hide();

    bar->addWidget(m_undoButton);
    bar->addWidget(m_redoButton);
    // This stretch and the equal one after the zoom buttons share the spare width evenly, which
    // holds the zoom group between the undo buttons and the share controls.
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

// Fills the right side of the header. The buttons act on pressed, not clicked, so the action runs
// as the mouse goes down and moving off the button before the release does not cancel it.
void ViewerContentViewController::buildActionButtons(QHBoxLayout* bar)
{
    // Created without text: refreshFavoriteImage at the end of this method gives it its star, and
    // must therefore run after the button exists.
    m_favoriteButton = makeBarButton(QString(), QStringLiteral("Favorite"), m_headerBox);
    m_favoriteButton->setObjectName(QStringLiteral("favoriteButton"));
    connect(m_favoriteButton, &QPushButton::pressed, this,
            [this] { favoriteButtonClicked(m_favoriteButton); });
    m_privacyButton =
        makeBarButton(QStringLiteral("Privacy"), QStringLiteral("Privacy and expiry"), m_headerBox);
    m_privacyButton->setObjectName(QStringLiteral("privacyButton"));
    connect(m_privacyButton, &QPushButton::pressed, this,
            [this] { privacyAndExpirationButtonClicked(m_privacyButton); });
    m_addToCollectionsButton =
        makeBarButton(QStringLiteral("Collections"), QStringLiteral("Add to collections"), m_headerBox);
    m_addToCollectionsButton->setObjectName(QStringLiteral("addToCollectionsButton"));
    connect(m_addToCollectionsButton, &QPushButton::pressed, this,
            [this] { addToCollectionsButtonClicked(m_addToCollectionsButton); });
    m_moreButton = makeBarButton(QStringLiteral("…"), QStringLiteral("More"), m_headerBox);
    m_moreButton->setObjectName(QStringLiteral("moreButton"));
    connect(m_moreButton, &QPushButton::pressed, this,
            [this] { showContextualMenuWithCopyLinks(m_moreButton); });
    m_settingsButton = makeBarButton(QStringLiteral("⚙"), QStringLiteral("Settings"), m_headerBox);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    connect(m_settingsButton, &QPushButton::pressed, this, [this] { toggleSettings(m_settingsButton); });
    for (QPushButton* button :
         {m_favoriteButton, m_privacyButton, m_addToCollectionsButton, m_moreButton, m_settingsButton})
        bar->addWidget(button);
    refreshFavoriteImage();
}

// Called once when the views are built and again for the drop's content, so the button returns to
// its standard title and font at that point.
void ViewerContentViewController::configureShareButton()
{
    m_saveDropButton->setText(ShareTitle);
    QFont font = m_saveDropButton->font();
    font.setPointSizeF(13);
    m_saveDropButton->setFont(font);
}

int ViewerContentViewController::leftToolBarWidth() const
{
    // setFixedWidth stores the width as the maximum too, so this gives the configured width even
    // while the tool bar is hidden or not yet laid out, when width() could say something else.
    return m_leftToolBarContentView->maximumWidth();
}

// ---- The drop

void ViewerContentViewController::setDrop(const VSKDropRef& drop)
{
    // Content is built once, for the first drop that arrives while no delegate is set. After that,
    // or with a delegate, the new drop is stored and the content widgets stay as they are. A null
    // first drop leaves m_hasDrop false, so the next real drop can still build the content.
    if (m_hasDrop || m_delegate) {
        m_drop = drop;
    } else {
        // Stored before buildContent runs, because setUpView at its end asks drop() for the drop
        // instead of taking it as an argument.
        m_drop = drop;
        m_hasDrop = static_cast<bool>(drop);
        if (drop)
            buildContent(drop);
    }
    // The parameter hides the method of the same name, hence the explicit this.
    const VSKDropRef shown = this->drop();
    // The header needs a slug or a drop from annotate. For example, a picture with an empty slug
    // that is not from annotate leaves the header dimmed, and the same picture with a slug enables
    // it.
    updateUIInteractions((shown && !shown->slug().isEmpty()) || (drop && drop->isFromAnnotate()));
    scheduleCollectionsRefresh();
    QPointer<ViewerContentViewController> self(this);
    Dispatch::onMainThread([self] {
        if (!self)
            return;
        self->refreshZoomControls();
        self->refreshFavoriteImage();
        self->addMenuWithOldVersions();
    });
}

void ViewerContentViewController::buildContent(const VSKDropRef& drop)
{
    m_isFromAnnotate = drop->isFromAnnotate();
    m_annotationWindowAfterDrop->setVisible(false);
    // A file no decoder reads gets the placeholder with Download.
    const Content content = contentFor(drop);
    // contentFor sends a drop from annotate to the canvas whatever its file is, so isImage is
    // asked as well before the drag image and its handle show.
    const bool isImage = content == Content::Canvas && drop->isImage();
    m_dragImageView->setVisible(isImage);
    m_draggingView->setVisible(isImage);
    updateUIInteractions(!drop->slug().isEmpty() || m_isFromAnnotate);
    Log::info(QStringLiteral("[viewer] %1 shows in the %2")
                  .arg(drop->name(), content == Content::Canvas        ? QStringLiteral("canvas")
                                     : content == Content::VideoEditor ? QStringLiteral("trim editor")
                                                                       : QStringLiteral("placeholder")));
    if (content == Content::Canvas)
        addCanvas();
    else if (content == Content::VideoEditor)
        addVideoEditor(drop);
    else
        addPlaceholder(drop);
    // Tests the choice made by contentFor, not what finally shows: when the trim editor fails to
    // load and addVideoEditor falls back to the placeholder, the narrow width applies just the
    // same.
    if (content != Content::Canvas)
        m_leftToolBarContentView->setFixedWidth(NarrowLeftToolBarWidth);
    configureShareButton();
    setUpView();
}

// Chooses the view by the drop's kind first and then by whether its file can be read. A file that
// is not on disk yet gets the benefit of the doubt, since there is nothing to test; the
// placeholder is for files that are there but fail the test, and for other kinds.
ViewerContentViewController::Content ViewerContentViewController::contentFor(const VSKDropRef& drop)
{
    if (drop->isFromAnnotate())
        return Content::Canvas;
    const QUrl local = drop->localURL().isEmpty() ? drop->prepareCacheURL() : drop->localURL();
    // A URL that is not a local file becomes an empty path, which counts as not on disk. isFile
    // below also turns down a directory.
    const QString file = local.isLocalFile() ? local.toLocalFile() : QString();
    const bool onDisk = !file.isEmpty() && QFileInfo(file).isFile();
    // The || binds tighter than the ?:, so this reads (not on disk or readable) ? Canvas :
    // Placeholder. A picture still to be fetched gives Canvas; a file on disk that holds plain
    // text under a picture's name gives Placeholder.
    if (drop->isImage())
        return !onDisk || QImageReader(file).canRead() ? Content::Canvas : Content::Placeholder;
    if (drop->isVideo() || drop->isAudio()) {
        if (!onDisk)
            return Content::VideoEditor;
        const auto info = VeskMediaInfo::read(file);
        // Media that cannot be read, or that reports a duration of 0 ms, has nothing to trim and
        // gets the placeholder; 1 ms is enough for the editor.
        return info && info->durationMs > 0 ? Content::VideoEditor : Content::Placeholder;
    }
    return Content::Placeholder;
}

void ViewerContentViewController::setUpView()
{
    auto* item = new MainDropItemView(drop(), m_titleDropView);
    item->setObjectName(QStringLiteral("headerItem"));
    item->setGeometry(m_titleDropView->rect());
    // A widget can hold one layout, so it is created on the first run and reused after that. The
    // geometry set above covers the time until the layout places the item.
    if (!m_titleDropView->layout()) {
        auto* layout = new QHBoxLayout(m_titleDropView);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_titleDropView->layout()->addWidget(item);
    item->setDelegate(this);
    item->show();
}

// The search goes by type, because the children of the title area also include the layout that
// setUpView adds. Null until setUpView has run.
MainDropItemView* ViewerContentViewController::headerItem() const
{
    // The header is always the first child of the title area.
    for (QObject* child : m_titleDropView->children()) {
        if (auto* item = qobject_cast<MainDropItemView*>(child))
            return item;
    }
    return nullptr;
}

void ViewerContentViewController::didTapEnterKey()
{
    if (m_delegate)
        m_delegate->enterTapped();
}

void ViewerContentViewController::updateUIInteractions(bool enabled)
{
    m_headerBox->setIsEnabled(enabled);
    // Dimmed through an opacity effect only while it takes no clicks: inside
    // one, a button that repaints alone (after a window over it went) comes
    // out blank.
    if (enabled) {
        // Qt deletes the installed effect when it is replaced or set to null, so there is nothing
        // to free here.
        m_headerBox->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(m_headerBox);
    effect->setOpacity(0.3);
    // The header box takes ownership of the effect and drops the one before it. Repeated calls
    // with false therefore do not add up: the opacity stays 0.3 and does not sink to 0.09.
    m_headerBox->setGraphicsEffect(effect);
}

void ViewerContentViewController::addCanvas()
{
    m_canvasViewController = std::make_unique<AnnotationCanvasViewController>();
    QWidget* canvas = m_canvasViewController->view();
    // Adding the view to the layout makes it a child of the content area, while the controller
    // belongs to m_canvasViewController.
    m_annotateContentView->layout()->addWidget(canvas);
    // Keeps the viewer's zoom display in step with the canvas. The destructor cuts this connection
    // before it clears the document.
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

// Shows the drop in the trim editor, or in the placeholder when the editor cannot be created. A
// customFile takes the place of the drop's own file; buildContent passes none, so there the editor
// gets localURL, which is set to the cache's place first if the drop is not cached.
void ViewerContentViewController::addVideoEditor(const VSKDropRef& drop, const QUrl& customFile)
{
    // The drop's file where it is; the cache's place when it has none there.
    if (customFile.isEmpty() && !drop->isCached())
        drop->setLocalURL(drop->prepareCacheURL());
    // The editor comes from the video editor module, loaded with the first
    // movie; without it the drop shows as any other file, and an alert says
    // why (the log has the loader's reason).
    VideoEditor* const editor = VideoEditorLoader::createVideoEditor(drop, m_annotateContentView);
    if (!editor) {
        Log::error(QStringLiteral("[viewer] %1 cannot show in the trim editor: %2")
                       .arg(drop->name(), VideoEditorLoader::errorString()));
        addPlaceholder(drop);
        // The alert is a sheet and needs a window on screen. If the viewer is not visible yet, the
        // flag keeps the alert due for a later call of showVideoEditorAlert.
        m_videoEditorAlertPending = true;
        if (isVisible())
            showVideoEditorAlert();
        return;
    }
    QWidget* const widget = editor->editorWidget();
    widget->setObjectName(QStringLiteral("videoEditController"));
    editor->setCustomAnnotationURLWithUrl(customFile.isEmpty() ? drop->localURL() : customFile);
    m_videoEditorWidget = widget;
    m_videoEditor = editor;
    m_videoSaveHandler = std::make_unique<ViewerContentVideoSaveHandler>(editor);
    // A plain pointer into the handler that m_videoSaveHandler owns, so the two have to be
    // replaced or cleared together.
    m_saveDelegate = m_videoSaveHandler.get();
    auto* layout = static_cast<QVBoxLayout*>(m_annotateContentView->layout());
    // The standard spacing around the editor, on a black ground.
    layout->setContentsMargins(8, 8, 8, 8);
    // Without this flag the black Window colour set below would not be painted and the margins
    // would show the parent's background.
    m_annotateContentView->setAutoFillBackground(true);
    QPalette palette = m_annotateContentView->palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_annotateContentView->setPalette(palette);
    layout->addWidget(widget);
}

void ViewerContentViewController::showVideoEditorAlert()
{
    if (!m_videoEditorAlertPending)
        return;
    // Cleared before the alert goes up, so a second call, even one made while the sheet opens,
    // does not show it again.
    m_videoEditorAlertPending = false;
    Log::info(QStringLiteral("[viewer] alert: the video editor could not open"));
    auto alert = std::make_unique<KivraAlert>();
    alert->setMessageText(tr("The Video Editor Could Not Open"));
    alert->setInformativeText(tr("Kivra could not load its video editor. Reinstall Kivra and try again."));
    alert->setAlertStyle(KivraAlert::Warning);
    // release() gives up ownership, so the alert is not destroyed when this method returns and the
    // sheet can stay open.
    alert.release()->beginSheetModalForWindow(window());
}

void ViewerContentViewController::addPlaceholder(const VSKDropRef& drop)
{
    auto* placeholder = new VeskFileExtensionView(drop, true, m_annotateContentView);
    placeholder->setObjectName(QStringLiteral("placeholderView"));
    m_placeholderView = placeholder;
    m_annotateContentView->layout()->addWidget(placeholder);
}

void ViewerContentViewController::refreshZoomControls()
{
    const VSKDropRef shown = drop();
    // Zoom is for still pictures and for drops from annotate. A PNG keeps the controls; a GIF
    // keeps them just when it is from annotate; a movie that is not from annotate, or no drop at
    // all, hides them.
    const bool keep = shown && ((shown->isImage() && !shown->isGif()) || shown->isFromAnnotate());
    m_zoomInButton->setVisible(keep);
    m_zoomOutButton->setVisible(keep);
    m_zoomToggle->setVisible(keep);
}

void ViewerContentViewController::refreshFavoriteImage()
{
    const VSKDropRef shown = drop();
    // The image name and the button's star come from the same test and have to change together, as
    // favoriteImageName reports the state by the name.
    m_favoriteImageName =
        shown && shown->isFavorite() ? QStringLiteral("star_filled") : QStringLiteral("star_empty");
    m_favoriteButton->setText(shown && shown->isFavorite() ? QStringLiteral("★") : QStringLiteral("☆"));
}

QString ViewerContentViewController::favoriteImageName() const
{
    return m_favoriteImageName;
}

void ViewerContentViewController::setDragImageEnabled(bool enabled)
{
    // The image and the handle lying on it are switched together; the handle is what takes the
    // press, so disabling the image alone would not stop a drag.
    m_dragImageView->setEnabled(enabled);
    m_draggingView->setEnabled(enabled);
}

// ---- Collections

void ViewerContentViewController::scheduleCollectionsRefresh()
{
    QPointer<ViewerContentViewController> self(this);
    // The drop is read when the timer fires, not when it is set, so two quick calls of setDrop
    // both ask for the drop shown last. With this as the context object, Qt drops the timer if the
    // viewer is destroyed first.
    QTimer::singleShot(CollectionsRefreshDelayMs, this, [self] {
        const VSKDropRef shown = self ? self->drop() : VSKDropRef();
        if (!shown || shown->slug().isEmpty())
            return;
        VSKAPIv5::shared().getDropWithId(
            shown->slug(), [self](VSKAPIv5::DropRecord answer, std::optional<PlatformError> error) {
                // On a failed or empty answer the collections already shown stay as they are.
                if (error || !answer)
                    return;
                // Widgets may be touched on the main thread alone, so the answer is carried there.
                // It is captured by value, which keeps it alive until the block runs.
                Dispatch::onMainThread([self, answer] {
                    const VSKDropRef current = self ? self->drop() : VSKDropRef();
                    if (!current)
                        return;
                    current->setCollections(answer->collections());
                    self->reloadCollections();
                });
            });
    });
}

void ViewerContentViewController::reloadCollections()
{
    const VSKDropRef shown = drop();
    const QList<VSKDropRef> collections = shown ? shown->collections() : QList<VSKDropRef>();
    const int count = int(collections.size());
    // The list grows by one CollectionRowHeight for each collection up to CollectionsMaxRows; one
    // more than that and the height stays at CollectionsMaxHeight, with the table scrolling. With
    // no collections the height is 0 and the list disappears.
    m_tableViewCollections->setFixedHeight(count > CollectionsMaxRows ? CollectionsMaxHeight
                                                                      : CollectionRowHeight * count);
    m_tableViewCollections->clearContents();
    m_tableViewCollections->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        auto* cell = new VeskCollectionView(m_tableViewCollections);
        cell->setObjectName(QStringLiteral("CollectionCell"));
        cell->setIndex(row);
        cell->setDelegate(this);
        // A null entry gets an empty name but keeps its row, so that the cell's index stays equal
        // to its place in the collections.
        cell->collectionName()->setText(collections.at(row) ? collections.at(row)->name() : QString());
        m_tableViewCollections->setRowHeight(row, CollectionCellHeight);
        // The table takes ownership of the cell and deletes the one that held this row before, so
        // repeated reloads do not pile up widgets.
        m_tableViewCollections->setCellWidget(row, 0, cell);
    }
}

int ViewerContentViewController::collectionsListHeight() const
{
    // The maximum is the value given to setFixedHeight, so it is right even before the layout has
    // applied it.
    return m_tableViewCollections->maximumHeight();
}

// ---- The window around the viewer

AnnotateContentViewControllerDelegate* ViewerContentViewController::windowController() const
{
    if (m_delegate)
        return m_delegate;
    // The fallback for a viewer without a delegate: the window's core, if it also implements the
    // delegate interface. A window with no core and a core of another type both give null, so
    // callers have to check.
    return dynamic_cast<AnnotateContentViewControllerDelegate*>(AnnotateWindowCore::forWindow(window()));
}

Document* ViewerContentViewController::windowDocument() const
{
    // Three sources in order: the controller's current document, the window core's document, and
    // last the viewer's own m_document. A source that exists but has no document is passed over.
    if (AnnotateContentViewControllerDelegate* controller = windowController();
        controller && controller->currentDocument())
        return controller->currentDocument();
    if (const AnnotateWindowCore* core = AnnotateWindowCore::forWindow(window()); core && core->document())
        return core->document();
    return m_document;
}

QMenuBar* ViewerContentViewController::windowMenuBar() const
{
    QWidget* host = window();
    // QMainWindow::menuBar() creates an empty menu bar when there is none, so this branch does not
    // return null and may add a bar to the window. Other windows are searched through their whole
    // child tree and can give null.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(host))
        return mainWindow->menuBar();
    return host ? host->findChild<QMenuBar*>() : nullptr;
}

QMenu* ViewerContentViewController::windowMenu(const QString& title) const
{
    QMenuBar* bar = windowMenuBar();
    if (!bar)
        return nullptr;
    for (QAction* action : bar->actions()) {
        // The title must match the action's text exactly, including any mnemonic mark: "File" does
        // not find a menu titled "&File". Actions without a menu are skipped.
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

void ViewerContentViewController::didBecomeKey()
{
    // setDrop queues the same call, so addMenuWithOldVersions has to cope with running more than
    // once for one drop.
    addMenuWithOldVersions();
}
