/*
 * Carries out one ostrel-cli command and returns its exit code. RunCli parses the arguments,
 * RunCliCommand answers help and version itself and otherwise calls the method of a Cli object
 * that fits the command. Commands that need the ECU share bridge_: Open connects it, Tick runs one
 * poll cycle, and PollUntilSettled repeats ticks until the mirror has no byte left to transfer.
 * The other commands work on loaded settings images and logs alone. Results go to io_.out, while
 * status, notes and errors go to io_.err, so the output can be piped.
 */
#include "cli/CliCommands.h"

#include "app/DebugText.h"
#include "app/PortAccess.h"
#include "app/StatusLine.h"
#include "autotune/LiveTune.h"
#include "cli/ImageDiff.h"
#include "files/OldFormatImport.h"
#include "files/RestorePoints.h"
#include "files/SettingsFile.h"
#include "link/ECUBridge.h"
#include "link/ModbusDriver.h"
#include "loganalysis/CellTable.h"
#include "loganalysis/CorrectionInputs.h"
#include "logs/FuelCorrection.h"
#include "logs/LogDelay.h"
#include "maps/MapModel.h"
#include "monitor/DataLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// While the ECU does not answer, the main window polls once a second; the
// log keeps that rhythm so its silent lines come as they would there.
constexpr int kSilentPollPeriodMs = 1000;
// Waits are cut into slices so that a stop request is seen promptly.
constexpr int kWaitSliceMs = 20;

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Counts both directions. PollUntilSettled waits for this sum to reach 0 and takes a fall in it as
// progress.
int PendingBytes(const EcuMirror& m)
{
    const StateCounts c = m.CountStates();
    return c.readPending + c.writePending;
}

// One run of one command. It keeps references to the options and streams, so both must outlive it.
class Cli {
public:
    Cli(const CliOptions& o, CliIo& io) : o_(o), io_(io) { }

    int Read();
    int Write();
    int Convert();
    int Dump();
    int Diff();
    int Log();
    int LogStats();
    int Correct();
    int LogDelay();
    int Autotune();

private:
    // A data log, or a message that says why not.
    bool LoadLog(const QString& path, LogData* log, QString* message);
    // How PollUntilSettled ended: nothing pending, a stop asked, or no progress for the time-out
    // with the ECU not responding (Silent) or responding (Stalled).
    enum class Outcome { Settled, Stopped, Silent, Stalled };

    // Returns the code it was given, so that a command can leave with "return Fail(...)".
    int Fail(int code, const QString& message)
    {
        // An in-place status line has no line end yet; without this the message would run on
        // behind it.
        EndProgress();
        *io_.err << "ostrel-cli: " << message << '\n';
        io_.err->flush();
        return code;
    }
    void Note(const QString& message)
    {
        EndProgress();
        *io_.err << message << '\n';
        io_.err->flush();
    }
    // 0 means no stop, also when no callback is set. Callers ask again to build the exit code, so
    // a callback has to go on reporting its signal: signal 2 gives kExitSignalBase + 2.
    int StopSignal() const { return io_.stopSignal ? io_.stopSignal() : 0; }

    // A current-format settings file, or a message that says why not.
    std::optional<SettingsBytes> LoadImage(const QString& path, int* code, QString* message);
    // As LoadImage, but only a file of exactly 8192 bytes (correct, log-stats).
    std::optional<SettingsBytes> LoadTune(const QString& path, int* code, QString* message);
    // Creating and discarding a temporary file beside the target shows, before
    // a long transfer, whether the output can be written at all.
    bool ProbeOutput(const QString& path, QString* message);
    bool Open(QString* message);
    // One poll-timer tick without a window: the poll cycle, then every Fresh
    // byte taken as shown (Clean), so that the change bitmap can mark it
    // again when the ECU alters it later.
    void Tick();
    void ShowStatus(const QString& suffix = {});
    void EndProgress();
    // Sleeps until the tick that started at tickStart is intervalMs old;
    // false when a stop was asked meanwhile.
    bool WaitForNextTick(const QElapsedTimer& tickStart, int intervalMs);
    // Polls at the poll period until no byte is pending, a stop is asked, or
    // the ECU has made no progress for the time-out.
    Outcome PollUntilSettled();
    QString NoProgressMessage(Outcome outcome) const;
    // From now on, what the ECU sent counts towards SilenceText.
    void MarkHeard();
    // How an ECU that never answered usefully since MarkHeard failed: "did
    // not answer" when nothing came, "sent only garbled replies" when bytes
    // came that failed their checks.
    QString SilenceText() const;

    const CliOptions& o_;
    CliIo& io_;
    TBigECU bridge_;
    // The last status text written; ShowStatus compares with it and stays quiet when nothing
    // changed.
    QString shownStatus_;
    // True while an in-place status line still lacks its line end.
    bool progressOpen_ = false;
    // The driver's count of garbled replies at the last MarkHeard; SilenceText looks for a
    // difference from it.
    long long garbledAtMark_ = 0;
};

// Accepts the current format alone and gives each other kind its own message. code is set to
// kExitFile before the outcome is known, so it means something only when the result is empty.
std::optional<SettingsBytes> Cli::LoadImage(const QString& path, int* code, QString* message)
{
    const SettingsFileLoad load = LoadSettingsFile(path);
    *code = kExitFile;
    switch (load.kind) {
    case SettingsFileLoad::Kind::CurrentFormat:
        return load.Image();
    // An old file is not converted on the fly; the user is told the command that does it.
    case SettingsFileLoad::Kind::OldFormat:
        *message = QStringLiteral("%1: the file is of the V0.3-or-earlier format (2048 bytes); "
                                  "convert it first with: ostrel-cli convert %1 -o NEW.ecu")
                       .arg(Shown(path));
        break;
    case SettingsFileLoad::Kind::WrongSize:
        *message = Shown(path) + QStringLiteral(": ") + InvalidFileMessage(load.bytesRead);
        break;
    case SettingsFileLoad::Kind::Failed:
        *message = load.error;
        break;
    }
    return std::nullopt;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a file already
// at path stays as it is.
bool Cli::ProbeOutput(const QString& path, QString* message)
{
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        *message =
            QStringLiteral("Cannot create file \"%1\". %2").arg(Shown(path), probe.errorString());
        return false;
    }
    // Marks the temporary file to be discarded; it goes away with probe at the end of the
    // function.
    probe.cancelWriting();
    return true;
}

// Sets the poll period and the transfer mode before it connects, so they hold from the first cycle
// on.
bool Cli::Open(QString* message)
{
    bridge_.SetPollPeriod(o_.pollPeriodMs);
    bridge_.SetFastTransfers(o_.fast);
    if (bridge_.Connect(o_.port))
        return true;
    const QString device = DevicePathForPort(o_.port);
    // Names the device as well when it differs from the port the user typed.
    const QString name =
        device == o_.port ? o_.port : QStringLiteral("%1 (%2)").arg(o_.port, device);
    *message = WithPermissionAdvice(
        QStringLiteral("Cannot open port %1: %2").arg(name, bridge_.LastOpenError()), device);
    return false;
}

// Every command that talks to the ECU polls through here, so the follow-up steps below hold for
// all of them.
void Cli::Tick()
{
    bridge_.PollCycle();
    // An ECU that came back with other settings while a command wrote to
    // it: what the command was told to write still goes out.
    if (bridge_.PendingReturnQuestion())
        bridge_.ResolveReturn(true);
    // Comes after the poll cycle, so that bytes which arrived in this very tick are included.
    bridge_.Mirror().CleanAllFresh();
}

// Writes the status only when its text changes. On a terminal it overwrites one line; otherwise
// each change gets a line of its own, which keeps a redirected log readable.
void Cli::ShowStatus(const QString& suffix)
{
    const EcuMirror& m = bridge_.Mirror();
    const QString text = StatusText(m.LinkFlags, m.PendingCount) + suffix;
    if (text == shownStatus_)
        return;
    shownStatus_ = text;
    // The carriage return goes back to the line start, and the escape sequence clears what a
    // longer earlier text would leave behind.
    if (io_.progressInPlace) {
        *io_.err << '\r' << text << "\x1b[K";
        progressOpen_ = true;
    } else {
        *io_.err << text << '\n';
    }
    io_.err->flush();
}

// Closes an open in-place line and does nothing otherwise, so it can be called before any output
// to err.
void Cli::EndProgress()
{
    if (progressOpen_) {
        *io_.err << '\n';
        progressOpen_ = false;
    }
}

// The interval counts from the start of the tick, so the time the poll took is part of it: at 100
// ms, a tick of 65 ms leaves 35 ms, slept as a slice of 20 and one of about 15.
bool Cli::WaitForNextTick(const QElapsedTimer& tickStart, int intervalMs)
{
    while (true) {
        // Tested before the time, so a stop is seen even with an interval of 0 or a tick that
        // overran its period.
        if (StopSignal() != 0)
            return false;
        const qint64 left = intervalMs - tickStart.elapsed();
        if (left <= 0)
            return true;
        // Never sleeps past the end of the interval, nor longer than one slice without looking for
        // a stop.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<qint64>(left, kWaitSliceMs)));
    }
}

// Callers mark what is to be read or written first and then wait here. At least one tick runs
// unless a stop is already asked. The time-out limits the time without progress, not the whole
// transfer, so a long one is fine as long as bytes keep moving.
Cli::Outcome Cli::PollUntilSettled()
{
    const qint64 timeoutMs = o_.timeoutSeconds * 1000LL;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    MarkHeard();
    while (true) {
        if (StopSignal() != 0)
            return Outcome::Stopped;
        QElapsedTimer tickStart;
        tickStart.start();
        const EcuMirror& m = bridge_.Mirror();
        // Taken before the tick, to compare the pending count and the link state on both sides of
        // it.
        const int before = PendingBytes(m);
        const bool wasResponding = m.Has(EcuResponding);
        Tick();
        ShowStatus();
        const int after = PendingBytes(m);
        if (after == 0)
            return Outcome::Settled;
        // Progress is a smaller pending count or an ECU that has just begun to answer. 500 pending
        // bytes falling to 468 restart the clock; a count that stays the same or rises does not.
        // MarkHeard moves along, so SilenceText covers the stretch since the last progress.
        if (after < before || (m.Has(EcuResponding) && !wasResponding)) {
            sinceProgress.restart();
            MarkHeard();
        } else if (sinceProgress.elapsed() >= timeoutMs)
            return m.Has(EcuResponding) ? Outcome::Stalled : Outcome::Silent;
        // When the bridge has a fast cycle due, the next tick follows without a wait, though the
        // stop request is still looked at.
        if (!WaitForNextTick(tickStart, bridge_.FastCycleDue() ? 0 : o_.pollPeriodMs))
            return Outcome::Stopped;
    }
}

// Without a driver the count is taken as 0, here and in SilenceText, so the two stay comparable.
void Cli::MarkHeard()
{
    garbledAtMark_ = bridge_.Driver() ? bridge_.Driver()->GarbledReplies() : 0;
}

// Any change in the count since MarkHeard means that bytes came but failed their checks.
QString Cli::SilenceText() const
{
    const long long garbled = bridge_.Driver() ? bridge_.Driver()->GarbledReplies() : 0;
    return garbled != garbledAtMark_ ? QStringLiteral("sent only garbled replies")
                                     : QStringLiteral("did not answer");
}

// Called for Silent and Stalled, after the callers have dealt with Stopped and Settled.
QString Cli::NoProgressMessage(Outcome outcome) const
{
    const EcuMirror& m = bridge_.Mirror();
    const int left = PendingBytes(m);
    int first = m.FirstInState(WritePending);
    const int firstRead = m.FirstInState(ReadPending);
    // Takes the lowest offset pending in either direction, where a negative one means none. Write
    // 300 and read 120 give 120; write -1 and read 40 give 40; write 300 and read -1 stay at 300.
    if (first < 0 || (firstRead >= 0 && firstRead < first))
        first = firstRead;
    const QString what = outcome == Outcome::Silent
                             ? SilenceText()
                             : QStringLiteral("answers but moved no settings");
    return QStringLiteral("the ECU on %1 %2 for %3 s (%4 of %5 bytes still to transfer, the first "
                          "at offset %6)")
        .arg(o_.port, what)
        .arg(o_.timeoutSeconds)
        .arg(left)
        .arg(kImageSize)
        .arg(first);
}

// Copies the ECU's settings into a file. The output is probed before the port is opened, so a bad
// path costs no transfer, and the file is saved only after every byte has settled, so it never
// holds a partial image.
int Cli::Read()
{
    QString message;
    if (!ProbeOutput(o_.output, &message))
        return Fail(kExitFile, message);
    if (!Open(&message))
        return Fail(kExitLink, message);
    EcuMirror& m = bridge_.Mirror();
    // Has to come before the wait, which ends as soon as nothing is pending.
    m.ReadAll();
    const Outcome outcome = PollUntilSettled();
    if (outcome == Outcome::Stopped)
        return Fail(kExitSignalBase + StopSignal(),
                    QStringLiteral("interrupted; %1 was not written").arg(Shown(o_.output)));
    if (outcome != Outcome::Settled)
        return Fail(kExitLink, NoProgressMessage(outcome)
                                   + QStringLiteral("; %1 was not written").arg(Shown(o_.output)));
    message = SaveSettingsFile(o_.output, m.SettingsImage());
    if (!message.isEmpty())
        return Fail(kExitFile, message);
    Note(QStringLiteral("Read %1 bytes from %2 into %3")
             .arg(kImageSize)
             .arg(o_.port, Shown(o_.output)));
    return kExitOk;
}

// Writes a settings file to the ECU and proves it by reading it back. The file is loaded before
// the port is opened, so a file that cannot be used ends the command without touching the ECU.
int Cli::Write()
{
    const QString& path = o_.files[0];
    int code = kExitOk;
    QString message;
    const std::optional<SettingsBytes> file = LoadImage(path, &code, &message);
    if (!file)
        return Fail(code, message);
    if (!Open(&message))
        return Fail(kExitLink, message);

    EcuMirror& m = bridge_.Mirror();
    // Puts the whole image into the mirror; the ticks of PollUntilSettled then carry it to the
    // ECU.
    m.StoreImage(*file, path, nullptr);
    Outcome outcome = PollUntilSettled();
    if (outcome != Outcome::Settled) {
        // Every byte that is not WritePending counts as written: of 8192 bytes with 192 still
        // pending, 8000. The message tells apart an ECU left as it was from one holding a mixture
        // of old and new settings.
        const int written = kImageSize - m.CountStates().writePending;
        const QString left =
            written == 0 ? QStringLiteral("nothing was written")
                         : QStringLiteral("the ECU holds only part of %1 (%2 of %3 bytes written); "
                                          "run write again")
                               .arg(Shown(path))
                               .arg(written)
                               .arg(kImageSize);
        if (outcome == Outcome::Stopped)
            return Fail(kExitSignalBase + StopSignal(), QStringLiteral("interrupted: ") + left);
        return Fail(kExitLink, NoProgressMessage(outcome) + QStringLiteral("; ") + left);
    }

    // Read everything back: only the ECU's own copy shows that each setting
    // arrived.
    Note(QStringLiteral("Written; reading back to verify"));
    m.ReadAll();
    // A failure from here on is reported as written but not verified, since the first wait has
    // already settled.
    outcome = PollUntilSettled();
    if (outcome == Outcome::Stopped)
        return Fail(
            kExitSignalBase + StopSignal(),
            QStringLiteral("interrupted: %1 was written but not verified").arg(Shown(path)));
    if (outcome != Outcome::Settled)
        return Fail(kExitLink,
                    NoProgressMessage(outcome)
                        + QStringLiteral("; %1 was written but not verified").arg(Shown(path)));

    // The mirror now holds what was read back, so this compares the file with the ECU's copy.
    const ImageDiffReport diff = DiffImages(*file, m.SettingsImage());
    if (diff.differingBytes != 0) {
        // The lines below go straight to err and not through Note or Fail, so the status line has
        // to be closed here.
        EndProgress();
        *io_.err << "Differences from " << Shown(path) << " to the ECU:\n";
        for (const QString& line : diff.lines) *io_.err << line << '\n';
        return Fail(kExitVerify,
                    QStringLiteral("verify failed: %1 of %2 bytes on the ECU differ from %3")
                        .arg(diff.differingBytes)
                        .arg(kImageSize)
                        .arg(Shown(path)));
    }
    Note(QStringLiteral("Wrote %1 to %2 and verified all %3 bytes")
             .arg(Shown(path), o_.port)
             .arg(kImageSize));
    return kExitOk;
}

// Turns an old-format file into a current one without the ECU. Every other kind of file leaves
// inside the switch, so the import below sees old-format data alone.
int Cli::Convert()
{
    const QString& path = o_.files[0];
    const SettingsFileLoad load = LoadSettingsFile(path);
    switch (load.kind) {
    case SettingsFileLoad::Kind::OldFormat:
        break;
    case SettingsFileLoad::Kind::CurrentFormat:
        return Fail(
            kExitFile,
            QStringLiteral("%1: already a current settings file (8192 bytes); nothing to convert")
                .arg(Shown(path)));
    case SettingsFileLoad::Kind::WrongSize:
        return Fail(kExitFile,
                    Shown(path) + QStringLiteral(": ") + InvalidFileMessage(load.bytesRead));
    case SettingsFileLoad::Kind::Failed:
        return Fail(kExitFile, load.error);
    }
    const SettingsBytes image = ImportOldFormat(load.Old());
    const QString message = SaveSettingsFile(o_.output, image);
    if (!message.isEmpty())
        return Fail(kExitFile, message);
    Note(QStringLiteral("Converted %1 into %2").arg(Shown(path), Shown(o_.output)));
    return kExitOk;
}

// Prints a settings image as text. Since LoadImage does the loading, an old-format file is refused
// with the advice to convert it.
int Cli::Dump()
{
    int code = kExitOk;
    QString message;
    const std::optional<SettingsBytes> image = LoadImage(o_.files[0], &code, &message);
    if (!image)
        return Fail(code, message);
    *io_.out << DebugImageText(*image) << '\n';
    io_.out->flush();
    return kExitOk;
}

// Compares two settings files in the manner of diff: equal files print nothing and return kExitOk,
// others print their differences and return kExitDifferent, which a script can tell from a file
// error.
int Cli::Diff()
{
    int code = kExitOk;
    QString message;
    const std::optional<SettingsBytes> a = LoadImage(o_.files[0], &code, &message);
    if (!a)
        return Fail(code, message);
    const std::optional<SettingsBytes> b = LoadImage(o_.files[1], &code, &message);
    if (!b)
        return Fail(code, message);
    const ImageDiffReport diff = DiffImages(*a, *b);
    if (diff.differingBytes == 0)
        return kExitOk;
    for (const QString& line : diff.lines) *io_.out << line << '\n';
    *io_.out << (diff.differingBytes == 1
                     ? QStringLiteral("1 byte differs")
                     : QStringLiteral("%1 bytes differ").arg(diff.differingBytes))
             << '\n';
    io_.out->flush();
    return kExitDifferent;
}

// Logs live values in two stages: it polls until the ECU answers, then writes one line per tick
// until the duration is over, a stop is asked or a write fails.
int Cli::Log()
{
    QString message;
    if (!ProbeOutput(o_.output, &message))
        return Fail(kExitFile, message);
    if (!Open(&message))
        return Fail(kExitLink, message);

    // The log begins once the ECU has answered, so that a wrong port or a
    // dead ECU leaves no file behind.
    const EcuMirror& m = bridge_.Mirror();
    QElapsedTimer waiting;
    waiting.start();
    MarkHeard();
    while (true) {
        QElapsedTimer tickStart;
        tickStart.start();
        Tick();
        ShowStatus();
        if (m.Has(EcuResponding))
            break;
        // Tested after the answer, so an ECU that responds in the last tick still counts. Here the
        // time-out runs from the start of the wait and nothing restarts it.
        if (waiting.elapsed() >= o_.timeoutSeconds * 1000LL)
            return Fail(kExitLink, QStringLiteral("the ECU on %1 %2 for %3 s; %4 was not written")
                                       .arg(o_.port, SilenceText())
                                       .arg(o_.timeoutSeconds)
                                       .arg(Shown(o_.output)));
        if (!WaitForNextTick(tickStart, o_.pollPeriodMs))
            return Fail(kExitSignalBase + StopSignal(),
                        QStringLiteral("interrupted before the log began; %1 was not written")
                            .arg(Shown(o_.output)));
    }

    DataLog log;
    message = log.Start(o_.output);
    if (!message.isEmpty()) {
        // A header that did not reach the disk leaves a file that is no log;
        // a file that could not even be opened is not touched.
        if (!log.FileName().isEmpty())
            QFile::remove(o_.output);
        return Fail(kExitFile, message);
    }
    const QString logging = QStringLiteral(" (logging)");
    QElapsedTimer running;
    running.start();
    // Rounded to whole milliseconds: 2.5 s gives 2500. Without a positive duration it is -1, and
    // the log runs until a stop or a write error.
    const qint64 durationMs = o_.seconds > 0 ? static_cast<qint64>(o_.seconds * 1000.0 + 0.5) : -1;
    int lines = 0;
    QElapsedTimer tickStart;
    tickStart.start();
    while (true) {
        // The first line uses the values of the tick that ended the wait above. As the line comes
        // before the tests below, a log that started has at least one line, even with a very short
        // duration.
        message = log.WriteLogLine(bridge_);
        if (!message.isEmpty())
            return Fail(
                kExitFile,
                message + QStringLiteral("; the log keeps the %1 lines written before").arg(lines));
        // Counted after the write has succeeded, so the error message above gives the number of
        // whole lines.
        ++lines;
        ShowStatus(logging);
        const int interval = m.Has(EcuResponding) ? o_.pollPeriodMs : kSilentPollPeriodMs;
        // A stop ends a running log in the normal way, with the note below and kExitOk, unlike a
        // stop before the log began.
        if (!WaitForNextTick(tickStart, interval))
            break;
        if (durationMs >= 0 && running.elapsed() >= durationMs)
            break;
        // Restarted before the tick, so that the time spent polling is part of the next interval
        // and the lines keep their rhythm.
        tickStart.restart();
        Tick();
    }
    log.Stop();
    Note(QStringLiteral("Logged %1 lines to %2").arg(lines).arg(Shown(o_.output)));
    return kExitOk;
}

std::optional<SettingsBytes> Cli::LoadTune(const QString& path, int* code, QString* message)
{
    // A tune is a whole settings file and nothing more: a log or anything
    // else that happens to be as long would otherwise be read as settings.
    const qint64 size = QFileInfo(path).size();
    // A missing file passes this test and gets its error from LoadImage. An old-format file of
    // 2048 bytes is refused here, as it does not have the size of a current one.
    if (QFileInfo::exists(path) && size != kSettingsFileSize) {
        *code = kExitFile;
        *message = QStringLiteral("%1: not a settings file (%2 bytes; a settings file has %3)")
                       .arg(Shown(path))
                       .arg(size)
                       .arg(kSettingsFileSize);
        return std::nullopt;
    }
    return LoadImage(path, code, message);
}

// Fails on an unreadable log or one without rows. Lines that are damaged or cut off are only noted
// on err, and the rows that remain are used.
bool Cli::LoadLog(const QString& path, LogData* log, QString* message)
{
    *message = ReadLogFile(path, log);
    if (!message->isEmpty())
        return false;
    if (log->RowCount() == 0) {
        *message = QStringLiteral("%1: no lines of values, only the header").arg(Shown(path));
        return false;
    }
    if (log->badLines > 0)
        Note(QStringLiteral(
                 "%1: %2 lines that are not 25 values were left out (the first is line %3)")
                 .arg(Shown(path))
                 .arg(log->badLines)
                 .arg(log->firstBadLine));
    if (log->truncated)
        Note(QStringLiteral("%1: the last line is unfinished and was left out").arg(Shown(path)));
    return true;
}

// Prints statistics of one log: either the table of one value per cell (--cells) or a summary of
// each column followed by the samples per cell. An optional second file supplies the axes.
int Cli::LogStats()
{
    LogData log;
    QString message;
    if (!LoadLog(o_.files[0], &log, &message))
        return Fail(kExitFile, message);
    // Math channels and the filter: a wrong expression changes nothing and
    // says where it is wrong.
    ChannelSet set(log);
    // The channels go in first, since the filter and the --cells name are looked up in the same
    // set afterwards.
    if (!set.AddAll(o_.channels, &message))
        return Fail(kExitUsage, QStringLiteral("--channel %1").arg(message));
    // One entry per row, not 0 for a row that is used. The same list serves the column statistics
    // and both cell tables.
    const std::vector<char> keep = set.Filter(o_.filter, &message);
    if (!message.isEmpty())
        return Fail(kExitUsage, QStringLiteral("--filter: %1").arg(message));
    // Stays null without --cells, and that is what selects the kind of output further down. The
    // vector is not owned here.
    const std::vector<double>* cellValues = nullptr;
    if (!o_.cellsOf.isEmpty()) {
        cellValues = set.Values(o_.cellsOf);
        if (!cellValues)
            return Fail(kExitUsage, QStringLiteral("--cells: no column or channel \"%1\" (%2)")
                                        .arg(o_.cellsOf, set.Names().join(QStringLiteral(", "))));
    }

    // Samples per cell, on the tune's axes or, without one, on 500 RPM a
    // site and a MAP axis up to the log's highest pressure.
    MapAxes axes;
    QString whose;
    if (o_.files.size() > 1) {
        int code = kExitOk;
        const std::optional<SettingsBytes> tune = LoadTune(o_.files[1], &code, &message);
        if (!tune)
            return Fail(code, message);
        axes = MapAxesOf(*tune, o_.mapKind);
        whose = QStringLiteral("%1 of %2").arg(MapName(o_.mapKind), Shown(o_.files[1]));
    } else {
        // Starts at 100, so the axis covers at least 0 to 100 kPa even when the log stays far
        // below.
        double top = 100.0;
        for (int i = 0; i < log.RowCount(); ++i)
            if (!LogData::Missing(log.Value(kLogMap, i)))
                top = std::max(top, log.Value(kLogMap, i));
        // Rounds up to the next ten: 103.2 becomes 110 and 100 stays 100, so the highest pressure
        // still lies on the axis.
        axes.loadFull = static_cast<int>(std::ceil(top / 10.0)) * 10;
        whose = QStringLiteral("no tune given");
    }
    QTextStream& out = *io_.out;

    if (cellValues) {
        // The table a script reads: one line per cell with samples.
        const CellTable t = MakeCellTable(set, axes, *cellValues, keep);
        out << QStringLiteral("RPM\t%1\tweight\tmean %2\n")
                   .arg(axes.mapLoad ? QStringLiteral("MAP (kPa)") : QStringLiteral("TPS (%)"),
                        o_.cellsOf);
        for (int c = 0; c < kLogMapCells; ++c) {
            const CellStat& cell = t.cells[c];
            if (cell.weight <= 0)
                continue;
            // The division gives the RPM site and the remainder the load site: at 500 RPM a site,
            // cell 2 * kLoadSites + 3 is load site 3 at 1000 RPM.
            out << QStringLiteral("%1\t%2\t%3\t%4\n")
                       .arg(c / kLoadSites * axes.rpmStep)
                       .arg(axes.LoadNameOfSite(c % kLoadSites))
                       .arg(cell.weight, 0, 'f', 2)
                       .arg(cell.mean, 0, 'g', 6);
        }
        out.flush();
        return kExitOk;
    }

    int kept = 0;
    // Adds the flags themselves, which counts the rows because a kept one is 1.
    for (char k : keep) kept += k;
    const double span = log.RowCount() > 0 ? log.time.back() - log.time.front() : 0.0;
    out << QStringLiteral("%1: %2 lines of values over %3 s, %4 silent lines\n")
               .arg(Shown(o_.files[0]))
               .arg(log.RowCount())
               .arg(span, 0, 'f', 1)
               .arg(log.silentLines);
    if (!o_.filter.isEmpty())
        out << QStringLiteral("%1 lines kept by the filter %2\n").arg(kept).arg(o_.filter);
    // A negative width aligns to the left. The widths match those in the lambda below, so the
    // heads stand above their numbers.
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("column"), -16)
               .arg(QStringLiteral("values"), 8)
               .arg(QStringLiteral("min"), 10)
               .arg(QStringLiteral("mean"), 10)
               .arg(QStringLiteral("max"), 10);
    // Prints one row of the summary for a column or channel; v has one value per log row, in the
    // same order as keep.
    auto line = [&](const QString& name, const std::vector<double>& v) {
        double lo = 0, hi = 0, sum = 0;
        int n = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Leaves out rows the filter dropped and values that are not finite, so each column
            // has its own count n.
            if (!keep[i] || !std::isfinite(v[i]))
                continue;
            // The first value used sets both ends. Starting from 0 instead would give a column
            // that runs from 80 to 90 a minimum of 0.
            lo = n == 0 ? v[i] : std::min(lo, v[i]);
            hi = n == 0 ? v[i] : std::max(hi, v[i]);
            sum += v[i];
            ++n;
        }
        // A column without values shows dashes, as the zeros it started with would look like
        // measurements.
        auto number = [&](double x) {
            return n == 0 ? QStringLiteral("-") : QString::number(x, 'f', 2);
        };
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(name, -16)
                   .arg(n, 8)
                   .arg(number(lo), 10)
                   .arg(number(n ? sum / n : 0), 10)
                   .arg(number(hi), 10);
    };
    // Two lists in the same column order: one has the names to print, the other those the set
    // knows its columns by.
    for (int c = 0; c < kLogColumns; ++c)
        line(LogColumnNames()[c], *set.Values(ChannelSet::ColumnNames()[c]));
    for (const ChannelDef& c : o_.channels) line(c.name, *set.Values(c.name));

    // A value of 1 in every row, because only the weights of this table are used and not its
    // means.
    std::vector<double> present(static_cast<std::size_t>(log.RowCount()), 1.0);
    const CellTable samples = MakeCellTable(set, axes, present, keep);
    // Starts as an empty range: last stays -1 when no cell has samples. Otherwise the table shows
    // the RPM sites from first to last, including empty ones in between.
    int first = kRpmSites, last = -1;
    for (int c = 0; c < kLogMapCells; ++c)
        if (samples.cells[c].weight > 0) {
            first = std::min(first, c / kLoadSites);
            last = std::max(last, c / kLoadSites);
        }
    out << QStringLiteral("\nSamples per cell (%1: %2 RPM a site, load 0-%3 %4):\n")
               .arg(whose)
               .arg(axes.rpmStep)
               .arg(axes.loadFull)
               .arg(axes.LoadUnit());
    if (last < 0) {
        out << "none\n";
        out.flush();
        return kExitOk;
    }
    out << QStringLiteral("%1").arg(axes.LoadUnit() + QStringLiteral(" \\ RPM"), 10);
    for (int r = first; r <= last; ++r) out << QStringLiteral("%1").arg(r * axes.rpmStep, 6);
    out << '\n';
    // Runs downwards, so the highest load stands at the top.
    for (int l = kLoadSites - 1; l >= 0; --l) {
        out << QStringLiteral("%1").arg(axes.LoadNameOfSite(l), 10);
        for (int r = first; r <= last; ++r) {
            const double w = samples.cells[r * kLoadSites + l].weight;
            // A dot means no samples. A small weight shows as "<1", since rounding could turn it
            // into 0 and make the cell look empty; 3.6 shows as 4.
            out << QStringLiteral("%1").arg(w <= 0  ? QStringLiteral(".")
                                            : w < 1 ? QStringLiteral("<1")
                                                    : QString::number(qRound(w)),
                                            6);
        }
        out << '\n';
    }
    out.flush();
    return kExitOk;
}

// Corrects a fuel map from one or more logs and saves the result as a new tune. All inputs and
// expressions are checked before the output is written, so a mistake in any of them leaves no
// file.
int Cli::Correct()
{
    // Every file but the last is a log; the last is the tune.
    const QStringList logPaths = o_.files.mid(0, o_.files.size() - 1);
    // Given its full size at once. The pointers collected below point into this vector, so it must
    // not grow after that.
    std::vector<LogData> logs(static_cast<std::size_t>(logPaths.size()));
    QString message;
    for (int n = 0; n < logPaths.size(); ++n)
        if (!LoadLog(logPaths[n], &logs[n], &message))
            return Fail(kExitFile, message);
    int code = kExitOk;
    std::optional<SettingsBytes> tune = LoadTune(o_.files.back(), &code, &message);
    if (!tune)
        return Fail(code, message);
    // Stays empty unless a start tune was named, and goes to CorrectFuel in that form.
    std::optional<SettingsBytes> start;
    if (!o_.startTune.isEmpty()) {
        start = LoadTune(o_.startTune, &code, &message);
        if (!start)
            return Fail(code, message);
    }
    std::vector<const LogData*> pointers;
    // The same logs in the same order as pointers, but open to change: ApplyCorrectionInputs takes
    // this list, CorrectFuel the const one.
    std::vector<LogData*> prepared;
    QStringList names;
    for (LogData& log : logs) {
        // The channels are made the same way into every log; a wrong one
        // stops the command before anything is written.
        ComputeChannels(&log, o_.channels, &message);
        if (!message.isEmpty())
            return Fail(kExitUsage, QStringLiteral("--channel %1").arg(message));
        pointers.push_back(&log);
        prepared.push_back(&log);
        names << log.name;
    }
    // A copy, because the options are const and ApplyCorrectionInputs gets a pointer to the
    // settings. It has to run before CorrectFuel, which uses both the settings and the logs.
    CorrectionSettings settings = o_.correction;
    // Without a named source, the AFR comes from the channel called AFR.
    const CorrectionInputs inputs{o_.afrFrom.isEmpty() ? QStringLiteral("AFR") : o_.afrFrom,
                                  o_.filter};
    if (!ApplyCorrectionInputs(prepared, inputs, &settings, &message))
        return Fail(kExitUsage, message);
    const FuelCorrection fc = CorrectFuel(pointers, *tune, o_.mapKind, settings, start);
    for (int c = 0; c < kLogMapCells; ++c)
        if (fc.cells[c].Changed())
            *io_.out << CorrectionLine(fc, c) << '\n';
    io_.out->flush();
    // Changes the loaded image in memory; the tune file it came from is untouched unless the
    // output names the same file.
    ApplyCorrection(fc, *tune);
    message = SaveSettingsFile(o_.output, *tune);
    if (!message.isEmpty())
        return Fail(kExitFile, message);
    Note(QStringLiteral("%1: %2 cells from %3 (%4 held back by the limit of %5 % a pass or %6 % "
                        "in total); %7; written to %8")
             .arg(MapName(o_.mapKind))
             .arg(fc.ChangedCount())
             .arg(names.join(QStringLiteral(", ")))
             .arg(fc.CappedCount())
             .arg(o_.correction.capPercent)
             .arg(o_.correction.totalPercent)
             .arg(fc.counts.Text())
             .arg(Shown(o_.output)));
    return kExitOk;
}

// Tunes a fuel map on the running engine for a given time, without a window. It reads all
// settings, starts a LiveTune on the mirror, and then in each tick polls, hands over the new row
// and sends when due. At the end it waits for the last send and, if asked, saves the ECU's
// settings.
int Cli::Autotune()
{
    QString message;
    // The output is optional here, so it is probed only when one was named.
    if (!o_.output.isEmpty() && !ProbeOutput(o_.output, &message))
        return Fail(kExitFile, message);
    if (!Open(&message))
        return Fail(kExitLink, message);
    // Nothing goes out before the ECU's settings are known whole.
    EcuMirror& m = bridge_.Mirror();
    m.ReadAll();
    Outcome outcome = PollUntilSettled();
    if (outcome == Outcome::Stopped)
        return Fail(kExitSignalBase + StopSignal(), QStringLiteral("interrupted before tuning"));
    if (outcome != Outcome::Settled)
        return Fail(kExitLink, NoProgressMessage(outcome));

    QElapsedTimer wall;
    wall.start();
    // The time of the run, of the samples and of the sends. A clock supplied in io_ replaces the
    // wall clock for these; the silence check below always uses wall.
    const auto now = [&] {
        return io_.clockSeconds ? io_.clockSeconds() : wall.nsecsElapsed() / 1e9;
    };
    LiveTuneSettings settings;
    settings.kind = o_.mapKind;
    settings.correction = o_.correction;
    // These three follow the copy of the whole correction on purpose: placed before it, they would
    // be overwritten. The limits of a live run come from options of their own.
    settings.correction.capPercent = o_.authorityPass;
    settings.correction.totalPercent = o_.authorityTotal;
    settings.correction.solveRounds = LiveTuneSettings::Defaults().solveRounds;
    settings.autoSend = true;
    settings.sendEverySeconds = o_.sendEverySeconds;
    LiveTune tune(settings);
    for (int c : o_.locks) tune.SetLocked(c, true);
    // Runs before the first send with the settings the ECU holds; false means that nothing is
    // sent. When nothing was saved and there is no error, the newest restore point already has the
    // same settings, which counts as success.
    tune.SetBeforeFirstSend([&](std::span<const std::uint8_t, kImageSize> held) {
        const RestorePoints points(RestorePoints::DefaultFolder());
        const RestorePoints::SaveResult r = points.Save(held);
        if (!r.error.isEmpty()) {
            Note(QStringLiteral("no restore point could be kept (%1): nothing sent").arg(r.error));
            return false;
        }
        Note(QStringLiteral("Restore point of the ECU's settings before the first send: %1")
                 .arg(r.saved ? Shown(r.path) : QStringLiteral("the newest one holds them")));
        return true;
    });
    // Comes after the locks and the callback, so both are in force from the first sample on.
    tune.Start(m);

    const double start = now();
    // Negative while the ECU answers, otherwise the time at which the present silence began.
    double silentSince = -1;
    QElapsedTimer tickStart;
    tickStart.start();
    long long liveReads = -1;
    while (now() - start < o_.seconds) {
        Tick();
        const double t = now();
        // A cycle that read no live values (a fast one) has no new row.
        const bool fresh = bridge_.LiveReads() != liveReads || !m.Has(EcuResponding);
        liveReads = bridge_.LiveReads();
        LiveInput in;
        in.seconds = t;
        in.mirror = &m;
        in.words = BridgeWordsOf(bridge_);
        in.port = o_.port;
        in.writesHeld = bridge_.WritesHeld();
        if (fresh)
            tune.Poll(in);
        if (!m.Has(EcuResponding)) {
            if (silentSince < 0)
                silentSince = wall.elapsed() / 1000.0;
            // Measures one unbroken silence, since any answer resets it: with a time-out of 5 s,
            // an ECU silent since 12 s ends the run at the first tick from 17 s on. The command
            // then leaves at once and saves no output.
            if (wall.elapsed() / 1000.0 - silentSince >= o_.timeoutSeconds)
                return Fail(kExitLink, QStringLiteral("the ECU on %1 stopped answering for %2 s "
                                                      "after %3 sends")
                                           .arg(o_.port)
                                           .arg(o_.timeoutSeconds)
                                           .arg(tune.Sends()));
        } else {
            silentSince = -1;
        }
        // Asked in every tick, not just a fresh one, but always after Poll, so a new row is
        // already counted.
        if (tune.SendDue(t)) {
            const int cells = tune.Send(m, t);
            // Send may change no cell and return 0; then no line is printed.
            if (cells > 0)
                *io_.out << QStringLiteral("%1 s: sent %2 cells, largest change %3 %, %4 samples; "
                                           "%5 % of the total limit left at the least\n")
                                .arg(t - start, 0, 'f', 1)
                                .arg(cells)
                                .arg(tune.LastLargestPercent(), 0, 'f', 1)
                                .arg(tune.SampleCount())
                                .arg(tune.LeastHeadroomPercent(), 0, 'f', 1);
            io_.out->flush();
        }
        // As in Log, a silent ECU is polled at the slower rhythm.
        if (!WaitForNextTick(tickStart,
                             m.Has(EcuResponding) ? o_.pollPeriodMs : kSilentPollPeriodMs))
            break;
        tickStart.restart();
    }
    tune.Stop();
    // What was sent is written before the end.
    outcome = PollUntilSettled();
    if (outcome == Outcome::Stopped)
        return Fail(kExitSignalBase + StopSignal(),
                    QStringLiteral("interrupted while the last send was written"));
    if (outcome != Outcome::Settled)
        return Fail(kExitLink, NoProgressMessage(outcome));
    // Reached only when nothing is pending any more, so the file includes the last send.
    if (!o_.output.isEmpty()) {
        message = SaveSettingsFile(o_.output, m.SettingsImage());
        if (!message.isEmpty())
            return Fail(kExitFile, message);
    }
    Note(
        QStringLiteral("%1: %2 sends; %3%4")
            .arg(MapName(o_.mapKind))
            .arg(tune.Sends())
            .arg(tune.Counts().Text())
            .arg(o_.output.isEmpty()
                     ? QString()
                     : QStringLiteral("; the ECU's settings written to %1").arg(Shown(o_.output))));
    return kExitOk;
}

// Estimates from a log how long the AFR takes to follow a step in fuel, by RPM. Too few rows a
// second and no usable steps are reported apart, because the first needs a faster log and the
// second different driving.
int Cli::LogDelay()
{
    LogData log;
    QString message;
    if (!LoadLog(o_.files[0], &log, &message))
        return Fail(kExitFile, message);
    const DelayEstimate e = EstimateDelay(log);
    if (e.tooSlow)
        return Fail(
            kExitFile,
            QStringLiteral("%1: %2 rows a second is too slow to tell a delay of tenths "
                           "of a second (it needs %3 or more; log at a shorter poll period)")
                .arg(Shown(o_.files[0]))
                .arg(e.rowsPerSecond, 0, 'f', 1)
                .arg(DelayEstimate::kLeastRowsPerSecond));
    if (e.bands.empty())
        return Fail(kExitFile, QStringLiteral("%1: no fuel steps with the engine steady (a step "
                                              "of 8 % or more within 150 ms at a held speed and "
                                              "throttle, and the AFR answering it)")
                                   .arg(Shown(o_.files[0])));
    QTextStream& out = *io_.out;
    out << "RPM\tsteps\tdelay (s)\tspread (s)\n";
    for (const DelayBand& b : e.bands)
        out << QStringLiteral("%1\t%2\t%3\t%4\n")
                   .arg(b.rpm, 0, 'f', 0)
                   .arg(b.steps)
                   .arg(b.seconds, 0, 'f', 3)
                   .arg(b.spread, 0, 'f', 3);
    // The same result in the form of the --delay option, ready to be passed to another command.
    out << "--delay " << DelayCurveText(e.Curve()) << '\n';
    out.flush();
    // Goes to err, so that the table and the option line on out stay free of remarks.
    Note(QStringLiteral("%1: %2 fuel steps at %3 rows a second")
             .arg(Shown(o_.files[0]))
             .arg(e.steps)
             .arg(e.rowsPerSecond, 0, 'f', 1));
    return kExitOk;
}

}  // namespace

// Help comes before version, and both before any command; neither creates a Cli object or opens a
// port.
int RunCliCommand(const CliOptions& o, CliIo& io)
{
    if (o.help) {
        *io.out << CliUsage();
        io.out->flush();
        return kExitOk;
    }
    if (o.version) {
        *io.out << CliVersionText();
        io.out->flush();
        return kExitOk;
    }
    Cli cli(o, io);
    // Without a default case, a compiler that checks enum switches can point out a command that
    // was not added here. None falls through to the usage error.
    switch (o.command) {
    case CliCommand::Read:
        return cli.Read();
    case CliCommand::Write:
        return cli.Write();
    case CliCommand::Convert:
        return cli.Convert();
    case CliCommand::Dump:
        return cli.Dump();
    case CliCommand::Diff:
        return cli.Diff();
    case CliCommand::Log:
        return cli.Log();
    case CliCommand::LogStats:
        return cli.LogStats();
    case CliCommand::Correct:
        return cli.Correct();
    case CliCommand::LogDelay:
        return cli.LogDelay();
    case CliCommand::Autotune:
        return cli.Autotune();
    case CliCommand::None:
        break;
    }
    *io.err << "ostrel-cli: no command given\n";
    return kExitUsage;
}

// The entry for raw arguments. When they cannot be parsed, no command runs and the caller gets
// kExitUsage with the reason on err.
int RunCli(const QStringList& args, CliIo& io)
{
    CliOptions options;
    QString error;
    if (!ParseCliOptions(args, &options, &error)) {
        *io.err << "ostrel-cli: " << error << '\n';
        io.err->flush();
        return kExitUsage;
    }
    return RunCliCommand(options, io);
}
