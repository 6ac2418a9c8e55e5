/*
 * Turns a time in seconds into the driver's input for the simulated engine: throttle, neutral,
 * brake, dynamometer speed and a fuel step. ParseDrive tries its value as a built-in cycle name
 * first and then as a file path, and FromFile hands the file's text to FromText, which checks each
 * line before a cycle is built. The built-in cycles repeat, while one made from text holds its
 * last point. At works from the time alone and changes no state, so times may be asked for in any
 * order.
 */
#include "sim/DriveCycle.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// A cycle of stretches that repeats: each holds a throttle (eased in over
// the stretch's first ramp seconds from the one before) for its length.
struct Stretch {
    double seconds;
    double throttle;
    double ramp = 0.5;
    bool neutral = false;
    double brake = 0.0;
};

// Plays its stretches in a loop. The list must not be empty and needs a total length above zero,
// because At divides time by that length and reads the last stretch.
class Scripted : public DriveCycle {
public:
    Scripted(DriveKind kind, std::vector<Stretch> stretches)
        : kind_(kind), stretches_(std::move(stretches))
    {
        for (const Stretch& s : stretches_) length_ += s.seconds;
    }
    DriveInput At(double t) const override
    {
        // Negative time counts as zero, and later time wraps. The city cycle lasts 84 s, so t =
        // 92.5 gives u = 8.5; past the 8 s wait that leaves 0.5 s into the second stretch, where
        // half of the 1 s ramp from 0 to 32 gives a throttle of 16.
        double u = std::fmod(std::max(0.0, t), length_);
        // The first stretch eases in from the last one's throttle, which avoids a jump at the
        // wrap. This holds on the first pass too: the track cycle starts at 45, not 0.
        double before = stretches_.back().throttle;
        for (const Stretch& s : stretches_) {
            if (u < s.seconds) {
                DriveInput in;
                // A ramp of 0 means the throttle applies at once; the test also avoids dividing by
                // zero. A ramp longer than its stretch would never reach the full throttle.
                const double f = s.ramp > 0 ? std::min(1.0, u / s.ramp) : 1.0;
                in.throttle = before + (s.throttle - before) * f;
                in.neutral = s.neutral;
                in.brake = s.brake;
                return in;
            }
            u -= s.seconds;
            before = s.throttle;
        }
        return {};
    }
    DriveKind Kind() const override { return kind_; }

private:
    DriveKind kind_;
    std::vector<Stretch> stretches_;
    double length_ = 0.0;
};

// The dynamometer's step cycle: it holds the engine at a speed for a while
// at each of three throttle openings, and at each the tuner dials in 10 %
// more fuel for two seconds, then takes it back.
class Steps : public DriveCycle {
public:
    // Not a whole number of log rows, so that the steps fall anywhere
    // between two rows, as a tuner's hand does.
    static constexpr double kHold = 7.9731;
    // The throttle changes at every hold and the speed at every third, so the pattern repeats
    // after 18 holds. At t = 27, n is 3 and u about 3.08, which gives 2000 RPM, throttle 15 and
    // the 1.10 fuel step.
    DriveInput At(double t) const override
    {
        static constexpr double kRpm[] = {1000, 2000, 3000, 4000, 5000, 6000};
        static constexpr double kThrottle[] = {15, 35, 60};
        const int n = static_cast<int>(std::max(0.0, t) / kHold);
        const double u = std::max(0.0, t) - n * kHold;
        DriveInput in;
        in.dynoRpm = kRpm[(n / 3) % 6];
        in.throttle = kThrottle[n % 3];
        in.fuelStep = (u >= 3.0173 && u < 5.0173) ? 1.10 : 1.0;
        return in;
    }
    DriveKind Kind() const override { return DriveKind::Steady; }
};

// Joins the points with straight lines. It needs at least one point and times in rising order,
// both of which FromText ensures.
class FromPoints : public DriveCycle {
public:
    struct Point {
        double t, throttle;
        // Empty when the line gave no speed, which is passed on as empty rather than as 0 RPM.
        std::optional<double> rpm;
    };
    explicit FromPoints(std::vector<Point> points) : points_(std::move(points)) { }
    DriveInput At(double t) const override
    {
        DriveInput in;
        // Finds the first point strictly later than t. A time equal to a point's own therefore
        // starts the segment after it, and the last point's time already counts as past the end.
        auto after = std::upper_bound(points_.begin(), points_.end(), t,
                                      [](double v, const Point& p) { return v < p.t; });
        if (after == points_.begin() || after == points_.end()) {
            const Point& p = after == points_.begin() ? points_.front() : points_.back();
            in.throttle = p.throttle;
            in.dynoRpm = p.rpm;
            return in;
        }
        const Point& b = *after;
        const Point& a = *(after - 1);
        const double f = b.t > a.t ? (t - a.t) / (b.t - a.t) : 1.0;
        in.throttle = a.throttle + (b.throttle - a.throttle) * f;
        // Speed is interpolated only when both ends have one; otherwise the earlier point's value,
        // or its absence, holds until the next point. Between "0,10,2000" and "10,30,3000", t = 4
        // gives throttle 18 and 2400 RPM.
        if (a.rpm && b.rpm)
            in.dynoRpm = *a.rpm + (*b.rpm - *a.rpm) * f;
        else
            in.dynoRpm = a.rpm;
        return in;
    }
    DriveKind Kind() const override { return DriveKind::File; }

private:
    std::vector<Point> points_;
};

}  // namespace

// Names must match exactly, including case. A null result means "not a built-in name", and
// ParseDrive relies on it to go on to the file.
std::unique_ptr<DriveCycle> DriveCycle::Named(const QString& name)
{
    if (name == QLatin1String("idle"))
        return std::make_unique<Scripted>(DriveKind::Idle,
                                          std::vector<Stretch>{{60.0, 0.0, 0.0, true}});
    if (name == QLatin1String("steady"))
        return std::make_unique<Steps>();
    if (name == QLatin1String("city"))
        // Stop and go: wait at the lights, pull away, cruise, lift off and
        // roll, pull away again, cruise faster, brake to a stop.
        return std::make_unique<Scripted>(DriveKind::City, std::vector<Stretch>{
                                                               {8.0, 0.0, 0.3, true},
                                                               {7.0, 32.0, 1.0},
                                                               {12.0, 14.0, 1.5},
                                                               {5.0, 0.0, 0.3},
                                                               {6.0, 40.0, 1.0},
                                                               {14.0, 19.0, 1.5},
                                                               {6.0, 24.0, 2.0},
                                                               {4.0, 0.0, 0.3},
                                                               {5.0, 28.0, 1.0},
                                                               {10.0, 12.0, 1.5},
                                                               {7.0, 0.0, 0.3, false, 0.5},
                                                           });
    if (name == QLatin1String("track"))
        // A lap: full throttle down the straight, brake hard, a part-throttle
        // corner, full throttle out, a lift, a fast sweeper, brake again.
        return std::make_unique<Scripted>(DriveKind::Track, std::vector<Stretch>{
                                                                {9.0, 100.0, 0.4},
                                                                {3.0, 0.0, 0.2, false, 0.9},
                                                                {5.0, 38.0, 0.8},
                                                                {7.0, 100.0, 0.4},
                                                                {2.0, 0.0, 0.2},
                                                                {6.0, 62.0, 0.8},
                                                                {3.0, 0.0, 0.2, false, 0.8},
                                                                {5.0, 45.0, 0.8},
                                                            });
    return nullptr;
}

// Stops at the first bad line. The error pointer must be valid, and it is written only on failure.
std::unique_ptr<DriveCycle> DriveCycle::FromText(const QString& text, QString* error)
{
    std::vector<FromPoints::Point> points;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        // Trimming also removes the carriage return left by Windows line ends.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        // okRpm starts true because a missing or blank third field is allowed; a missing time or
        // throttle fails its conversion instead.
        bool okT = false, okThrottle = false, okRpm = true;
        const double t = f.value(0).trimmed().toDouble(&okT);
        const double throttle = f.value(1).trimmed().toDouble(&okThrottle);
        std::optional<double> rpm;
        if (f.size() == 3 && !f[2].trimmed().isEmpty())
            rpm = f[2].trimmed().toDouble(&okRpm);
        // The negated range tests also reject NaN, which compares false with everything. Equal
        // times are refused as well as falling ones, so no segment has zero length.
        if (f.size() < 2 || f.size() > 3 || !okT || !okThrottle || !okRpm || !std::isfinite(t)
            || t < 0 || !(throttle >= 0 && throttle <= 100)
            || (rpm && !(*rpm >= 0 && *rpm <= 12000))
            || (!points.empty() && t <= points.back().t)) {
            *error = QStringLiteral(
                         "line %1 is not \"time,throttle[,rpm]\" (seconds rising, throttle 0 to "
                         "100 %, RPM 0 to 12000): \"%2\"")
                         .arg(n + 1)
                         .arg(lines[n].trimmed());
            return nullptr;
        }
        points.push_back({t, throttle, rpm});
    }
    // Text with only blanks and comments must fail here, since FromPoints reads its first or last
    // point.
    if (points.empty()) {
        *error = QStringLiteral("no lines of time,throttle[,rpm]");
        return nullptr;
    }
    return std::make_unique<FromPoints>(std::move(points));
}

std::unique_ptr<DriveCycle> DriveCycle::FromFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open \"%1\": %2").arg(path, f.errorString());
        return nullptr;
    }
    // Reading one byte beyond the limit tells a file of exactly 4 MB, which is accepted, from a
    // larger one without loading the rest.
    const QByteArray bytes = f.read(4 * 1024 * 1024 + 1);
    if (bytes.size() > 4 * 1024 * 1024) {
        *error = QStringLiteral("\"%1\" is larger than 4 MB").arg(path);
        return nullptr;
    }
    QString why;
    auto cycle = FromText(QString::fromUtf8(bytes), &why);
    if (!cycle)
        *error = QStringLiteral("\"%1\": %2").arg(path, why);
    return cycle;
}

// A built-in name wins over a file of the same name; such a file can still be reached with a path
// such as "./idle".
std::unique_ptr<DriveCycle> ParseDrive(const QString& value, QString* error)
{
    if (auto named = DriveCycle::Named(value))
        return named;
    if (value.isEmpty()) {
        *error = QStringLiteral("needs idle, steady, city, track or a file");
        return nullptr;
    }
    return DriveCycle::FromFile(value, error);
}

// Falls in a straight line from 0.2 at 900 RPM to 0.05 at 6000 RPM and stays at those limits
// outside that range; 3450 RPM gives 0.125.
double SimSensorDelay(double rpm)
{
    return std::clamp(0.2 - 0.15 * (rpm - 900.0) / 5100.0, 0.05, 0.2);
}
