// The actions list in a real window for the tests under Xvfb: the list at the
// screen's origin, sized to show every row. Standard output, one line each:
// "rows <x> <top0> <top1> ..." (the rows' centre x and top y on the screen,
// row height 32) once shown, "order <id> <id> ..." after each reordering.
// "quit" on standard input ends it.
#include "foundation/VeskPreferences.h"
#include "mainwindow/actions/ActionsViewController.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
void answer(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    VeskPreferences::registerDefaults();
    ActionsViewController list;
    list.setWindowFlag(Qt::FramelessWindowHint);
    list.setGeometry(0, 0, ActionsViewController::FitWidth, 600);
    NotificationCenter::defaultCenter().addObserver(
        ActionNotifications::UpdateActionsToolBar, [](const Notification&) {
            QStringList ids;
            for (int id : VeskPreferences::actions())
                ids << QString::number(id);
            answer(QStringLiteral("order ") + ids.join(QLatin1Char(' ')));
        });
    list.show();
    QTimer::singleShot(500, &list, [&list] {
        QTableView* table = list.tableView();
        QStringList line{QStringLiteral("rows")};
        const QRect first = table->visualRect(table->model()->index(0, 0));
        line << QString::number(table->viewport()->mapToGlobal(first.center()).x());
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QRect rect = table->visualRect(table->model()->index(row, 0));
            line << QString::number(table->viewport()->mapToGlobal(rect.topLeft()).y());
        }
        answer(line.join(QLatin1Char(' ')));
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0 || QByteArray(buffer, int(count)).contains("quit"))
            app.quit();
    });
    return app.exec();
}
