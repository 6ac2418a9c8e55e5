// LogEnvelope: what a plot of one log column draws at any zoom - for each
// pixel column the smallest and the largest value of the rows it covers,
// taken from blocks of precomputed minima and maxima, so a spike of one row
// shows in a plot of a million, and the time to draw depends on the plot's
// width, not on the log's length. Widget-free. Built once per column;
// Extend takes rows appended to a followed log.
#pragma once

#include "logs/LogFile.h"

#include <vector>

class LogEnvelope {
public:
    LogEnvelope() = default;
    LogEnvelope(const LogData* log, int column);

    // Takes the rows added to the log since the last call.
    void Extend();

    // The points that draw [t0, t1] on a plot `pixels` wide: the rows
    // themselves while there are no more than two per pixel, else per pixel
    // column its minimum and maximum. A NaN value breaks the line where the
    // ECU was silent. The row before t0 and the row after t1 are included,
    // so the line runs to the edges.
    void Points(double t0, double t1, int pixels, std::vector<double>* keys,
                std::vector<double>* values) const;

    // Smallest and largest value of rows [first, last), NaN-free; false when
    // none has a value.
    bool MinMax(int first, int last, double* lo, double* hi) const;

    int Column() const { return column_; }
    static constexpr int kBlock = 32;  // rows per block of level 0; each level 32 times the last

private:
    float Raw(int row) const;

    const LogData* log_ = nullptr;
    int column_ = 0;
    int rows_ = 0;
    std::vector<std::vector<float>> mins_;
    std::vector<std::vector<float>> maxs_;
};
