/*
 * Summarises one log column in levels of block minima and maxima, and turns a time range into line
 * points from them. Extend builds each level from the one below and has to run after rows are
 * appended, because MinMax and Points stop at the rows it last counted. Points finds its rows by
 * binary search, so the log's times must ascend, and asks MinMax for each pixel column once the
 * rows are too dense to draw singly. The log is only pointed to and must outlive the envelope.
 */
#include "logs/LogEnvelope.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

LogEnvelope::LogEnvelope(const LogData* log, int column) : log_(log), column_(column) { Extend(); }

// A channel gives NaN for a row it does not reach yet; the other branches index unchecked, so
// callers keep row inside the log.
float LogEnvelope::Raw(int row) const
{
    if (column_ == kLogTime)
        return static_cast<float>(log_->time[row]);
    if (column_ < kLogColumns)
        return log_->columns[column_][row];
    return static_cast<float>(log_->ChannelValue(column_, row));
}

void LogEnvelope::Extend()
{
    if (log_ == nullptr)
        return;
    const int n = log_->RowCount();
    if (n < rows_) {  // the log was read afresh
        rows_ = 0;
        mins_.clear();
        maxs_.clear();
    }
    // Blocks of level k hold kBlock^(k+1) rows; a last, unfilled block is
    // recomputed as rows arrive.
    long size = kBlock;
    // A level above 0 is made once the log fills one of its blocks: 2000 rows give 63 blocks of 32
    // and 2 of 1024, and no level of 32768.
    for (int level = 0; size <= std::max(n, 1) * 1L || level == 0; ++level, size *= kBlock) {
        bool added = false;
        if (static_cast<int>(mins_.size()) <= level) {
            mins_.emplace_back();
            maxs_.emplace_back();
            added = true;
        }
        std::vector<float>& lo = mins_[level];
        std::vector<float>& hi = maxs_[level];
        const int blocks = static_cast<int>((n + size - 1) / size);
        // Full blocks are kept, so changed values in older rows are not picked up. Growing from
        // 1000 rows restarts level 0 at block 31, which begins at row 992.
        const int from =
            added ? 0 : static_cast<int>(rows_ / size);  // the first block that changes
        lo.resize(blocks, kNaN);
        hi.resize(blocks, kNaN);
        for (int b = from; b < blocks; ++b) {
            // fmin and fmax return the other operand when one is NaN, so missing values drop out
            // and NaN remains only for a block without values.
            float mn = kNaN, mx = kNaN;
            if (level == 0) {
                const int end = std::min<long>(n, (b + 1) * size);
                for (int r = static_cast<int>(b * size); r < end; ++r) {
                    mn = std::fmin(mn, Raw(r));
                    mx = std::fmax(mx, Raw(r));
                }
            } else {
                const std::vector<float>& clo = mins_[level - 1];
                const std::vector<float>& chi = maxs_[level - 1];
                const int end = std::min<int>(static_cast<int>(clo.size()), (b + 1) * kBlock);
                for (int c = b * kBlock; c < end; ++c) {
                    mn = std::fmin(mn, clo[c]);
                    mx = std::fmax(mx, chi[c]);
                }
            }
            lo[b] = mn;
            hi[b] = mx;
        }
    }
    rows_ = n;
}

// Covers the range with the largest aligned blocks that fit and single rows at the ends: [30, 100)
// reads rows 30 and 31, the blocks at 32 and 64, then rows 96 to 99.
bool LogEnvelope::MinMax(int first, int last, double* lo, double* hi) const
{
    float mn = kNaN, mx = kNaN;
    first = std::max(first, 0);
    last = std::min(last, rows_);
    int i = first;
    while (i < last) {
        // The largest block that starts here and ends in the range.
        int level = -1;
        long size = 1;
        for (int k = 0; k < static_cast<int>(mins_.size()); ++k) {
            const long s = size * kBlock;
            // A block must end by last, which is at most rows_, so the unfilled block at a level's
            // end is not read.
            if (i % s != 0 || i + s > last)
                break;
            level = k;
            size = s;
        }
        if (level < 0) {
            const float v = Raw(i);
            mn = std::fmin(mn, v);
            mx = std::fmax(mx, v);
            ++i;
        } else {
            const int b = static_cast<int>(i / size);
            mn = std::fmin(mn, mins_[level][b]);
            mx = std::fmax(mx, maxs_[level][b]);
            i += static_cast<int>(size);
        }
    }
    if (std::isnan(mn))
        return false;
    *lo = mn;
    *hi = mx;
    return true;
}

void LogEnvelope::Points(double t0, double t1, int pixels, std::vector<double>* keys,
                         std::vector<double>* values) const
{
    keys->clear();
    values->clear();
    if (log_ == nullptr || rows_ == 0 || !(t1 > t0) || pixels <= 0)
        return;
    const std::vector<double>& time = log_->time;
    const auto begin = time.begin(), end = time.begin() + rows_;
    // The row before the view and the row after it belong to the line.
    int first = static_cast<int>(std::lower_bound(begin, end, t0) - begin);
    int last = static_cast<int>(std::upper_bound(begin, end, t1) - begin);
    first = std::max(0, first - 1);
    last = std::min(rows_, last + 1);
    const std::vector<int>& gaps = log_->gapsBefore;
    auto gapIn = [&](int a, int b) {  // a silence before some row of [a, b)
        const auto g = std::lower_bound(gaps.begin(), gaps.end(), a);
        return g != gaps.end() && *g < b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (last - first <= 2 * pixels) {
        keys->reserve(last - first + 8);
        values->reserve(last - first + 8);
        for (int r = first; r < last; ++r) {
            // The NaN point takes the time of the first row after the silence, so the line resumes
            // exactly there.
            if (r > first && log_->GapBefore(r)) {
                keys->push_back(time[r]);
                values->push_back(nan);
            }
            keys->push_back(time[r]);
            values->push_back(Raw(r));
        }
        return;
    }
    keys->reserve(2 * pixels + 8);
    values->reserve(2 * pixels + 8);
    const double dt = (t1 - t0) / pixels;
    int a = first;
    for (int p = -1; p <= pixels && a < last; ++p) {
        // Pixel column p covers [t0 + p dt, t0 + (p + 1) dt); -1 and pixels
        // take the rows just outside the view.
        int b;
        if (p == pixels)
            b = last;
        else
            b = std::max(
                a, static_cast<int>(std::lower_bound(begin + a, end, t0 + (p + 1) * dt) - begin));
        if (p == -1)
            b = std::max(b, std::min(a + 1, last));
        if (b <= a)
            continue;
        if (a > first && gapIn(a, b)) {
            keys->push_back(time[a]);
            values->push_back(nan);
        }
        double lo, hi;
        if (MinMax(a, b, &lo, &hi)) {
            // The middles of columns -1 and pixels lie half a pixel outside the view; the clamp
            // moves the key to the times of the rows actually covered.
            const double key = std::clamp(t0 + (p + 0.5) * dt, time[a], time[b - 1]);
            keys->push_back(key);
            values->push_back(lo);
            if (hi != lo) {
                keys->push_back(key);
                values->push_back(hi);
            }
        } else {
            keys->push_back(time[a]);
            values->push_back(nan);
        }
        a = b;
    }
}
