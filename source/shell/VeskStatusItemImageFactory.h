#pragma once

#include "shell/VeskStatusItemState.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Names the status item's images for each icon state and draws them. Every
// image is drawn with QPainter at `iconSize()` pixels; the progress images
// follow the selection and the light or dark palette.
class VeskStatusItemImageFactory
{
public:
    VeskStatusItemImageFactory();

    static QSize iconSize() { return {22, 22}; }

    QImage imageForState(VeskStatusItemState state) const;
    QImage imageForIndeterminateProgressIdx(int index) const;
    QImage imageProgressFill() const { return m_progressFillImage; }
    QImage imageProgressEmpty() const { return m_progressEmptyImage; }
    QImage imageProgressMask() const;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // Whether a recording runs; while it does the progress state shows the
    // default image. Without an answer nothing is recording.
    void setIsRecording(std::function<bool()> isRecording) { m_isRecording = std::move(isRecording); }

    // The drawn image of that name; a null image for an unknown name.
    QImage imageNamed(const QString& name) const;

private:
    QHash<int, QString> m_stateImages;
    bool m_selected = false;
    QImage m_progressFillImage;
    QImage m_progressEmptyImage;
    std::function<bool()> m_isRecording;
};
