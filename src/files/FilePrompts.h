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
    QString defaultSuffix;
    QStringList nameFilters;  // "ECU files (*.ecu)", ...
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

    // QFileDialog and QMessageBox.
    static FilePrompts Standard();
};

// The filter entry that lists every file; "*.*" misses names without a dot
// outside Windows.
QString AllFilesFilter(const QString& caption);
