#pragma once

#include "foundation/RequestVideoFeature.h"

#include <QWidget>

class RequestVideoView;

// Hosts one request-content form in the main window's sheet and keeps the
// feature object that goes with it. Made by RequestVideoWrapper::makeController
// only; each one shows a form with fresh initial values. The sheet cannot be
// resized: it keeps the size its content asks for.
class RequestVideoViewController : public QWidget
{
    Q_OBJECT
public:
    explicit RequestVideoViewController(QWidget* parent = nullptr);

    RequestVideoView* rootView() const { return m_rootView; }
    const RequestVideoFeature& requestVideoFeature() const { return m_requestVideoFeature; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void viewWillAppear();

    RequestVideoFeature m_requestVideoFeature;
    RequestVideoView* m_rootView = nullptr;
};
