#pragma once

#include "annotate/VeskAnnotateToolButtonBase.h"

// A toolbar button whose image is drawn as a template (tinted) unless the
// button is off, enabled and in the active window; it follows activation of
// any window, its checked state and its enabled flag. Never takes the focus.
class ToolbarButton : public VeskAnnotateToolButtonBase
{
    Q_OBJECT
public:
    ToolbarButton(const QRect& frame, const QIcon& image, QWidget* parent = nullptr);
    ~ToolbarButton() override;

    // Whether the image is drawn as a template now.
    bool drawsTemplateImage() const { return m_template; }

protected:
    void changeEvent(QEvent* event) override;
    QIcon shownIcon() const override;

private:
    void updateImage();

    bool m_template = true;
};
