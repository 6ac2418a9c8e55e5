#include "files/RestorePoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>
#include <optional>

namespace {

constexpr const char* kStamp = "yyyy-MM-dd_HH-mm-ss";

// "2026-12-24_10-41-21.ecu", or "…_2.ecu" for a second one in that second.
const QRegularExpression& NamePattern()
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)(?:_(\\d+))?\\.ecu$"));
    return re;
}

struct Found {
    RestorePoint point;
    int sequence = 1;
};

// How far after the newest a restore point kept while the clock stands
// behind it is dated: two seconds, the step of the coarsest file times
// (a FAT-formatted stick).
constexpr int kKeptStep = 2;
// Names tried in one second before giving up ("…_99.ecu").
constexpr int kNamesPerSecond = 99;

// Creates an empty file under the first free name for a restore point taken
// at when. Creation fails on a name that exists, so two copies of the program
// never take the same one; the empty file is no restore point (it is not 8192
// bytes long) until WriteWhole has replaced it. Returns its path, or empty
// with *error set.
QString ClaimName(const QString& folder, const QDateTime& when, QString* error)
{
    const QDir dir(folder);
    const QString stamp = when.toUTC().toString(QLatin1String(kStamp));
    for (int n = 1; n <= kNamesPerSecond; ++n) {
        const QString name = n == 1 ? RestorePoints::FileNameFor(when)
                                    : QStringLiteral("%1_%2.ecu").arg(stamp).arg(n);
        QFile claim(dir.filePath(name));
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return claim.fileName();
        if (!claim.exists()) {
            *error = QStringLiteral("Cannot create file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(claim.fileName()), claim.errorString());
            return {};
        }
    }
    *error = QStringLiteral("No free name for a restore point of %1 in %2")
                 .arg(stamp, QDir::toNativeSeparators(folder));
    return {};
}

// Writes the whole image through a temporary file that replaces the empty
// one at path only once it holds every byte (and is on the disk), dated
// keptAt when given.
QString WriteWhole(const QString& path, std::span<const std::uint8_t, kImageSize> image,
                   const std::optional<QDateTime>& keptAt)
{
    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("Cannot create file \"%1\". %2").arg(shown, file.errorString());
    qint64 done = 0;
    while (done < kImageSize) {
        const qint64 n =
            file.write(reinterpret_cast<const char*>(image.data()) + done, kImageSize - done);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return QStringLiteral("Cannot write file \"%1\". %2").arg(shown, reason);
        }
        done += n;
    }
    // After the last write, which would date it again. Should the file
    // system refuse, only the order of the list suffers.
    if (keptAt)
        file.setFileTime(*keptAt, QFileDevice::FileModificationTime);
    if (!file.commit())
        return QStringLiteral("Cannot write file \"%1\". %2").arg(shown, file.errorString());
    return {};
}

}  // namespace

RestorePoints::RestorePoints(QString folder) : folder_(std::move(folder)) { }

QString RestorePoints::DefaultFolder()
{
    // A folder of the user's choice (another disk, a stick to take along).
    const QString chosen = qEnvironmentVariable("OSTREL_RESTORE_POINTS");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/restore-points");
}

QString RestorePoints::FileNameFor(const QDateTime& when)
{
    return when.toUTC().toString(QLatin1String(kStamp)) + QStringLiteral(".ecu");
}

std::vector<RestorePoint> RestorePoints::List() const
{
    std::vector<Found> found;
    const QDir dir(folder_);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::NoSort)) {
        // A file of another length is not one this program wrote (a tune
        // saved here by hand, a file cut short); it is never a restore point.
        if (info.size() != kSettingsFileSize)
            continue;
        const QRegularExpressionMatch m = NamePattern().match(info.fileName());
        if (!m.hasMatch())
            continue;
        QDateTime when = QDateTime::fromString(m.captured(1), QLatin1String(kStamp));
        if (!when.isValid())
            continue;
        when.setTimeZone(QTimeZone::utc());
        const int sequence = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
        found.push_back({{info.absoluteFilePath(), when, info.lastModified().toUTC()}, sequence});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.point.kept != b.point.kept)
            return a.point.kept > b.point.kept;
        if (a.point.when != b.point.when)
            return a.point.when > b.point.when;
        return a.sequence > b.sequence;
    });
    std::vector<RestorePoint> out;
    out.reserve(found.size());
    for (const Found& f : found) out.push_back(f.point);
    return out;
}

RestorePoints::SaveResult RestorePoints::Save(std::span<const std::uint8_t, kImageSize> image,
                                              const QDateTime& when) const
{
    SaveResult result;
    const std::vector<RestorePoint> before = List();
    if (!before.empty()) {
        const SettingsFileLoad newest = LoadSettingsFile(before.front().path);
        if (newest.kind == SettingsFileLoad::Kind::CurrentFormat
            && std::ranges::equal(newest.Image(), image))
            return result;
    }
    if (!QDir().mkpath(folder_)) {
        result.error =
            QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder_));
        return result;
    }
    // A clock set back would date the new file before the newest one and
    // make it the first to go; it is dated just after that one instead.
    std::optional<QDateTime> keptAt;
    if (!before.empty() && before.front().kept >= QDateTime::currentDateTimeUtc())
        keptAt = before.front().kept.addSecs(kKeptStep);

    QString error;
    const QString path = ClaimName(folder_, when, &error);
    if (path.isEmpty()) {
        result.error = error;
        return result;
    }
    result.error = WriteWhole(path, image, keptAt);
    if (!result.error.isEmpty()) {
        QFile::remove(path);  // the empty file that held the name
        return result;
    }
    result.saved = true;
    result.path = path;

    // The oldest beyond the cap go, never the one just written. A file
    // another copy of the program removed first is gone all the same.
    const QString written = QFileInfo(path).absoluteFilePath();
    std::vector<RestorePoint> others = List();
    std::erase_if(others, [&](const RestorePoint& p) { return p.path == written; });
    for (std::size_t i = kKept - 1; i < others.size(); ++i) QFile::remove(others[i].path);
    return result;
}

std::optional<FullReadWatch::End> FullReadWatch::AfterPollCycle(const EcuMirror& mirror)
{
    using WholeReadEnd = EcuMirror::WholeReadEnd;
    const WholeReadEnd state = mirror.WholeRead();
    // A read that began since the last look, even one that ended already
    // (replaced in the cycle it began in), is watched.
    if (mirror.WholeReadsStarted() != readsSeen_) {
        readsSeen_ = mirror.WholeReadsStarted();
        watching_ = true;
    }
    if (state == WholeReadEnd::UnderWay) {
        watching_ = true;
        return std::nullopt;
    }
    if (!watching_)
        return std::nullopt;
    watching_ = false;
    switch (state) {
    case WholeReadEnd::Completed: {
        SettingsBytes asRead{};
        std::copy(mirror.LastWholeRead().begin(), mirror.LastWholeRead().end(), asRead.begin());
        return End{asRead, {}};
    }
    case WholeReadEnd::Replaced:
        return End{std::nullopt, QStringLiteral("a file or Write All replaced the settings "
                                                "before the read of the ECU completed")};
    case WholeReadEnd::Abandoned:
        return End{std::nullopt,
                   QStringLiteral("opening a file abandoned the read of the ECU before it "
                                  "completed")};
    default:
        return End{};
    }
}
