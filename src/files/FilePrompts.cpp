/*
 * Supplies the real, modal versions of the prompts: Standard fills each function object with a
 * lambda that blocks until the user answers. Both file dialogues run through RunFileDialog, which
 * reads the starting folder before showing and stores the new one after a choice. The message
 * boxes reduce their buttons to a bool, a SaveChoice or nothing.
 */
#include "files/FilePrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QString RunFileDialog(QWidget* parent, const FileDialogSpec& request, QFileDialog::AcceptMode mode,
                      const FolderMemory& folders)
{
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilters(request.nameFilters);
    // Completes a name typed without an extension: "base" with suffix "ecu" becomes "base.ecu".
    // The same string is the key for the folder memory.
    dialog.setDefaultSuffix(request.defaultSuffix);
    // The folder last used for this kind of file, while it still exists.
    const QString folder = folders.folder ? folders.folder(request.defaultSuffix) : QString();
    if (!folder.isEmpty() && QDir(folder).exists())
        dialog.setDirectory(folder);
    if (!request.suggestedName.isEmpty())
        dialog.selectFile(request.suggestedName);
    // Cancelling returns before remember is called, so the stored folder stays as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    if (folders.remember)
        folders.remember(request.defaultSuffix, QFileInfo(path).absolutePath());
    return path;
}

// Read each time a box opens, so a display name set after Standard was called still appears.
QString BoxTitle() { return QApplication::applicationDisplayName(); }

}  // namespace

FilePrompts FilePrompts::Standard(FolderMemory folders)
{
    FilePrompts p;
    // The lambdas copy folders, since the parameter is gone once Standard returns.
    p.chooseOpenFile = [folders](QWidget* parent, const FileDialogSpec& request) {
        return RunFileDialog(parent, request, QFileDialog::AcceptOpen, folders);
    };
    p.chooseSaveFile = [folders](QWidget* parent, const FileDialogSpec& request) {
        return RunFileDialog(parent, request, QFileDialog::AcceptSave, folders);
    };
    p.askYesNo = [](QWidget* parent, const QString& text) {
        // No is the default button, so pressing Enter at once does not confirm.
        return QMessageBox::question(parent, BoxTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No)
               == QMessageBox::Yes;
    };
    p.notifyCancelOnly = [](QWidget* parent, const QString& text) {
        QMessageBox::question(parent, BoxTitle(), text, QMessageBox::Cancel, QMessageBox::Cancel);
    };
    p.showError = [](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, BoxTitle(), text, QMessageBox::Ok);
    };
    p.askSaveChanges = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Question, BoxTitle(), text,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
        box.setObjectName(QStringLiteral("SaveChangesBox"));
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
        switch (box.exec()) {
        case QMessageBox::Save:
            return SaveChoice::Save;
        case QMessageBox::Discard:
            return SaveChoice::Discard;
        // Whatever is neither Save nor Discard, including Escape or closing the box, counts as
        // Cancel, so dismissing the question never discards changes.
        default:
            return SaveChoice::Cancel;
        }
    };
    return p;
}

QString AllFilesFilter(const QString& caption)
{
#ifdef Q_OS_WIN
    return caption + QStringLiteral(" (*.*)");
#else
    return caption + QStringLiteral(" (*)");
#endif
}
