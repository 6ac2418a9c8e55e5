// Channels: a log's columns by short name ("RPM", "MAP", "AFR", ...) and
// math channels computed from them, row by row, by expressions (muparser):
// arithmetic, comparisons and functions, plus
//   X@-0.2s      X at the row's time minus 0.2 s, linear between the two
//                rows around that time; missing where no row lies on both
//                sides or a gap lies between;
//   X[-1]        the previous row's X (X[+1] the next), missing at the log's
//                ends and across a gap;
//   ddt(X)       X's rate of change a second since the row before (missing
//                at the first row and after a gap);
//   smooth(X, N) the mean of X over the last N rows (to a gap), skipping
//                missing values.
// X is a column or a channel defined before. A missing value is NaN and
// stays missing through arithmetic; a result that is not finite (a
// division by zero) is missing. A filter is an expression that keeps a
// row where it is true (not 0, not missing). A bad expression says where it
// is wrong and changes nothing. Widget-free.
#pragma once

#include "logs/LogFile.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

struct ChannelDef {
    QString name;
    QString expression;
    bool operator==(const ChannelDef&) const = default;
};

class ChannelSet {
public:
    explicit ChannelSet(const LogData& log);
    ~ChannelSet();

    // The short names of the log's columns, in the header's order ("Time",
    // "RPM", "MAP", ...).
    static const QStringList& ColumnNames();
    // Column index of a short name, -1 when none.
    static int ColumnOf(const QString& name);

    // Adds channel name; false with *error ("at 7: ...") and nothing added.
    bool Add(const ChannelDef& channel, QString* error);
    // Adds them in order; stops at the first error (naming the channel).
    bool AddAll(const std::vector<ChannelDef>& channels, QString* error);
    // Adds the channels the log carries (LogData::channels) by their names,
    // so that expressions can use them.
    void AddLogChannels();

    // Every name an expression may use: the columns, then the channels.
    QStringList Names() const;
    // A column's or channel's values, nullptr when no such name.
    const std::vector<double>* Values(const QString& name) const;
    // The values of an expression, one per row; empty with *error.
    std::vector<double> Evaluate(const QString& expression, QString* error) const;
    // Rows an expression keeps; empty with *error. An empty expression
    // keeps every row.
    std::vector<char> Filter(const QString& expression, QString* error) const;
    int Rows() const { return log_.RowCount(); }
    const LogData& Log() const { return log_; }

private:
    const std::vector<double>& Column(int c) const;

    const LogData& log_;
    mutable std::map<int, std::vector<double>> columns_;  // made on first use
    std::vector<std::pair<QString, std::vector<double>>> channels_;
};

// "a.b" -> false: a channel's name is a letter, then letters, digits and
// "_", and is no column's or function's name.
bool ValidChannelName(const QString& name, const ChannelSet& set, QString* error);

// "NAME = EXPRESSION" a line ("#" starts a comment line) -> channels;
// empty with *error naming the line that is none.
std::vector<ChannelDef> ParseChannelText(const QString& text, QString* error);

// The tuner's library of channels and the filter, kept in the
// preferences: the channels' text as ParseChannelText reads it.
struct ChannelLibrary {
    QString channels;
    QString filter;
    static ChannelLibrary Load();
    void Save() const;
    // The channels; those of a text that does not parse are none.
    std::vector<ChannelDef> Channels() const;
    bool operator==(const ChannelLibrary&) const = default;
};

// The channels made into log->channels (what was there before goes), in
// order, so that they are columns wherever the log's columns are read. A
// channel that cannot be made on this log (a wrong expression) is left
// out and, with the ones after it, named in *error (may be nullptr); the
// ones before stay.
void ComputeChannels(LogData* log, const std::vector<ChannelDef>& channels,
                     QString* error = nullptr);

// A column's short name or a channel's name in log -> its column (the
// index LogData::Value takes), -1 when none.
int ColumnOfName(const LogData& log, const QString& name);
