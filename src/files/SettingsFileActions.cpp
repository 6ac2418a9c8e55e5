#include "files/SettingsFileActions.h"

#include "files/ComparisonWindow.h"
#include "files/OldFormatImport.h"
#include "mirror/EditHistory.h"

#include <QFileInfo>
#include <QWidget>

SettingsFileActions::SettingsFileActions(QWidget* parent, EcuMirror* mirror, Hooks hooks,
                                         FilePrompts prompts)
    : parent_(parent), mirror_(mirror), hooks_(std::move(hooks)), prompts_(std::move(prompts))
{
}

FileDialogSpec SettingsFileActions::OpenDialogSpec()
{
    return {QStringLiteral("Select an ECU settings file to open"),
            QStringLiteral("ecu"),
            {QStringLiteral("ECU files (*.ecu)"), AllFilesFilter(QStringLiteral("All files"))}};
}

FileDialogSpec SettingsFileActions::SaveDialogSpec()
{
    return {QStringLiteral("Save ECU settings as ..."),
            QStringLiteral("ecu"),
            {QStringLiteral("ECU files (*.ecu)"), AllFilesFilter(QStringLiteral("All files"))}};
}

FileDialogSpec SettingsFileActions::CompareDialogSpec()
{
    return {QStringLiteral("Select an ECU settings file to compare"),
            QStringLiteral("ecu"),
            {QStringLiteral("ECU files (*.ecu)"), AllFilesFilter(QStringLiteral("All files"))}};
}

QString SettingsFileActions::OldFormatQuestion()
{
    return QStringLiteral("File selected is V0.3 or earlier format. Import to V1?");
}

void SettingsFileActions::FocusMapEditor() const
{
    if (hooks_.focusMapEditor)
        hooks_.focusMapEditor();
}

void SettingsFileActions::FileChanged() const
{
    if (hooks_.fileChanged)
        hooks_.fileChanged();
}

bool SettingsFileActions::Modified() const
{
    return mirror_ && !fileName_.isEmpty()
           && (!fileImage_ || mirror_->SettingsImage() != *fileImage_);
}

void SettingsFileActions::DropPendingReads()
{
    // The read in progress is abandoned either way (the start-up dialogue
    // waits for it), but edits not yet sent stay queued for the ECU: a file
    // that is not loaded must not swallow them.
    droppedReads_ = mirror_->DropPendingReads();
}

std::optional<SettingsBytes> SettingsFileActions::ReadForOpen(const QString& path, QWidget* parent,
                                                              SettingsFileLoad::Kind* kind)
{
    const SettingsFileLoad load = LoadSettingsFile(path);
    *kind = load.kind;
    switch (load.kind) {
    case SettingsFileLoad::Kind::Failed:
        prompts_.showError(parent, load.error);
        return std::nullopt;
    case SettingsFileLoad::Kind::WrongSize:
        prompts_.notifyCancelOnly(parent, InvalidFileMessage(load.bytesRead));
        return std::nullopt;
    case SettingsFileLoad::Kind::OldFormat:
        if (!prompts_.askYesNo(parent, OldFormatQuestion()))
            return std::nullopt;
        return ImportOldFormat(load.Old());
    case SettingsFileLoad::Kind::CurrentFormat:
        break;
    }
    return load.Image();
}

QString SettingsFileActions::SaveChangesQuestion(const QString& path)
{
    return QStringLiteral("Save changes to %1?").arg(QFileInfo(path).fileName());
}

bool SettingsFileActions::SaveChangesFirst(QWidget* dialogParent)
{
    if (!Modified() || !prompts_.askSaveChanges)
        return true;
    QWidget* parent = dialogParent ? dialogParent : parent_;
    switch (prompts_.askSaveChanges(parent, SaveChangesQuestion(fileName_))) {
    case SaveChoice::Save:
        SaveSettings();
        // A write that failed was reported; what it should have kept is
        // still only here.
        return !Modified();
    case SaveChoice::Discard:
        return true;
    case SaveChoice::Cancel:
        break;
    }
    return false;
}

bool SettingsFileActions::OpenSettings(QWidget* dialogParent)
{
    if (!mirror_)
        return false;
    QWidget* parent = dialogParent ? dialogParent : parent_;
    if (!SaveChangesFirst(parent)) {
        droppedReads_.reset();
        return false;
    }
    const QString path = prompts_.chooseOpenFile(parent, OpenDialogSpec());
    DropPendingReads();
    FocusMapEditor();
    if (path.isEmpty())
        return false;

    SettingsFileLoad::Kind kind = SettingsFileLoad::Kind::Failed;
    const std::optional<SettingsBytes> image = ReadForOpen(path, parent, &kind);
    if (!image)
        return false;
    // Only a file that was loaded becomes the target of "Save": a rejected
    // file must never be overwritten by a later Ctrl+S. Nor may an imported
    // one: saving writes the 8192-byte format, which would destroy the old
    // original, so "Save" asks for a new name as "Save As" does.
    fileName_ = kind == SettingsFileLoad::Kind::OldFormat ? QString() : path;
    fileImage_ = *image;
    Install(*image, QStringLiteral("Open %1").arg(QFileInfo(path).fileName()));
    FileChanged();
    return true;
}

bool SettingsFileActions::LoadFile(const QString& path, QWidget* dialogParent)
{
    if (!mirror_)
        return false;
    QWidget* parent = dialogParent ? dialogParent : parent_;
    if (!SaveChangesFirst(parent)) {
        droppedReads_.reset();
        return false;
    }
    DropPendingReads();
    FocusMapEditor();
    SettingsFileLoad::Kind kind = SettingsFileLoad::Kind::Failed;
    const std::optional<SettingsBytes> image = ReadForOpen(path, parent, &kind);
    if (!image)
        return false;
    // "Save" must not overwrite the restore point, nor the file that was
    // current before: it asks for a name.
    fileName_.clear();
    fileImage_.reset();
    Install(*image, QStringLiteral("Load %1").arg(QFileInfo(path).fileName()));
    FileChanged();
    return true;
}

void SettingsFileActions::Install(const SettingsBytes& image, const QString& stepName)
{
    // Whatever the pages consumed, the file goes to the ECU: every byte, or,
    // when the ECU is known to hold the image, the bytes that differ from
    // it. What was still being read is not known: it is sent, and Undo reads
    // it again.
    EcuMirror::ByteSet send;
    send.set();
    if (ecuHoldsImage_)
        for (int k = 0; k < kImageSize; ++k)
            if (mirror_->State(k) == Clean && !droppedReads_.test(k) && mirror_->Byte(k) == image[k])
                send.reset(k);
    mirror_->StoreImage(
        image, stepName,
        [this] {
            if (hooks_.refreshAll)
                hooks_.refreshAll();
            if (hooks_.redrawMaps)
                hooks_.redrawMaps();
        },
        &droppedReads_, &send);
}

void SettingsFileActions::SaveSettings()
{
    if (!mirror_)
        return;
    if (fileName_.isEmpty()) {
        SaveSettingsAs();
        return;
    }
    const QString error = SaveSettingsFile(fileName_, mirror_->SettingsImage());
    if (!error.isEmpty()) {
        prompts_.showError(parent_, error);
        fileImage_.reset();
        FileChanged();
        return;
    }
    fileImage_ = mirror_->SettingsImage();
    FileChanged();
    FocusMapEditor();
}

void SettingsFileActions::SaveSettingsAs()
{
    if (!mirror_)
        return;
    const QString path = prompts_.chooseSaveFile(parent_, SaveDialogSpec());
    FocusMapEditor();
    if (path.isEmpty())
        return;
    fileName_ = path;
    SaveSettings();
}

TComparisonForm* SettingsFileActions::CompareWithFile()
{
    if (!mirror_)
        return nullptr;
    const QString path = prompts_.chooseOpenFile(parent_, CompareDialogSpec());
    FocusMapEditor();
    if (path.isEmpty())
        return nullptr;
    // An old-format file is compared as it would be imported.
    QString error;
    const std::optional<SettingsBytes> image = ReadSettingsImage(path, &error);
    if (!image) {
        prompts_.showError(parent_, error);
        return nullptr;
    }
    if (!comparison_)
        comparison_ = new TComparisonForm(parent_);
    comparison_->ShowDifferences(
        QStringLiteral("%1 compared with now").arg(QFileInfo(path).fileName()),
        QStringLiteral("File"), *image, mirror_->SettingsImage());
    comparison_->open();
    return comparison_;
}
