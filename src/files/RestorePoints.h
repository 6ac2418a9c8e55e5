// RestorePoints: a copy of the settings memory as the ECU held it, kept each
// time a read of the whole memory completes (the start-up read, "Read All"),
// so that a Write All or an Open that replaced a good tune can be undone.
// Each is an .ecu file named by its date and time (UTC) in one folder; a
// read identical to the newest adds none, and the newest kKept are kept.
// FullReadWatch follows the poll cycles and says when such a read completed.
// Widget-free; UI thread only.
#pragma once

#include "files/SettingsFile.h"
#include "mirror/EcuMirror.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

struct RestorePoint {
    QString path;
    QDateTime when;  // UTC
};

class RestorePoints {
public:
    static constexpr int kKept = 200;

    // folder: where the files live; created on the first save.
    explicit RestorePoints(QString folder);
    // "restore-points" in the user's data location, or the folder the
    // environment variable OSTREL_RESTORE_POINTS names.
    static QString DefaultFolder();
    const QString& Folder() const { return folder_; }

    // Every restore point in the folder, newest first. Files of other names
    // are not restore points and are never touched.
    std::vector<RestorePoint> List() const;

    struct SaveResult {
        bool saved = false;  // false: identical to the newest, or failed
        QString error;       // why it could not be written; empty otherwise
        QString path;
    };
    // Saves the image as a restore point taken at when, unless the newest
    // restore point holds the same bytes; then drops the oldest beyond
    // kKept. Written through a temporary file, so a failure leaves no
    // partial restore point.
    SaveResult Save(std::span<const std::uint8_t, kImageSize> image,
                    const QDateTime& when = QDateTime::currentDateTimeUtc()) const;

    // The file name of a restore point taken at when ("2026-12-24_10-41-21.ecu").
    static QString FileNameFor(const QDateTime& when);

private:
    QString folder_;
};

// Tells, after each PollCycle, whether a read of the whole settings memory
// has just completed, and gives the image as it was read (edits made while
// the read was under way are not in it). A read starts when every byte is
// ReadPending or was read by this cycle; it is abandoned, and says nothing,
// when the reads end without every byte having been read (a file loaded or
// an Open that dropped them).
class FullReadWatch {
public:
    std::optional<SettingsBytes> AfterPollCycle(const EcuMirror& mirror);
    bool Watching() const { return watching_; }

private:
    bool watching_ = false;
    std::array<bool, kImageSize> read_{};
    SettingsBytes asRead_{};
};
