/*
 * Stacks a busy bar and a "No collections" label in one place and switches between them.
 * showLoading() and showEmpty() each set the view, the bar and the label together, while
 * setSpinning() touches only the motion, for callers that show and hide the parts themselves. The
 * parts are made on first use, which the constructor triggers.
 */
#include "dropsui/collections/CollectionsLoadingView.h"

#include "dropsui/collections/EmptyStateLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

CollectionsLoadingView::CollectionsLoadingView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    // Both widgets share grid cell 0,0, so they appear at the same centre.
    layout->addWidget(noResultsTextField(), 0, 0, Qt::AlignCenter);
    layout->addWidget(loadingIndicator(), 0, 0, Qt::AlignCenter);
    hide();
}

QProgressBar* CollectionsLoadingView::loadingIndicator()
{
    if (!m_loadingIndicator) {
        // A busy bar stands for the spinning indicator: it moves only while
        // its range is empty.
        m_loadingIndicator = new QProgressBar(this);
        m_loadingIndicator->setTextVisible(false);
        m_loadingIndicator->setFixedWidth(120);
        m_loadingIndicator->setRange(0, 1);
        m_loadingIndicator->hide();
    }
    return m_loadingIndicator;
}

QLabel* CollectionsLoadingView::noResultsTextField()
{
    if (!m_noResultsTextField) {
        // The label arrives without a parent; setParent() gives it to this view, which then
        // deletes it.
        m_noResultsTextField = makeEmptyStateLabel();
        m_noResultsTextField->setParent(this);
        m_noResultsTextField->setText(QStringLiteral("No collections"));
        m_noResultsTextField->hide();
    }
    return m_noResultsTextField;
}

void CollectionsLoadingView::showLoading()
{
    show();
    loadingIndicator()->setRange(0, 0);
    loadingIndicator()->show();
    m_spinning = true;
    noResultsTextField()->hide();
}

void CollectionsLoadingView::showEmpty()
{
    show();
    loadingIndicator()->setRange(0, 1);
    loadingIndicator()->hide();
    m_spinning = false;
    noResultsTextField()->show();
}

void CollectionsLoadingView::showList()
{
    // Only the container hides; the bar and the label keep their own states for the next show().
    hide();
}

void CollectionsLoadingView::setSpinning(bool spinning)
{
    loadingIndicator()->setRange(0, spinning ? 0 : 1);
    m_spinning = spinning;
}

bool CollectionsLoadingView::isSpinning() const
{
    return m_spinning;
}
