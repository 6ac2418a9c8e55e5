#include "app/TransferProgress.h"

#include <algorithm>

void TransferProgress::Sample(int pending, bool responding, qint64 nowMs)
{
    pending = std::max(pending, 0);
    const int grown = pending - last_;
    last_ = pending;
    nowMs_ = nowMs;
    if (total_ == 0) {
        if (grown < kStartJump)
            return;
        // The bytes pending before the jump (edits, a read already running)
        // are part of what the bar waits for.
        total_ = pending;
        pending_ = pending;
        responding_ = responding;
        baseMs_ = nowMs;
        basePending_ = pending;
        return;
    }
    if (pending == 0) {
        total_ = 0;
        pending_ = 0;
        return;
    }
    if (grown > 0) {
        // More was asked for meanwhile (a Write All during a read): the
        // transfer grows, and the pace is measured afresh.
        total_ += grown;
        baseMs_ = nowMs;
        basePending_ = pending;
    }
    if (responding && !responding_) {
        baseMs_ = nowMs;
        basePending_ = pending;
    }
    responding_ = responding;
    pending_ = pending;
}

int TransferProgress::Percent() const
{
    if (total_ <= 0)
        return 0;
    // As the status line reckons it, so the two agree on a whole read.
    return 100 - static_cast<int>(static_cast<long long>(pending_) * 100 / total_);
}

int TransferProgress::SecondsLeft() const
{
    const long long done = basePending_ - pending_;
    const qint64 elapsed = nowMs_ - baseMs_;
    if (total_ <= 0 || !responding_ || done <= 0 || elapsed <= 0)
        return -1;
    // pending / (done / elapsed), rounded up to whole seconds.
    const long long ms = pending_ * elapsed / done;
    return static_cast<int>((ms + 999) / 1000);
}

QString TransferProgress::TimeLeftText(int seconds)
{
    if (seconds < 0)
        return QStringLiteral("estimating the time left");
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(std::max(seconds, 1));
    return QStringLiteral("about %1 min %2 s left").arg(seconds / 60).arg(seconds % 60);
}
