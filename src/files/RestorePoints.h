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
// has just completed, and gives the image as the read brought it in: what
// the ECU held. A byte the tuner edits meanwhile keeps the ECU's value in
// it: for a byte the read has not brought in yet, BeforePollCycle fetches
// the ECU's value before the poll cycle sends the edit. The read is
// abandoned, and says nothing, when every byte is to be written (a file
// loaded, "Write All") or the reads are dropped (an Open).
class FullReadWatch {
public:
    // The most one read of BeforePollCycle asks for: 26 registers.
    static constexpr int kCatchUpBytes = 52;
    // Reads bytes [first, first + out.size()) of the ECU's settings memory
    // as it holds them now (first and the size even, at most kCatchUpBytes);
    // false when it failed.
    using EcuReader = std::function<bool(int first, std::span<std::uint8_t> out)>;
    // The same as a transfer that may suspend; out stays valid until it ended.
    using AsyncEcuReader = std::function<QCoro::Task<bool>(int first, std::span<std::uint8_t> out)>;

    // Every byte was just marked ReadPending for a read of the whole memory.
    void Start();
    // Before each PollCycle (which may send the tuner's edits): fetches the
    // ECU's values of the bytes edited before the read brought them in.
    // The edits made while a fetch is under way are fetched too.
    void BeforePollCycle(const EcuMirror& mirror, const EcuReader& readEcu);
    QCoro::Task<> BeforePollCycleAsync(const EcuMirror& mirror, AsyncEcuReader readEcu);

    struct End {
        std::optional<SettingsBytes> image;  // the read completed: what the ECU held
        QString failure;  // why there is no image although the read was not abandoned
    };
    // After each PollCycle: set when the read under way ended.
    std::optional<End> AfterPollCycle(const EcuMirror& mirror);
    bool Watching() const { return watching_; }

private:
    bool watching_ = false;
    std::array<bool, kImageSize> read_{};
    // Edited before it was read, and its ECU value could not be fetched.
    std::array<bool, kImageSize> missed_{};
    SettingsBytes asRead_{};
};
