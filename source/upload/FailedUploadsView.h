#pragma once

#include <QWidget>

// A plain view of the failed-uploads layout; hover events end here.
class FailedUploadsView final : public QWidget
{
    Q_OBJECT
public:
    explicit FailedUploadsView(QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
