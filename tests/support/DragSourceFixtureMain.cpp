// Another application's drag for the whole-application tests under Xvfb: a
// 200 x 100 window at (20, 500) titled "Drag source"; a press in it starts a
// drag holding the text of the first argument as "text/plain", or, with
// "--format <mime type>", those bytes under that type only. Standard output,
// one line each: "ready", then "ended <copy|move|link|ignore>" after each drag.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include <cstdio>

namespace {
void answer(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class DragSource : public QWidget
{
public:
    DragSource(QString format, QByteArray content)
        : m_format(std::move(format)), m_content(std::move(content))
    {
        setWindowTitle(QStringLiteral("Drag source"));
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::darkBlue);
        setPalette(colours);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        if (m_format.isEmpty())
            mime->setText(QString::fromUtf8(m_content));
        else
            mime->setData(m_format, m_content);
        drag->setMimeData(mime);
        const Qt::DropAction result = drag->exec(Qt::CopyAction);
        answer(QStringLiteral("ended %1")
                   .arg(result == Qt::CopyAction   ? QStringLiteral("copy")
                        : result == Qt::MoveAction ? QStringLiteral("move")
                        : result == Qt::LinkAction ? QStringLiteral("link")
                                                   : QStringLiteral("ignore")));
    }

private:
    QString m_format;
    QByteArray m_content;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString format;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--format")) {
        format = arguments.at(1);
        arguments = arguments.mid(2);
    }
    DragSource window(format, arguments.value(0).toUtf8());
    window.setGeometry(20, 500, 200, 100);
    window.show();
    answer(QStringLiteral("ready"));
    return app.exec();
}
