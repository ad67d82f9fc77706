/*
 * Keeps one plain-text notes window and writes its text to disk on request. The editor deletes
 * itself after closing and m_editor then turns null, so showing builds an empty editor again and
 * saving answers an empty path. Closing does not save, so a caller that wants the text has to save
 * first.
 */
#include "KivraNotesManager.h"

#include "Log.h"

#include <QDateTime>
#include <QDir>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStandardPaths>

KivraNotesManager::KivraNotesManager(QObject* parent) : QObject(parent) {}

KivraNotesManager::~KivraNotesManager()
{
    // Within a destructor this resolves to this class's close(), not to a subclass's override.
    close();
}

void KivraNotesManager::showWindow()
{
    if (!m_editor) {
        m_editor = new QPlainTextEdit; // owned through WA_DeleteOnClose and close()
        m_editor->setAttribute(Qt::WA_DeleteOnClose);
        m_editor->setWindowTitle(tr("Notes"));
        m_editor->setPlaceholderText(tr("Notes for this recording"));
        m_editor->resize(360, 420);
    }
    m_editor->show();
    m_editor->raise();
    m_editor->activateWindow();
}

QString KivraNotesManager::notesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Notes");
}

QString KivraNotesManager::save()
{
    if (!m_editor || m_editor->toPlainText().trimmed().isEmpty())
        return QString();
    QDir().mkpath(notesFolder());
    const QString path =
        notesFolder() + QStringLiteral("/notes-%1.txt")
                            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    // QSaveFile replaces the target at commit(), so a failed write leaves no half-written file
    // under that name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_editor->toPlainText().toUtf8()) < 0 ||
        !file.commit()) {
        Log::error(QStringLiteral("[notes] could not save the notes: %1").arg(file.errorString()));
        return QString();
    }
    Log::info(QStringLiteral("[notes] saved"));
    return path;
}

void KivraNotesManager::close()
{
    if (m_editor)
        m_editor->close();
}
