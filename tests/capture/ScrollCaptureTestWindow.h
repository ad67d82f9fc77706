#pragma once

// A scrollable window for scrolling-capture tests without a display: a tall
// picture whose every row is different (its colour encodes the row) with a
// number every 100 rows, a viewport over it that wheel notches move, and a
// grabber that photographs the viewport. Any thread.

#include "support/ScrollFixturePicture.h"

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>

class ScrollCaptureTestWindow
{
public:
    ScrollCaptureTestWindow(const QRect& viewport, int pageHeight, int pixelsPerNotch)
        : m_viewport(viewport), m_perNotch(pixelsPerNotch), m_page(picture(viewport.width(), pageHeight))
    {
    }

    static QImage picture(int width, int height) { return scrollFixturePicture(width, height); }

    const QImage& page() const { return m_page; }
    int offset() const
    {
        QMutexLocker locker(&m_lock);
        return m_offset;
    }
    int notches() const
    {
        QMutexLocker locker(&m_lock);
        return m_notches;
    }
    void setClosed(bool closed)
    {
        QMutexLocker locker(&m_lock);
        m_closed = closed;
    }

    // Scrolls; less at the end of the page.
    bool notch(int count)
    {
        QMutexLocker locker(&m_lock);
        m_notches += count;
        m_offset = std::min(m_offset + count * m_perNotch, m_page.height() - m_viewport.height());
        return true;
    }

    // Photographs a screen rectangle inside the viewport.
    bool grab(const QRect& rect, const QString& path, QString* why)
    {
        QMutexLocker locker(&m_lock);
        if (m_closed || !m_viewport.contains(rect)) {
            *why = QStringLiteral("nothing there");
            return false;
        }
        const QImage shot = m_page.copy(rect.x() - m_viewport.x(), m_offset + rect.y() - m_viewport.y(),
                                        rect.width(), rect.height());
        return shot.save(path, "PNG");
    }

private:
    mutable QMutex m_lock;
    QRect m_viewport;
    int m_perNotch;
    QImage m_page;
    int m_offset = 0;
    int m_notches = 0;
    bool m_closed = false;
};
