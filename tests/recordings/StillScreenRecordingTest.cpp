#include "recordings/RecordingFixture.h"

#include <xcb/xcb.h>

namespace {
// The presentation times of the movie's video frames, in seconds.
QList<double> videoFrameTimes(const QString& path)
{
    const QByteArray text =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("frame=pts_time"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    QList<double> times;
    for (const QByteArray& line : text.split('\n'))
        if (!line.trimmed().isEmpty())
            times.append(line.trimmed().toDouble());
    return times;
}

bool near(const QColor& a, quint32 rgb, int tolerance = 60)
{
    const QColor b = QColor::fromRgb(rgb);
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

QColor centreOf(const QImage& frame)
{
    return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

struct StillCase
{
    const char* name;
    int changeAfterMs; // the window turns blue once after this long; negative: never
    int pauseMs;       // a pause in the middle of the recording; 0: none
    int recordMs;      // time recorded, pauses left out
};
} // namespace

class StillScreenRecordingTest : public RecordingFixture, public ::testing::WithParamInterface<StillCase>
{
};

// A screen that does not change (or changes once and then rests) still makes a
// movie as long as the time recorded: the frame before shows on until the
// next change or the stop, and is written again every second, so the movie
// has more than one frame and ends on a frame showing what was on screen at
// the stop.
TEST_P(StillScreenRecordingTest, TheMovieLastsAsLongAsTheRecording)
{
    const StillCase c = GetParam();
    const QRect area(40, 40, 160, 120);
    m_window = m_xvfb->createWindow(area.adjusted(-10, -10, 10, 10), 0xff0000, QStringLiteral("still"));
    ASSERT_TRUE(startAreaRecording(area).result());
    ASSERT_TRUE(waitUntil([] { return SCContext::sessionStartPTS().has_value(); }, 15000));
    const MediaTime start = *SCContext::sessionStartPTS();

    const int before = c.pauseMs > 0 ? c.recordMs / 2 : c.recordMs;
    if (c.changeAfterMs >= 0) {
        spin(c.changeAfterMs);
        const uint32_t blue = 0x0000ff;
        xcb_change_window_attributes(m_xvfb->connection(), m_window, XCB_CW_BACK_PIXEL, &blue);
        xcb_clear_area(m_xvfb->connection(), 0, m_window, 0, 0, 0, 0);
        xcb_flush(m_xvfb->connection());
        spin(before - c.changeAfterMs);
    } else {
        spin(before);
    }
    if (c.pauseMs > 0) {
        SCContext::pauseRecording();
        spin(c.pauseMs);
        SCContext::pauseRecording();
        spin(c.recordMs - before);
    }
    const double recorded = (monotonicNow() - start).seconds() - SCContext::timeOffset().seconds();
    const QString path = stopRecording();

    const ProbedMovie movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    EXPECT_NEAR(movie.duration, recorded, 0.25) << c.name;
    EXPECT_TRUE(moviePlays(path));
    const QList<double> times = videoFrameTimes(path);
    EXPECT_GE(times.size(), int(recorded) - 1) << "a still screen is written again every second";
    EXPECT_GT(times.size(), 1);
    for (int i = 1; i < times.size(); ++i)
        EXPECT_LT(times[i] - times[i - 1], 1.3) << "frame " << i << " of " << c.name;

    const quint32 first = 0xff0000;
    const quint32 last = c.changeAfterMs >= 0 ? 0x0000ff : 0xff0000;
    EXPECT_TRUE(near(centreOf(frameAt(path, 0)), first)) << c.name;
    const QColor end = centreOf(frameAt(path, std::max(0.0, movie.duration - 0.15)));
    EXPECT_TRUE(near(end, last)) << c.name << ": the end shows " << end.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, StillScreenRecordingTest,
                         ::testing::Values(StillCase{"still", -1, 0, 4000},
                                           StillCase{"changes once, then rests", 800, 0, 4000},
                                           StillCase{"still across a pause", -1, 2000, 3000}),
                         [](const ::testing::TestParamInfo<StillCase>& info) {
                             switch (info.index) {
                             case 0:
                                 return std::string("Still");
                             case 1:
                                 return std::string("ChangesOnceThenRests");
                             default:
                                 return std::string("StillAcrossAPause");
                             }
                         });
