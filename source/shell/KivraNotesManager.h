#pragma once

#include <QObject>
#include <QPointer>

#include <QPlainTextEdit>

// The notes window that goes with a recording: a plain text window. The text
// is saved to a time-stamped file in the notes folder (the application's data
// folder, "Notes") when it is not empty. Main thread.
class KivraNotesManager : public QObject
{
    Q_OBJECT
public:
    explicit KivraNotesManager(QObject* parent = nullptr);
    ~KivraNotesManager() override;

    virtual void showWindow();
    // Writes the notes; answers the file written, empty when there was nothing.
    virtual QString save();
    virtual void close();

    QPlainTextEdit* editor() const { return m_editor; }
    static QString notesFolder();

private:
    QPointer<QPlainTextEdit> m_editor;
};
