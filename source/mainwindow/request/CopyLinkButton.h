#pragma once

#include "mainwindow/request/CardPillButtonStyle.h"

#include <QAbstractButton>

// The pill-shaped "Copy" button of the request link: reads "Copied" while the
// copy is confirmed. The pointing hand shows while the pointer is over it.
class CopyLinkButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CopyLinkButton(QWidget* parent = nullptr);

    bool isCopied() const { return m_isCopied; }
    void setCopied(bool copied);
    const CardPillButtonStyle& pillStyle() const { return m_style; }

    QSize sizeHint() const override { return {56, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_isCopied = false;
    CardPillButtonStyle m_style{8};
};
