// RestorePoints: a copy of the settings memory as the ECU held it, kept each
// time a read of the whole memory completes (the start-up read, "Read All"),
// so that a Write All or an Open that replaced a good tune can be undone.
// Each is an .ecu file named by its date and time (UTC) in one folder; a
// read identical to the newest adds none, and the newest kKept are kept.
// Only files of a restore point's name and of exactly 8192 bytes are restore
// points: nothing else in the folder is listed, compared or removed.
// FullReadWatch follows the poll cycles and says when such a read completed.
// Widget-free; UI thread only.
#pragma once

#include "files/SettingsFile.h"
#include "mirror/EcuMirror.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <vector>

struct RestorePoint {
    QString path;
    QDateTime when;  // UTC, from the name: when the read was taken by the clock
    QDateTime kept;  // the file's modification time: the order they were kept in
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

    // Every restore point in the folder, the one kept last first: by the
    // time each was kept, then by its name.
    std::vector<RestorePoint> List() const;

    struct SaveResult {
        bool saved = false;  // false: identical to the newest, or failed
        QString error;       // why it could not be written; empty otherwise
        QString path;
    };
    // Saves the image as a restore point taken at when, unless the newest
    // restore point holds the same bytes; then drops the oldest beyond
    // kKept, never the one just written. The file is created under a name
    // no other file has (another copy of the program saving in the same
    // second gets the next name), and it holds all 8192 bytes before it
    // is a restore point. When the clock stands behind the newest one, the
    // new one is dated just after it, so it still counts as kept last.
    SaveResult Save(std::span<const std::uint8_t, kImageSize> image,
                    const QDateTime& when = QDateTime::currentDateTimeUtc()) const;

    // The file name of a restore point taken at when ("2026-12-24_10-41-21.ecu").
    static QString FileNameFor(const QDateTime& when);

private:
    QString folder_;
};

// Tells, after each PollCycle, whether a read of the whole settings memory
// (Read All, the start-up read, the read of an ECU that returned) has just
// completed, and gives the image as the read brought it in: what the ECU
// held. The mirror keeps the ECU's value of every byte as it arrives, and
// writes wait until the read has them all, so a byte the tuner edits
// meanwhile is in it with the ECU's value, and no refresh can take a value
// away before it was seen. A read that a file or Write All replaced keeps
// none and says so.
class FullReadWatch {
public:
    // Every byte was just marked for a read of the whole memory.
    void Start() { watching_ = true; }

    struct End {
        std::optional<SettingsBytes> image;  // the read completed: what the ECU held
        QString failure;  // why there is no image although the read was not abandoned
    };
    // After each PollCycle: set when the read under way ended.
    std::optional<End> AfterPollCycle(const EcuMirror& mirror);
    bool Watching() const { return watching_; }

private:
    bool watching_ = false;
    int readsSeen_ = 0;  // the mirror's WholeReadsStarted at the last look
};
