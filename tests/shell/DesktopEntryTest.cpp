// The desktop entry that installs the application and its "orvane" scheme.
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace {
// Reads the desktop entry from the source tree with a small parser and checks the values a desktop
// acts on. DesktopFile::read() collects faults and goes on, so the first test asserts that there
// are none before it looks up groups and keys. The name found under Actions then leads to the
// group that describes that action. The second test gives the same file to desktop-file-validate.
const QString EntryPath = QStringLiteral(KIVRA_SOURCE_DIR "/resources/kivra.desktop");

// Groups of "key=value" lines; a key given twice or a line outside any group
// is a fault.
struct DesktopFile
{
    QHash<QString, QHash<QString, QString>> groups;
    QStringList faults;

    // A file that cannot be opened yields one fault and no groups, so a caller has to look at
    // faults first.
    static DesktopFile read(const QString& path)
    {
        DesktopFile file;
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
            file.faults << QStringLiteral("cannot open %1").arg(path);
            return file;
        }
        QString group;
        const QStringList lines = QString::fromUtf8(input.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                group = line.mid(1, line.size() - 2);
                if (file.groups.contains(group))
                    file.faults << QStringLiteral("group twice: %1").arg(group);
                // operator[] inserts an empty group, so contains() finds a group even when no key
                // follows its header. A repeated header adds to the group already there.
                file.groups[group];
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            // indexOf() gives -1 for a line without "=" and 0 for one with an empty key such as
            // "=x"; both are faults. Only the first "=" separates, so a value may hold more of
            // them.
            if (group.isEmpty() || equals <= 0) {
                file.faults << QStringLiteral("stray line: %1").arg(line);
                continue;
            }
            const QString key = line.left(equals).trimmed();
            if (file.groups[group].contains(key))
                file.faults << QStringLiteral("key twice: %1").arg(key);
            // A repeated key is noted as a fault above, and its last value wins. Trimming makes
            // "Name = Kivra" read the same as "Name=Kivra".
            file.groups[group][key] = line.mid(equals + 1).trimmed();
        }
        return file;
    }
};

// Lists in desktop entries may end with a semicolon, so empty parts are dropped: "a;b;" gives "a"
// and "b".
QStringList listOf(const QString& value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}
} // namespace

TEST(DesktopEntryTest, DeclaresTheApplicationItsSchemeItsFileTypesAndTheUploadAction)
{
    const DesktopFile file = DesktopFile::read(EntryPath);
    ASSERT_TRUE(file.faults.isEmpty()) << file.faults.join("; ").toStdString();
    ASSERT_TRUE(file.groups.contains("Desktop Entry"));
    const auto entry = file.groups.value("Desktop Entry");
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Name"), "Kivra");
    // %U passes URLs, which lets links of the scheme through; the upload action below uses %F,
    // which passes file paths.
    EXPECT_EQ(entry.value("Exec"), "kivra %U");
    // Checked on the raw value, because listOf() gives the same list with or without the last
    // semicolon.
    EXPECT_TRUE(entry.value("MimeType").endsWith(';'));
    const QStringList types = listOf(entry.value("MimeType"));
    for (const char* type : {"x-scheme-handler/orvane", "image/png", "image/jpeg", "image/gif", "video/mp4",
                             "application/pdf", "text/plain"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(type))) << type;

    const QStringList actions = listOf(entry.value("Actions"));
    // Asserted, not just expected, because first() needs an element.
    ASSERT_EQ(actions.size(), 1);
    const QString actionGroup = "Desktop Action " + actions.first();
    ASSERT_TRUE(file.groups.contains(actionGroup));
    EXPECT_EQ(file.groups.value(actionGroup).value("Name"), "Upload with Kivra");
    EXPECT_EQ(file.groups.value(actionGroup).value("Exec"), "kivra --upload %F");
}

TEST(DesktopEntryTest, PassesTheValidatorWhenOneIsInstalled)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QProcess process;
    process.start(validator, {EntryPath});
    ASSERT_TRUE(process.waitForFinished(10000));
    // The exit code means something only after a normal exit, so the status is checked with it.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString()
                                     << process.readAllStandardError().toStdString();
}
