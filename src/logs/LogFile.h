// LogFile: Ostrel's CSV data logs read back into plain columns of numbers -
// the 25-column header (Windows-1252, also accepted as UTF-8), "." or the
// regional "," as the decimal separator, "-" as no value, the nineteen-dash
// lines of a silent ECU as gaps, and an unfinished last line left out.
// Widget-free; the viewer, the map overlay, the corrections and ostrel-cli
// all read the same LogData. Not thread-safe; one reader at a time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The columns, in the order of the header.
enum LogColumn : int {
    kLogTime = 0,
    kLogRpm,
    kLogMap,
    kLogTps,
    kLogMat,
    kLogWater,
    kLogAuxTemp,
    kLogAfr,
    kLogKnock,
    kLogIdle,
    kLogMvss,
    kLogSvss,
    kLogBatt,
    kLogTrim,
    kLogInj,
    kLogIgn,
    kLogWastegate,
    kLogAdvMetric,
    kLogGear,
    kLogVvt1,
    kLogVvt1Set,
    kLogVvt1Duty,
    kLogVvt2,
    kLogVvt2Set,
    kLogVvt2Duty,
    kLogColumns
};

// "Time (s)", "RPM", ... as the header names them.
const QStringList& LogColumnNames();

// A column computed from a log's own (a math channel): one value per row,
// NaN where it has none.
struct LogChannel {
    QString name;
    std::vector<float> values;
};

struct LogData {
    QString name;  // the file name without its folder, "drive.csv"
    // One row per line of values; time in seconds since the log started.
    std::vector<double> time;
    // Columns 1..24 (index by LogColumn; column 0 is empty, see time); a
    // "-" reads as NaN.
    std::vector<float> columns[kLogColumns];
    // Rows before which the ECU was silent (one or more dash lines); a log
    // that ends silent has rowCount here.
    std::vector<int> gapsBefore;
    // Columns computed from these (math channels), read as columns
    // kLogColumns and on; a channel made before rows were added has no value
    // for them until it is made again.
    std::vector<LogChannel> channels;
    int silentLines = 0;
    int badLines = 0;        // lines that are not 25 values, left out
    int firstBadLine = 0;    // 1-based line number of the first, 0 = none
    bool truncated = false;  // the last line was unfinished and is left out

    int RowCount() const { return static_cast<int>(time.size()); }
    // The columns and then the channels.
    int ColumnCount() const { return kLogColumns + static_cast<int>(channels.size()); }
    double Value(int column, int row) const
    {
        if (column == kLogTime)
            return time[row];
        if (column < kLogColumns)
            return static_cast<double>(columns[column][row]);
        return ChannelValue(column, row);
    }
    // A channel's value (column kLogColumns + its index); NaN where the
    // channel or its value is missing.
    double ChannelValue(int column, int row) const;
    // The header's name of a column, a channel's own name; empty for none.
    QString ColumnName(int column) const;
    static bool Missing(double v) { return std::isnan(v); }
    // True when a silent stretch lies between row - 1 and row.
    bool GapBefore(int row) const;
    // The last row whose time is at or before t (0 when none is).
    int RowAt(double t) const;
    void Clear();
};

// Reads a log from bytes that arrive in pieces (a file being written):
// every complete line is taken as it comes; Finish treats what is left as
// an unfinished last line.
class LogParser {
public:
    explicit LogParser(LogData* data) : data_(data) { }

    // False with *error once the first line shows this is no log.
    bool Feed(const char* bytes, std::size_t size, QString* error);
    void Finish();
    bool HeaderSeen() const { return headerSeen_; }

private:
    bool Line(const char* begin, const char* end, QString* error);

    LogData* data_;
    QByteArray partial_;
    bool headerSeen_ = false;
    int lineNumber_ = 0;
};

// Reads the whole file. Returns the error text ("cannot open", "is not a
// data log"), empty on success.
QString ReadLogFile(const QString& path, LogData* data);

// Follows a log as it is written: Poll reads what was appended since the
// last call; a line still being written waits for its end. A file that
// became shorter was started again ("Log ..." overwrites), so it is read
// afresh.
class LogFollower {
public:
    LogFollower(const QString& path, LogData* data);
    // Number of rows added, or -1 with *error; *restarted when the data
    // were read afresh from the start.
    int Poll(QString* error, bool* restarted = nullptr);
    const QString& Path() const { return path_; }
    bool HeaderSeen() const { return parser_.HeaderSeen(); }
    // The file is complete: an unfinished last line is left out.
    void Finish() { parser_.Finish(); }
    // Where Poll stores how many bytes of the file it has read, as it
    // reads (another thread may watch it); nullptr for none.
    void SetProgress(std::atomic<qint64>* bytes) { progress_ = bytes; }

private:
    QString path_;
    LogData* data_;
    LogParser parser_;
    std::int64_t offset_ = 0;
    std::atomic<qint64>* progress_ = nullptr;
};

// The text of the error for a file that does not start with the header.
QString NotALogMessage(const QString& path);
