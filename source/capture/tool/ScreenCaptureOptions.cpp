/*
 * Turns the argument list into a ScreenCaptureOptions, or into nothing plus a reason. One pass
 * walks the arguments and, inside each group, its letters; plain arguments are collected as files.
 * Checks on how flags combine come after the pass, so the order in which flags are given does not
 * matter to them. A flag with a value given twice keeps the last one.
 */
#include "capture/tool/ScreenCaptureOptions.h"

namespace {

// Needs exactly four whole numbers, with spaces around them allowed. x and y may be negative, as
// on a screen left of or above the origin; width and height must be at least 1.
std::optional<QRect> parseRect(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

} // namespace

std::optional<ScreenCaptureOptions> ScreenCaptureOptions::parse(const QStringList& arguments, QString* error)
{
    ScreenCaptureOptions options;
    auto fail = [error](const QString& reason) -> std::optional<ScreenCaptureOptions> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QStringList files;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" has no letter and counts as a file name.
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-'))) {
            files.append(argument);
            continue;
        }
        // In the switch, continue moves on to the next letter and break goes on to read a value:
        // in "-xR10,20,300,200" x sets silent, then R takes the rest.
        for (int j = 1; j < argument.size(); ++j) {
            const QChar letter = argument.at(j);
            switch (letter.unicode()) {
            case 'c':
                options.clipboard = true;
                continue;
            case 'x':
                options.silent = true;
                continue;
            case 'i':
                options.interactive = true;
                continue;
            case 'W':
                options.pickWindow = true;
                continue;
            case 'R':
            case 'T':
            case 't':
            case 'l':
                break;
            default:
                return fail(QStringLiteral("unknown option -%1").arg(letter));
            }
            // A letter with a value: the rest of this argument, else the next one.
            QString value = argument.mid(j + 1);
            if (value.isEmpty()) {
                if (i + 1 >= arguments.size())
                    return fail(QStringLiteral("-%1 needs a value").arg(letter));
                // Stepping i skips the value, so after "-xT" a following "5" is not taken for a
                // file.
                value = arguments.at(++i);
            }
            bool ok = false;
            if (letter == QLatin1Char('R')) {
                options.rect = parseRect(value);
                if (!options.rect)
                    return fail(
                        QStringLiteral("bad rectangle \"%1\" (want x,y,width,height with a size above 0)")
                            .arg(value));
            } else if (letter == QLatin1Char('T')) {
                options.delaySeconds = value.toInt(&ok);
                // At most 3600 seconds: the session multiplies this by 1000 in an int, and 3600000
                // fits.
                if (!ok || options.delaySeconds < 0 || options.delaySeconds > 3600)
                    return fail(QStringLiteral("bad delay \"%1\"").arg(value));
            } else if (letter == QLatin1Char('t')) {
                const QString format = value.toLower();
                options.formatGiven = true;
                if (format == QLatin1String("png") || format == QLatin1String("bmp"))
                    options.format = format;
                else if (format == QLatin1String("jpg") || format == QLatin1String("jpeg"))
                    options.format = QStringLiteral("jpg");
                else
                    return fail(QStringLiteral("unsupported format \"%1\"").arg(value));
            } else {
                // Base 0 follows C notation: "0x1a" and "26" name the same window, and "010" is
                // octal 8.
                const quint32 id = value.toUInt(&ok, 0);
                if (!ok || id == 0)
                    return fail(QStringLiteral("bad window id \"%1\"").arg(value));
                options.windowId = id;
            }
            // The value used up this argument, so its remaining characters must not be read as
            // letters.
            break;
        }
    }
    if (files.size() > 1)
        return fail(QStringLiteral("one output file only"));
    if (!files.isEmpty())
        options.outputPath = files.constFirst();
    if (options.clipboard && !options.outputPath.isEmpty())
        return fail(QStringLiteral("give either -c or a file, not both"));
    // An empty file name counts as none here.
    if (!options.clipboard && options.outputPath.isEmpty())
        return fail(QStringLiteral("nowhere to put the image: give -c or a file"));
    if (options.clipboard && options.formatGiven && options.format == QLatin1String("bmp"))
        return fail(QStringLiteral("the clipboard takes a png or jpg file, not bmp"));
    if (options.rect && options.windowId)
        return fail(QStringLiteral("give either -R or -l, not both"));
    return options;
}
