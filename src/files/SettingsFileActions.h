// SettingsFileActions: the File menu's "Open ...", "Save" and "Save As ..."
// (and the start-up dialogue's "Load from file") on the program's one
// mirror: the dialogues, the old-format question, the error boxes, and the
// hand-over of a loaded file to the pages and, through WritePending, to the
// ECU. UI thread only; the main window owns one instance.
#pragma once

#include "files/FilePrompts.h"
#include "files/SettingsFile.h"
#include "mirror/EcuMirror.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;
class TComparisonForm;

class SettingsFileActions {
public:
    // The main window's routines a load runs.
    struct Hooks {
        std::function<void()> refreshAll;
        std::function<void()> redrawMaps;
        std::function<void()> focusMapEditor;
        // The current file changed, or was written: the window's title
        // names it.
        std::function<void()> fileChanged;
    };

    // mirror may be null while no bridge exists; every action then does
    // nothing. parent owns the dialogues unless an action names another.
    SettingsFileActions(QWidget* parent, EcuMirror* mirror, Hooks hooks,
                        FilePrompts prompts = FilePrompts::Standard());

    // Asks for a file and loads it into the image. Pending reads are dropped
    // whatever the outcome (so a start-up read the user abandons for a file
    // ends); pending writes stay pending unless a file replaces the image.
    // First the current file's unsaved changes are offered for saving
    // (SaveChangesFirst); Cancel there leaves everything as it was, reads
    // included.
    // dialogParent: the window the dialogues belong to, e.g. the start-up
    // dialogue; null for the main window. True when a file replaced the
    // image.
    bool OpenSettings(QWidget* dialogParent = nullptr);
    // True while the ECU is known to hold every Clean byte of the image (a
    // read of the whole memory completed since the port was opened): a file
    // loaded then sends only the bytes that differ. Otherwise it sends all.
    void SetEcuHoldsImage(bool holds) { ecuHoldsImage_ = holds; }
    // The reads the last Open or Load abandoned.
    const EcuMirror::ByteSet& LastDroppedReads() const { return droppedReads_; }
    // Loads a file exactly as Open loads the file chosen in its dialogue
    // (pending reads dropped, the pages shown, every byte WritePending);
    // false when it was not loaded. A file loaded this way (a restore point)
    // does not become the current file: "Save" asks for a name.
    bool LoadFile(const QString& path, QWidget* dialogParent = nullptr);
    // Writes the image, pending bytes included, to the current file; asks
    // for a name as SaveSettingsAs does while there is none.
    void SaveSettings();
    void SaveSettingsAs();
    // "Compare with File ...": asks for a settings file and lists how it
    // differs from the current image, in a window the parent owns (one at a
    // time, reused). Returns it, or null when nothing was compared. The
    // image is not touched.
    TComparisonForm* CompareWithFile();
    // Before the image or the program goes: while the current file has
    // changes not saved (Modified(), what the title marks), asks "Save
    // changes to <file>?". Save writes the file and goes on only when that
    // worked; Discard goes on; Cancel stops. True when the caller may go on.
    // Open and Load ask it themselves; closing the main window asks it.
    bool SaveChangesFirst(QWidget* dialogParent = nullptr);
    static QString SaveChangesQuestion(const QString& path);

    // The current file: the last one loaded or saved to; empty at start.
    const QString& FileName() const { return fileName_; }
    // The image differs from what the current file holds (as it was last
    // loaded or saved here): edits, or values read from the ECU, that a
    // "Save" would write. False while there is no current file.
    bool Modified() const;

    void SetPrompts(FilePrompts prompts) { prompts_ = std::move(prompts); }

    static FileDialogSpec OpenDialogSpec();
    static FileDialogSpec SaveDialogSpec();
    static FileDialogSpec CompareDialogSpec();
    static QString OldFormatQuestion();

private:
    void FocusMapEditor() const;
    void DropPendingReads();
    // Reads, asks and reports as Open does; the image to install, if any.
    std::optional<SettingsBytes> ReadForOpen(const QString& path, QWidget* parent,
                                             SettingsFileLoad::Kind* kind);
    // stepName names the load in the undo history.
    void Install(const SettingsBytes& image, const QString& stepName);
    void FileChanged() const;

    QWidget* parent_;
    EcuMirror* mirror_;
    Hooks hooks_;
    FilePrompts prompts_;
    QString fileName_;
    TComparisonForm* comparison_ = nullptr;
    // What the current file holds; none after a failed write, when nobody
    // knows what is left in it.
    std::optional<SettingsBytes> fileImage_;
    EcuMirror::ByteSet droppedReads_;
    bool ecuHoldsImage_ = false;
};
