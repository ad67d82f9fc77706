#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// What shows in place of a list of collections while it loads ("loading":
// the spinner) or when it is empty ("No collections"). Starts hidden; the
// views that use it keep the label hidden exactly while the spinner shows.
class CollectionsLoadingView : public QWidget
{
    Q_OBJECT

public:
    explicit CollectionsLoadingView(QWidget* parent = nullptr);

    // Made on first read, hidden.
    QProgressBar* loadingIndicator();
    QLabel* noResultsTextField();

    // The states the users set: loading, empty, or the list shown (hidden).
    void showLoading();
    void showEmpty();
    void showList();
    // Starts or stops the spinner's motion without showing or hiding it.
    void setSpinning(bool spinning);
    bool isSpinning() const;

private:
    QProgressBar* m_loadingIndicator = nullptr;
    bool m_spinning = false;
    QLabel* m_noResultsTextField = nullptr;
};
