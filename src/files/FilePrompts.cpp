#include "files/FilePrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QString RunFileDialog(QWidget* parent, const FileDialogSpec& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilters(request.nameFilters);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString BoxTitle() { return QApplication::applicationDisplayName(); }

}  // namespace

FilePrompts FilePrompts::Standard()
{
    FilePrompts p;
    p.chooseOpenFile = [](QWidget* parent, const FileDialogSpec& request) {
        return RunFileDialog(parent, request, QFileDialog::AcceptOpen);
    };
    p.chooseSaveFile = [](QWidget* parent, const FileDialogSpec& request) {
        return RunFileDialog(parent, request, QFileDialog::AcceptSave);
    };
    p.askYesNo = [](QWidget* parent, const QString& text) {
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
