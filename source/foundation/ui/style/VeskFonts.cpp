/*
 * Turns one of four fixed names into a Roboto font at an asked size. The name is looked up in a
 * constant table, then the face is checked against Qt's font database, which may mean loading its
 * file on the spot. Only a face that passes both steps is built; otherwise the application font is
 * used. Both public methods run the same lookup and check, so hasFace tells which of the two
 * fontNamed will give.
 */
#include "foundation/ui/style/VeskFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <array>

namespace {

const QString kFamily = QStringLiteral("Roboto");

struct Face
{
    const char* name;
    const char* style;
    QFont::Weight weight;
    const char* fileName;
};

constexpr std::array<Face, 4> kFaces{{
    {"SFUIText-Light", "Light", QFont::Light, "Roboto-Light.ttf"},
    {"SFUIText-Regular", "Regular", QFont::Normal, "Roboto-Regular.ttf"},
    {"SFUIText-Medium", "Medium", QFont::Medium, "Roboto-Medium.ttf"},
    {"SFUIText-Bold", "Bold", QFont::Bold, "Roboto-Bold.ttf"},
}};

const Face* faceNamed(const QString& name)
{
    for (const Face& face : kFaces) {
        if (name == QLatin1String(face.name))
            return &face;
    }
    return nullptr;
}

bool styleInstalled(const Face& face)
{
    return QFontDatabase::styles(kFamily).contains(QLatin1String(face.style));
}

// Loads the face from the Debian package's files when fontconfig does not
// list it (fontconfig's cache not refreshed yet, or a trimmed configuration).
bool faceAvailable(const Face& face)
{
    if (styleInstalled(face))
        return true;
    static const QStringList folders{
        QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/"),
        QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/"),
        QStringLiteral("/usr/share/fonts/truetype/roboto/hinted/"),
    };
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1String(face.fileName);
        // The style is checked again after loading, since a file that loads may still register
        // under another family or style name; the next folder is then tried.
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0 && styleInstalled(face))
            return true;
    }
    return false;
}

} // namespace

bool VeskFonts::hasFace(const QString& name)
{
    const Face* face = faceNamed(name);
    return face && faceAvailable(*face);
}

QFont VeskFonts::fontNamed(const QString& name, qreal pointSize)
{
    const Face* face = faceNamed(name);
    QFont font;
    if (face && faceAvailable(*face)) {
        font = QFontDatabase::font(kFamily, QLatin1String(face->style), 12);
        font.setWeight(face->weight);
    } else {
        font = QGuiApplication::font();
    }
    // Qt rejects a size of zero or less, so it is skipped: a found face then stays at 12 points
    // and the fallback at its own size.
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    return font;
}
