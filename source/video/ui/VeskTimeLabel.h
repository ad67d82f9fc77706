#pragma once

#include <QLabel>

// Minutes and seconds of a time in seconds: "0:07" for 7.9, "01:05" for 65,
// "60:00" for 3600. A zero minute count is the single character "0".
QString formattedTime(double seconds);

// A label that shows a time and, when there is one, a duration ("0:00/01:30").
// Times are integer milliseconds. The text changes only on updateText().
class VeskTimeLabel : public QLabel
{
    Q_OBJECT

public:
    explicit VeskTimeLabel(QWidget* parent = nullptr);

    qint64 duration() const { return m_duration; }
    void setDuration(qint64 milliseconds) { m_duration = milliseconds; }
    qint64 time() const { return m_time; }
    void setTime(qint64 milliseconds) { m_time = milliseconds; }

    void updateText();

signals:
    // After updateText set a new text.
    void textUpdated();

private:
    qint64 m_duration = 0;
    qint64 m_time = 0;
};
