#pragma once

// A private X server for tests that need real X11: Xvfb picks a free display
// number itself (-displayfd), so suites running side by side never collide.
// Windows are drawn straight through xcb with solid background colours, which
// the server paints itself, so no window manager or toolkit is involved.

#include "support/EndWithTest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>

class XvfbDisplay
{
public:
    // Starts Xvfb with one screen of the size; isRunning() says whether it came
    // up. A server that ends before a client reached it (another server took
    // the number it chose meanwhile) is started again, up to three times.
    explicit XvfbDisplay(int width = 1024, int height = 768)
    {
        for (int attempt = 0; attempt < 3 && !m_connection; ++attempt)
            start(width, height);
    }

    ~XvfbDisplay()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        stopServer();
    }

    bool isRunning() const { return m_connection != nullptr; }
    // ":<n>", for DISPLAY and xcb_connect.
    QByteArray name() const { return m_name; }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_screen->root; }

    // An environment for a child process on this display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // Runs the tests of this program that match the filter as a child on this
    // display, with the marker variable set so that they do their work there;
    // answers its output, and its exit code through exitCode (-1 when it did
    // not end within a minute or crashed).
    QByteArray runTestsHere(const char* marker, const QString& filter, int* exitCode) const
    {
        QProcessEnvironment env = environment();
        env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
        QProcess child;
        endWithTest(child);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
        const bool ended = child.waitForFinished(60000);
        if (!ended) {
            child.kill();
            child.waitForFinished(3000);
        }
        *exitCode = ended && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        return child.readAll();
    }

    xcb_atom_t atom(const char* name) const
    {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // A window filled with one colour (0xRRGGBB); a child of the root unless a
    // parent is given. Top-level windows are mapped with their title, pid and
    // WM_CLASS set when given.
    xcb_window_t createWindow(const QRect& rect, quint32 colour, const QString& title = {}, quint32 pid = 0,
                              const QByteArray& wmClass = {}, xcb_window_t parent = 0)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t values[] = {colour, 0};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, parent ? parent : root(),
                          int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                          uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        if (!title.isNull()) {
            const QByteArray utf8 = title.toUtf8();
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"),
                                atom("UTF8_STRING"), 8, uint32_t(utf8.size()), utf8.constData());
        }
        if (pid)
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (!wmClass.isEmpty())
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                                XCB_ATOM_STRING, 8, uint32_t(wmClass.size()), wmClass.constData());
        xcb_map_window(m_connection, window);
        sync();
        return window;
    }

    void setAtomListProperty(xcb_window_t window, const char* property, xcb_atom_t type,
                             const std::vector<uint32_t>& values)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                            uint32_t(values.size()), values.data());
        sync();
    }

    void raise(xcb_window_t window)
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        sync();
    }

    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(m_connection, window);
        sync();
    }

    // Waits until the server has handled every request sent so far.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // Runs xdotool on this display; answers its exit code (-1 when it did not run).
    int xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        endWithTest(tool);
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(10000))
            return -1;
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

private:
    void start(int width, int height)
    {
        stopServer();
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const int writeEnd = fds[1];
        endWithTest(m_process, [writeEnd] {
            dup2(writeEnd, 3);
            fcntl(3, F_SETFD, 0);
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-br"),
                         QStringLiteral("+extension"), QStringLiteral("XTEST")});
        close(writeEnd);
        QByteArray number;
        pollfd readable{fds[0], POLLIN, 0};
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && !number.endsWith('\n')) {
            if (poll(&readable, 1, 100) > 0) {
                char byte;
                if (read(fds[0], &byte, 1) != 1)
                    break;
                number.append(byte);
            }
        }
        close(fds[0]);
        if (!number.endsWith('\n'))
            return;
        m_name = ":" + number.trimmed();
        m_connection = xcb_connect(m_name.constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }

    void stopServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess m_process;
    QByteArray m_name;
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
};
