/*
 * Runs the external screen capture tool and turns what it leaves on the clipboard into an upload
 * or an annotation. performScreenshot builds the command line, notes the pasteboard's change count
 * and starts the tool; toolExited compares the count again, so a run that wrote no image ends with
 * captured false. After a new image, a drop name is looked up among the on-screen windows, by area
 * for rectangle captures and by image size for window captures, and cleaned into a file name. The
 * rectangle, the window flag and the change count travel in the run's callback, so runs share no
 * state here beyond the hooks.
 */
#include "capture/VeskScreenshot.h"

#include "foundation/GeometryText.h"
#include "foundation/KivraConstants.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/desktop/Pasteboard.h"
#include "service/VeskSegmentEvent.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUpload.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cctype>

#include <cmath>

namespace {

// Interactive captures wait for the user; the others finish in moments.
constexpr int kInteractiveTimeLimitMs = 10 * 60 * 1000;
constexpr int kCaptureTimeLimitMs = 30 * 1000;
// A system capture this young is ended before one of our own starts.
constexpr int kRecentCaptureMs = 3000;

const QString kMenubar = QStringLiteral("Menubar");

// Percent-decoding that fails on a stray "%" or bytes that are not UTF-8.
std::optional<QString> removingPercentEncoding(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%') {
            decoded.append(utf8.at(i));
            continue;
        }
        // Two hex digits have to follow the "%". In "a%4" the sign is at index 1 and 1 + 2 reaches
        // the size 3, so the text is refused before anything is read past the end.
        if (i + 2 >= utf8.size() || !std::isxdigit(uchar(utf8.at(i + 1))) ||
            !std::isxdigit(uchar(utf8.at(i + 2))))
            return std::nullopt;
        decoded.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString result = decoder.decode(decoded);
    // The escapes are joined as bytes and decoded together, because one character may span several
    // of them: "%C3%A9" gives one letter, while a lone "%C3" is an error.
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

VeskScreenshot::Hooks& VeskScreenshot::hooks()
{
    static Hooks hooks;
    return hooks;
}

void VeskScreenshot::takeScreenshot()
{
    performScreenshot(Upload, Interactive);
}

void VeskScreenshot::takeScreenshotAndAnnotate()
{
    performScreenshot(Annotate, Interactive);
}

void VeskScreenshot::performScreenshot(unsigned action, unsigned option)
{
    performScreenshot(action, option, {});
}

// The number of custom arguments decides their meaning. None adds nothing; one is a rectangle, so
// 10.7, 20.2, 300.9, 200 becomes "-R10,20,300,200" with fractions cut off; two mean window mode,
// where the second is passed on as it is; three or more are taken whole. "-x" and "-c" follow in
// each case, and "-i" for the Interactive option.
QStringList VeskScreenshot::toolArguments(unsigned option, const QStringList& customArguments,
                                          QRectF* captureRect, bool* windowMode)
{
    QStringList arguments;
    QRectF rect;
    bool window = false;
    switch (customArguments.size()) {
    case 0:
        break;
    case 1: {
        rect = GeometryText::rectFromString(customArguments.constFirst());
        arguments.append(QStringLiteral("-R%1,%2,%3,%4")
                             .arg(qint64(std::trunc(rect.x())))
                             .arg(qint64(std::trunc(rect.y())))
                             .arg(qint64(std::trunc(rect.width())))
                             .arg(qint64(std::trunc(rect.height()))));
        break;
    }
    case 2:
        // The first entry, the rectangle text, is not parsed here, so a window capture reports an
        // empty rectangle unless the tool prints one itself.
        arguments.append(customArguments.at(1));
        window = true;
        break;
    default:
        arguments = customArguments;
        break;
    }
    arguments << QStringLiteral("-x") << QStringLiteral("-c");
    if (option == Interactive)
        arguments << QStringLiteral("-i");
    if (captureRect)
        *captureRect = rect;
    if (windowMode)
        *windowMode = window;
    return arguments;
}

// Scans the output line by line and keeps the last rectangle that matches. Output that is not
// valid UTF-8 yields nothing, and the caller then keeps the rectangle it asked for.
std::optional<QRectF> VeskScreenshot::captureRectFromOutput(const QByteArray& output)
{
    static const QRegularExpression pattern(
        QStringLiteral("^.*captureRect = \\(([0-9\\.]+), ([0-9\\.]+), ([0-9\\.]+), ([0-9\\.]+)\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        return std::nullopt;
    std::optional<QRectF> rect;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1String("captureRect")))
            continue;
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch())
            continue;
        rect = GeometryText::rectFromString(
            QStringLiteral("{{%1,%2},{%3,%4}}")
                .arg(match.captured(1), match.captured(2), match.captured(3), match.captured(4)));
    }
    return rect;
}

void VeskScreenshot::performScreenshot(unsigned action, unsigned option, const QStringList& customArguments,
                                       Completion completion)
{
    QRectF captureRect;
    bool windowMode = false;
    QStringList arguments = toolArguments(option, customArguments, &captureRect, &windowMode);
    // An upload's capture is encoded once, by the tool, as the upload sends it.
    if (const QString format = VeskPasteboardController::captureUploadFormat();
        action == Upload && !format.isEmpty())
        arguments << QStringLiteral("-t%1").arg(format);
    Pasteboard* pasteboard = Pasteboard::general();
    // Read before the tool starts: toolExited recognises a new image by this number having
    // changed. Read later, it could already include the capture, which would then count as nothing
    // captured.
    const qint64 changeCount = pasteboard ? pasteboard->changeCount() : -1;
    // Window mode gets the long limit too, since the user still has to pick the window.
    const int timeLimit = option == Interactive || windowMode ? kInteractiveTimeLimitMs : kCaptureTimeLimitMs;
    ScreenshotTool::shared().run(arguments, timeLimit,
                                 [action, option, captureRect, windowMode, changeCount,
                                  completion](const ScreenshotTool::Result& result) {
                                     toolExited(action, option, captureRect, windowMode, changeCount, result,
                                                completion);
                                 });
}

// Ends one run. A tool that failed to start is reported without toolDidExit, as nothing exited.
// Otherwise the hook runs first, then the pasteboard decides about success, and the completion
// comes last, after the hand-off. An action that is neither Upload nor Annotate leaves the image
// on the pasteboard and just reports it.
void VeskScreenshot::toolExited(unsigned action, unsigned option, QRectF captureRect, bool windowMode,
                                qint64 changeCount, const ScreenshotTool::Result& result,
                                const Completion& completion)
{
    Outcome outcome;
    outcome.windowMode = windowMode;
    outcome.error = result.errorText;
    if (result.status == ScreenshotTool::Result::FailedToStart) {
        Log::error(QStringLiteral(
                       "[screenshot] Exception raised when trying to take a screenshot. Will stop to avoid "
                       "crash. Exception info: %1")
                       .arg(result.errorText));
        if (completion)
            completion(outcome);
        return;
    }
    if (hooks().toolDidExit)
        hooks().toolDidExit();

    Pasteboard* pasteboard = Pasteboard::general();
    // An unmoved count means no new image, for example after a cancel. The outcome keeps the
    // tool's error text, so the completion can tell a failure from a cancel without a reason.
    if (!pasteboard || pasteboard->changeCount() == changeCount) {
        if (completion)
            completion(outcome);
        return;
    }
    outcome.captured = true;
    // The arrival of an image outweighs whatever the tool printed as an error.
    outcome.error.clear();
    // The rectangle the tool reports replaces the requested one; in an interactive capture none
    // was requested, so this is its one source.
    if (const auto parsed = captureRectFromOutput(result.output))
        captureRect = *parsed;
    outcome.captureRect = captureRect;

    QString name;
    // A whole-screen capture covers many windows, so no single title is looked up for it.
    if (option != WholeScreenOrWindow && !captureRect.isEmpty() &&
        VeskPreferences::shouldNameDropsUsingWindowTitles())
        name = resolveDropNameAndPID(captureRect).value(0);

    if (action == Upload) {
        const VeskSegmentEvent event =
            VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceScreenshot);
        // This replaces a name found by area, even when no window has the image's size; the name
        // is then empty.
        if (windowMode)
            name = comparePasteboardToOpenWindows(pasteboard).value_or(QString());
        // An empty name is none: the upload pipeline then names the image itself.
        if (name.isEmpty())
            name = QString();
        outcome.name = name;
        VeskPasteboardController::handlePasteboard(pasteboard, event, name);
    } else if (action == Annotate) {
        outcome.name = windowMode ? QString() : name;
        const VSKDropRef drop =
            VeskPasteboardController::imageDropFromContentsOfPasteboard(pasteboard, outcome.name);
        if (hooks().openInAnnotationEditor)
            hooks().openInAnnotationEditor(drop);
        else
            Log::warning(QStringLiteral("[screenshot] No annotation editor to open the capture in"));
        // The image stays on the clipboard, no longer counted as the user's.
        VeskPasteboardController::markAutomaticPasteboardWrite();
    }
    if (completion)
        completion(outcome);
}

void VeskScreenshot::killSystemScreenshot(std::function<void()> completion)
{
    // Only the tool this process started is ever ended, by its own process.
    ScreenshotTool::shared().endRecentlyStarted(kRecentCaptureMs, std::move(completion));
}

QStringList VeskScreenshot::resolveDropNameAndPID(const QRectF& rect)
{
    return resolveDropNameAndPID(rect, WindowList().onScreenWindows());
}

// Walks the windows in list order and takes the first normal-layer one that touches the area. A
// window whose name is not known ends the search with an empty title, so the title of a later
// window is not used for it; a window with an empty name or the name "Menubar" is passed over.
// Without a match, the owner of the last window that had one is returned.
QStringList VeskScreenshot::resolveDropNameAndPID(const QRectF& rect,
                                                  const QList<WindowList::Window>& windows)
{
    QString lastOwner;
    for (const WindowList::Window& window : windows) {
        if (!window.ownerName.isEmpty())
            lastOwner = window.ownerName;
        const QRectF bounds(window.bounds);
        if (window.layer != WindowList::NormalLayer || !(bounds == rect || bounds.intersects(rect)))
            continue;
        const QString pid = window.pid > 0 ? QString::number(window.pid) : QString();
        if (!window.hasName)
            return {QString(), pid, window.ownerName};
        if (window.name == kMenubar || window.name.isEmpty())
            continue;
        return {sanitizeFileNameString(window.name), pid, window.ownerName};
    }
    return {QString(), QString(), lastOwner};
}

QString VeskScreenshot::sanitizeFileNameString(const std::optional<QString>& string)
{
    QString name =
        string ? removingPercentEncoding(*string).value_or(QStringLiteral("Kivra")) : QStringLiteral("Kivra");
    // U+202F is a narrow no-break space; as a plain space it takes part in the collapsing of
    // double spaces below.
    name.replace(QChar(0x202F), QLatin1Char(' '));
    // The schemes go before the forbidden characters: once the colon was removed, "https:" would
    // no longer match and "https" would stay in the name.
    for (const char* scheme : {"http:", "https:", "file:"})
        name.remove(QLatin1String(scheme));
    static const QString forbidden = QStringLiteral("+:/\\?%*!|\"<>");
    name.removeIf([](QChar c) { return forbidden.contains(c); });
    // With a leading dot, the dots further on are replaced as well: ".a.txt" becomes "-a-txt".
    if (name.startsWith(QLatin1Char('.')))
        name.replace(QLatin1Char('.'), QLatin1Char('-'));
    // Names of up to 215 characters stay whole and longer ones are cut to 215. Collapsing and
    // trimming come afterwards, so the result may be shorter.
    if (name.size() > 214)
        name.truncate(215);
    // One pass halves a run of spaces, so it repeats: four become two, then one.
    while (name.contains(QLatin1String("  ")))
        name.replace(QLatin1String("  "), QLatin1String(" "));
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && isHorizontalSpace(name.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(name.at(end - 1)))
        --end;
    return VeskUpload::filenameWithType(name.mid(start, end - start));
}

std::optional<QString> VeskScreenshot::comparePasteboardToOpenWindows(const Pasteboard* pasteboard)
{
    const QImage image = pasteboard ? pasteboard->image() : QImage();
    if (image.isNull())
        return std::nullopt;
    if (!VeskPreferences::shouldNameDropsUsingWindowTitles())
        return std::nullopt;
    // The image size is divided by its pixel ratio to compare with window bounds: 1600x1200 pixels
    // at ratio 2 count as 800x600.
    return windowNameForImageSize(image.deviceIndependentSize().toSize(), WindowList().onScreenWindows());
}

// Matches by size alone, and the first fitting window in the list wins. An image of 868x668 fits a
// window of 800x600 with its shadow, or one of exactly 868x668.
std::optional<QString> VeskScreenshot::windowNameForImageSize(const QSize& size,
                                                              const QList<WindowList::Window>& windows)
{
    // A window capture with a drop shadow is 68 points larger than the window;
    // our own tool captures windows without one, at their exact size.
    const QSize shadowless = size - QSize(68, 68);
    for (const WindowList::Window& window : windows) {
        const QSize bounds = window.bounds.size();
        if ((bounds == shadowless || bounds == size) && window.name != kMenubar && !window.name.isEmpty())
            return sanitizeFileNameString(window.name);
    }
    return std::nullopt;
}
