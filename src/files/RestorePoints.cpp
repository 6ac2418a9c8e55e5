#include "files/RestorePoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>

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
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch m = NamePattern().match(info.fileName());
        if (!m.hasMatch())
            continue;
        QDateTime when = QDateTime::fromString(m.captured(1), QLatin1String(kStamp));
        if (!when.isValid())
            continue;
        when.setTimeZone(QTimeZone::utc());
        const int sequence = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
        found.push_back({{info.absoluteFilePath(), when}, sequence});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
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
    const QString stamp = when.toUTC().toString(QLatin1String(kStamp));
    QString path = QDir(folder_).filePath(stamp + QStringLiteral(".ecu"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder_).filePath(QStringLiteral("%1_%2.ecu").arg(stamp).arg(n));
    result.error = SaveSettingsFile(path, image);
    if (!result.error.isEmpty())
        return result;
    result.saved = true;
    result.path = path;

    // The oldest beyond the cap go. A file another copy of the program
    // removed first is gone all the same.
    const std::vector<RestorePoint> all = List();
    for (std::size_t i = kKept; i < all.size(); ++i) QFile::remove(all[i].path);
    return result;
}

std::optional<SettingsBytes> FullReadWatch::AfterPollCycle(const EcuMirror& mirror)
{
    const auto& states = mirror.SyncStates();
    if (!watching_) {
        const bool whole = std::all_of(states.begin(), states.end(),
                                       [](SyncState s) { return s == ReadPending || s == Fresh; });
        if (!whole)
            return std::nullopt;
        watching_ = true;
        read_.fill(false);
    }
    bool pending = false;
    for (int k = 0; k < kImageSize; ++k) {
        if (states[k] == Fresh) {
            read_[k] = true;
            asRead_[k] = mirror.SettingsImage()[k];
        } else if (states[k] == ReadPending) {
            pending = true;
        }
    }
    if (pending)
        return std::nullopt;
    watching_ = false;
    if (!std::all_of(read_.begin(), read_.end(), [](bool r) { return r; }))
        return std::nullopt;
    return asRead_;
}
