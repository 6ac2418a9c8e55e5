/*
 * Turns the bytes of a CSV log into the rows of a LogData. LogFollower reads the file from where
 * it last stopped and hands each chunk to LogParser::Feed, which cuts it into lines and keeps an
 * unfinished one for the next chunk; Line checks the header once and then appends one row per
 * valid line. ReadLogFile is a single Poll followed by Finish. The lookups by time and by gap use
 * binary search and rest on Line adding both in ascending order.
 */
#include "logs/LogFile.h"

#include "monitor/DataLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();
// A valid line has at most 29 tokens: 25 columns, four of which may be split in two by a decimal
// comma.
constexpr int kMaxTokens = 40;
constexpr int kMaxHeaderBytes = 4096;

bool HasPoint(std::string_view t) { return t.find('.') != std::string_view::npos; }

// A number as the log writes it: optional sign, digits, optional "." and
// digits; a value split by the regional "," arrives as two tokens and is
// joined here with its fraction.
bool ParseNumber(std::string_view whole, std::string_view fraction, double* v)
{
    char buffer[64];
    std::size_t n = 0;
    if (whole.size() + fraction.size() + 1 >= sizeof buffer)
        return false;
    std::memcpy(buffer, whole.data(), whole.size());
    n = whole.size();
    if (!fraction.empty()) {
        buffer[n++] = '.';
        std::memcpy(buffer + n, fraction.data(), fraction.size());
        n += fraction.size();
    }
    if (n == 0)
        return false;
    const char* first = buffer;
    // from_chars accepts no leading plus sign, and it reads "." as the decimal point whatever the
    // locale.
    if (*first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, buffer + n, *v);
    // The number must use up the whole text, so "12x" is refused; isfinite turns away the words
    // for infinity and NaN that from_chars would accept.
    return ec == std::errc() && end == buffer + n && std::isfinite(*v);
}

// A field: "-" is no value; otherwise a number.
bool Field(std::string_view whole, std::string_view fraction, double* v)
{
    if (whole == "-" && fraction.empty()) {
        *v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return ParseNumber(whole, fraction, v);
}

QString DecodeHeaderName(const QByteArray& bytes)
{
    // An editor may have saved the log as UTF-8; the program writes
    // Windows-1252, where the degree sign is the single byte 0xB0.
    const QString utf8 = QString::fromUtf8(bytes);
    // A lone 0xB0 is not valid UTF-8 and decodes to the replacement character; Latin-1 has the
    // degree sign at the same byte as Windows-1252.
    if (!utf8.contains(QChar::ReplacementCharacter))
        return utf8;
    return QString::fromLatin1(bytes);
}

}  // namespace

const QStringList& LogColumnNames()
{
    static const QStringList names = [] {
        QStringList list;
        QByteArray header = LogHeader();
        header.chop(2);
        for (const QByteArray& quoted : header.split(','))
            list << QString::fromLatin1(quoted.mid(1, quoted.size() - 2));
        return list;
    }();
    return names;
}

bool LogData::GapBefore(int row) const
{
    return std::binary_search(gapsBefore.begin(), gapsBefore.end(), row);
}

// Among rows of equal time the last one is taken. An empty log also gives 0, which is then no
// valid row, so callers check RowCount first.
int LogData::RowAt(double t) const
{
    const auto it = std::upper_bound(time.begin(), time.end(), t);
    return std::max(0, static_cast<int>(it - time.begin()) - 1);
}

double LogData::ChannelValue(int column, int row) const
{
    const int k = column - kLogColumns;
    if (k < 0 || k >= static_cast<int>(channels.size()) || row < 0
        || row >= static_cast<int>(channels[k].values.size()))
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(channels[k].values[row]);
}

QString LogData::ColumnName(int column) const
{
    if (column >= 0 && column < kLogColumns)
        return LogColumnNames()[column];
    const int k = column - kLogColumns;
    return k >= 0 && k < static_cast<int>(channels.size()) ? channels[k].name : QString();
}

// The name survives because LogFollower sets it only in its constructor, yet clears the data again
// when the file starts over. The channels are dropped with the rows.
void LogData::Clear()
{
    const QString keep = name;
    *this = LogData();
    name = keep;
}

QString NotALogMessage(const QString& path)
{
    return QStringLiteral("\"%1\" is not a data log of Ostrel: its first line is not the log's "
                          "header of %2 columns (\"Time (s)\",\"RPM\",\"MAP (kPa)\", ...).")
        .arg(QDir::toNativeSeparators(path))
        .arg(kLogColumns);
}

bool LogParser::Feed(const char* bytes, std::size_t size, QString* error)
{
    const char* p = bytes;
    const char* end = bytes + size;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (nl == nullptr) {
            // A chunk may end in the middle of a number; the rest of the line is joined to this
            // piece before anything is parsed.
            partial_.append(p, end - p);
            // A first line this long is no header: the file is something else.
            if (!headerSeen_ && partial_.size() > kMaxHeaderBytes) {
                *error = QStringLiteral("the first line is not the log's header");
                return false;
            }
            return true;
        }
        bool ok;
        if (!partial_.isEmpty()) {
            partial_.append(p, nl - p);
            ok = Line(partial_.constData(), partial_.constData() + partial_.size(), error);
            partial_.clear();
        } else {
            ok = Line(p, nl, error);
        }
        if (!ok)
            return false;
        p = nl + 1;
    }
    return true;
}

// The last line is dropped even if it looks complete, since a number cut short, such as 12.5 out
// of 12.53, cannot be told from a whole one.
void LogParser::Finish()
{
    if (!partial_.isEmpty() && headerSeen_)
        data_->truncated = true;
    partial_.clear();
}

// Returns false only for a wrong header, which ends the reading. A bad line of values is counted
// and skipped with true, so the lines after it are still read.
bool LogParser::Line(const char* begin, const char* end, QString* error)
{
    ++lineNumber_;
    if (end > begin && end[-1] == '\r')
        --end;
    if (!headerSeen_) {
        if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
            begin += 3;  // the byte-order mark an editor may add
        QStringList names;
        for (const QByteArray& quoted : QByteArray(begin, end - begin).split(',')) {
            if (quoted.size() < 2 || !quoted.startsWith('"') || !quoted.endsWith('"'))
                names << QString();
            else
                names << DecodeHeaderName(quoted.mid(1, quoted.size() - 2));
        }
        if (names != LogColumnNames()) {
            *error = QStringLiteral("the first line is not the log's header");
            return false;
        }
        headerSeen_ = true;
        return true;
    }

    std::string_view tokens[kMaxTokens];
    int n = 0;
    const char* start = begin;
    for (const char* p = begin;; ++p) {
        if (p == end || *p == ',') {
            if (n == kMaxTokens) {
                n = kMaxTokens + 1;
                break;
            }
            tokens[n++] = std::string_view(start, p - start);
            start = p + 1;
            if (p == end)
                break;
        }
    }
    if (n == 1 && tokens[0].empty())
        return true;  // an empty line says nothing

    LogData& d = *data_;
    auto bad = [&] {
        ++d.badLines;
        if (d.firstBadLine == 0)
            d.firstBadLine = lineNumber_;
        return true;
    };
    if (n > kMaxTokens)
        return bad();
    // This comes before the column count is checked, because a silent line has fewer fields than a
    // row and would otherwise count as bad.
    if (std::all_of(tokens, tokens + n, [](std::string_view t) { return t == "-"; })) {
        ++d.silentLines;
        // The gap is stored as the index of the next row to come, once for a run of silent lines,
        // so the list stays sorted and free of duplicates.
        if (d.gapsBefore.empty() || d.gapsBefore.back() != d.RowCount())
            d.gapsBefore.push_back(d.RowCount());
        return true;
    }
    if (n < kLogColumns)
        return bad();

    // Where the values lie: columns 1, 15, 20 and 23 may carry the regional
    // decimal comma and then take two tokens. Battery (13) and ignition (16)
    // always hold a "." and show which.
    int at[kLogColumns + 1];  // first token of each column
    int len[kLogColumns];     // 1 or 2 tokens
    std::fill(len, len + kLogColumns, 1);
    // With a comma in the time, "12,5,3000,..." moves the battery from token 12 to 13, so h1 is 1.
    // The same test on the ignition, shifted by h1, shows whether the injection was split.
    int h1;
    if (HasPoint(tokens[12]))
        h1 = 0;
    else if (HasPoint(tokens[13]))
        h1 = 1;
    else
        return bad();
    len[kLogTime] = 1 + h1;
    int h2;
    if (15 + h1 < n && HasPoint(tokens[15 + h1]))
        h2 = 0;
    else if (16 + h1 < n && HasPoint(tokens[16 + h1]))
        h2 = 1;
    else
        return bad();
    len[kLogInj] = 1 + h2;
    // Six columns remain from the first VVT column on: 6 tokens mean that neither VVT value is
    // split, 8 that both are. A line with all four commas has 29 tokens, and 29 - 21 gives 8.
    const int rest = n - (19 + h1 + h2);
    if (rest == 8) {
        len[kLogVvt1] = 2;
        len[kLogVvt2] = 2;
    } else if (rest != 6) {
        return bad();
    }
    at[0] = 0;
    for (int c = 0; c < kLogColumns; ++c) at[c + 1] = at[c] + len[c];

    // The values are collected here first, so a line refused halfway adds nothing and the columns
    // stay as long as time.
    double values[kLogColumns];
    for (int c = 0; c < kLogColumns; ++c) {
        const std::string_view whole = tokens[at[c]];
        const std::string_view fraction = len[c] == 2 ? tokens[at[c] + 1] : std::string_view();
        if (len[c] == 2 && (fraction.empty() || HasPoint(whole) || HasPoint(fraction)))
            return bad();
        if (!Field(whole, fraction, &values[c]))
            return bad();
    }
    if (std::isnan(values[kLogTime]))
        return bad();
    // Equal times are accepted; a step back would break the binary searches over time.
    if (!d.time.empty() && values[kLogTime] < d.time.back())
        return bad();  // time runs forward in one log

    d.time.push_back(values[kLogTime]);
    for (int c = 1; c < kLogColumns; ++c)
        d.columns[c].push_back(std::isnan(values[c]) ? kNoValue : static_cast<float>(values[c]));
    return true;
}

QString ReadLogFile(const QString& path, LogData* data)
{
    data->Clear();
    LogFollower follower(path, data);
    QString error;
    if (follower.Poll(&error) < 0)
        return error;
    follower.Finish();
    // The header counts as seen only once its line has ended, so a file with one unterminated line
    // is reported as no log.
    if (!follower.HeaderSeen())
        return QFileInfo(path).size() == 0
                   ? QStringLiteral("\"%1\" is empty: it holds no data log.")
                         .arg(QDir::toNativeSeparators(path))
                   : NotALogMessage(path);
    return {};
}

LogFollower::LogFollower(const QString& path, LogData* data)
    : path_(path), data_(data), parser_(data)
{
    data_->name = QFileInfo(path).fileName();
}

int LogFollower::Poll(QString* error, bool* restarted)
{
    if (restarted)
        *restarted = false;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open file \"%1\". %2")
                     .arg(QDir::toNativeSeparators(path_), file.errorString());
        return -1;
    }
    // A new parser also forgets the held partial line, the line number and the header, which must
    // then be read again from the start of the file.
    if (file.size() < offset_) {
        data_->Clear();
        parser_ = LogParser(data_);
        offset_ = 0;
        if (restarted)
            *restarted = true;
    }
    // Taken after a possible restart, so the result then counts all rows of the new file.
    const int before = data_->RowCount();
    if (!file.seek(offset_)) {
        *error = QStringLiteral("Cannot read file \"%1\". %2")
                     .arg(QDir::toNativeSeparators(path_), file.errorString());
        return -1;
    }
    constexpr qint64 kChunk = 1 << 22;
    while (true) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty())
            break;
        // The offset includes the bytes of an unfinished line, since the parser holds them; going
        // back to the line's start would feed them twice.
        offset_ += chunk.size();
        if (progress_)
            progress_->store(offset_);
        QString why;
        if (!parser_.Feed(chunk.constData(), chunk.size(), &why)) {
            *error = NotALogMessage(path_);
            return -1;
        }
    }
    return data_->RowCount() - before;
}
