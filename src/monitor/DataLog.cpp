/*
 * Turns the mirror's live values into CSV text and appends it to a file that is synced after each
 * append. Start opens the file and sends the header through Append; each poll then calls
 * WriteLogLine, which picks a full or a silent line and hands it to the same Append. Whether file_
 * is open is the record that a log is running, so a failed write or sync ends the log by closing
 * the file.
 */
#include "monitor/DataLog.h"

#include "link/ECUBridge.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The order here must match the order in which LogLine adds its fields: nineteen general columns,
// then six for the cams. Nothing but position ties a value to its name.
const char* const kColumns[] = {
    "Time (s)",       "RPM",           "MAP (kPa)", "TPS (%)",      "MAT (\u00B0C)", "WT (\u00B0C)",
    "AuxT (\u00B0C)", "AFR",           "Knock",     "Idle",         "MVSS",          "SVSS",
    "Batt (V)",       "Trim (%)",      "Inj (ms)",  "Ign (\u00B0)", "Wastegate (%)", "AdvMetric",
    "Gear",           "VVT1 (\u00B0)", "VVT1Set",   "VVT1Duty",     "VVT2 (\u00B0)", "VVT2Set",
    "VVT2Duty",
};

const QString kDash = QStringLiteral("-");

// Both arguments are evaluated before the choice, so text must be computable even for a reading
// that is absent.
QString OrDash(bool none, const QString& text) { return none ? kDash : text; }

// Pushes what the system holds for the file to the disk itself, so that a
// power cut keeps the line. Devices that cannot sync (pipes, terminals) are
// not an error.
bool SyncToDisk(QFile& file, QString* reason)
{
#ifdef Q_OS_WIN
    if (_commit(file.handle()) == 0)
        return true;
#else
    if (::fsync(file.handle()) == 0)
        return true;
#endif
    if (errno == EINVAL || errno == ENOTSUP || errno == EBADF)
        return true;
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

}  // namespace

QByteArray LogHeader()
{
    QStringList names;
    for (const char* name : kColumns)
        names << QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
    return (names.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toLatin1();
}

QByteArray LogLine(const EcuMirror& m, const BridgeWords& words, std::uint32_t elapsedMs)
{
    const LiveBlock& v = m.Live;
    QStringList f;
    // The gear avoids OrDash because its value may be dereferenced only when it is set.
    f << SecondsText(elapsedMs) << QString::number(v.Rpm)
      << OrDash(v.MapKpa == LiveBlock::kNoMap, QString::number(v.MapKpa))
      << OrDash(v.TpsPercent == LiveBlock::kNoByte, QString::number(v.TpsPercent))
      << OrDash(v.MatC == LiveBlock::kNoTemp, QString::number(v.MatC))
      << OrDash(v.WaterTempC == LiveBlock::kNoTemp, QString::number(v.WaterTempC))
      << OrDash(v.AuxTempC == LiveBlock::kNoTemp, QString::number(v.AuxTempC))
      << OrDash(v.AfrX10 == LiveBlock::kNoByte, TenthsText(v.AfrX10))
      // 255 is a real knock reading here; only the gauges treat it as none.
      << QString::number(v.Knock) << QString::number(v.Idle) << QString::number(v.Mvss)
      << QString::number(v.Svss) << TenthsText(v.BattX10) << QString::number(v.TrimPercent)
      << InjectionText(v.InjRaw) << IgnitionText(v.IgnX5)
      << OrDash(words.wastegateDuty == 128, QString::number(words.wastegateDuty))
      << OrDash(words.advMetric == -32768, QString::number(words.advMetric))
      << (words.gear ? QString::number(*words.gear) : kDash);
    if (HasCamReading(m)) {
        f << CamAngleText(m.VvtAngle1) << QString::number(m.VvtSet1) << QString::number(m.VvtDuty1)
          << CamAngleText(m.VvtAngle2) << QString::number(m.VvtSet2) << QString::number(m.VvtDuty2);
    } else {
        // Six dashes stand in for the cam fields, so the line still has 25 fields.
        for (int i = 0; i < 6; ++i) f << kDash;
    }
    return (f.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toLatin1();
}

QByteArray SilentLogLine()
{
    return QByteArrayLiteral("-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-\r\n");
}

std::uint32_t SystemTickMs()
{
    // The monotonic clock counts from the system's start.
    QElapsedTimer clock;
    clock.start();
    // The cast keeps the low 32 bits, which is what makes the counter wrap.
    return static_cast<std::uint32_t>(clock.msecsSinceReference());
}

DataLog::DataLog(TickSource ticks) : ticks_(std::move(ticks)) { }

QString DataLog::Start(const QString& path)
{
    Stop();
    file_.setFileName(path);
    // Unbuffered: every line goes to the system when it is written, and a
    // short write shows at once.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return QStringLiteral("Cannot create file \"%1\". %2")
            .arg(QDir::toNativeSeparators(path), file_.errorString());
    // Set before the header is written, since Append names this file in its error. When the open
    // fails, the previous log's name stays.
    fileName_ = path;
    startTick_ = ticks_();
    lines_ = 0;
    return Append(LogHeader());
}

void DataLog::Stop()
{
    if (file_.isOpen())
        file_.close();
}

QString DataLog::WriteLogLine(const EcuMirror& mirror, const BridgeWords& words)
{
    if (!IsLogging())
        return {};
    // Unsigned subtraction survives a wrap: a start at 4294967290 and a tick of 10 give 16 ms.
    const QString error =
        Append(mirror.Has(EcuResponding) ? LogLine(mirror, words, ticks_() - startTick_)
                                         : SilentLogLine());
    // Silent lines count too. After a failure the log is closed, so the next call returns empty at
    // the check above and the error is reported once.
    if (error.isEmpty())
        ++lines_;
    return error;
}

QString DataLog::WriteLogLine(const TBigECU& bridge)
{
    return WriteLogLine(bridge.Mirror(), BridgeWordsOf(bridge));
}

QString DataLog::Append(const QByteArray& bytes)
{
    QString reason;
    qint64 done = 0;
    // A short write is continued from where it stopped: if 60 of 100 bytes are taken, the next
    // call offers the last 40. Zero counts as failure, or the loop might never end.
    while (done < bytes.size()) {
        const qint64 n = file_.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            reason = file_.errorString();
            break;
        }
        done += n;
    }
    if (done == bytes.size() && SyncToDisk(file_, &reason))
        return {};
    // The reason is already copied, because closing the file clears its error text.
    Stop();
    return QStringLiteral("Cannot write file \"%1\". %2")
        .arg(QDir::toNativeSeparators(fileName_), reason);
}
