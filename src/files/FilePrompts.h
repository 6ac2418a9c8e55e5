// FilePrompts: the questions the file operations (settings file, data log)
// put to the user - file dialogues and message boxes - as replaceable
// function objects, so tests answer them without a modal window.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

struct FileDialogSpec {
    QString title;
    QString defaultSuffix;    // also the kind of file whose folder is remembered
    QStringList nameFilters;  // "ECU files (*.ecu)", ...
    QString suggestedName{};  // the name a save dialogue proposes; may be empty
};

// The answer to "Save changes to <file>?".
enum class SaveChoice { Save, Discard, Cancel };

// Where the file dialogues of one kind of file (by its default suffix:
// "ecu", "csv") start: the folder last used for that kind, kept in the
// preferences. Either function may be empty: the dialogues then start where
// the toolkit starts them and nothing is kept.
struct FolderMemory {
    std::function<QString(const QString& kind)> folder;
    std::function<void(const QString& kind, const QString& folder)> remember;
};

struct FilePrompts {
    // The chosen path, or empty when the user cancelled.
    std::function<QString(QWidget* parent, const FileDialogSpec&)> chooseOpenFile;
    std::function<QString(QWidget* parent, const FileDialogSpec&)> chooseSaveFile;
    // A confirmation with Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& text)> askYesNo;
    // A confirmation box whose only button is Cancel.
    std::function<void(QWidget* parent, const QString& text)> notifyCancelOnly;
    // The application's standard error box (error icon, OK).
    std::function<void(QWidget* parent, const QString& text)> showError;
    // A question with Save, Discard and Cancel (Save the default, Escape
    // Cancel).
    std::function<SaveChoice(QWidget* parent, const QString& text)> askSaveChanges;

    // QFileDialog and QMessageBox; the file dialogues start in the folders
    // folders keeps and tell it the folder of every file chosen.
    static FilePrompts Standard(FolderMemory folders = {});
};

// The filter entry that lists every file; "*.*" misses names without a dot
// outside Windows.
QString AllFilesFilter(const QString& caption);
