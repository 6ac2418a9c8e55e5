// TransferProgress: how far a large transfer of the settings has come - a
// read of all, a write of all, a file on its way to the ECU, a map copied -
// and how long the rest should take at the pace seen so far, from the
// pending count after each poll. Widget-free; the main window shows it as a
// progress bar beside the status line. UI thread only.
#pragma once

#include <QString>
#include <QtGlobal>

class TransferProgress {
public:
    // A transfer starts when this many bytes or more become pending at once:
    // single edits come and go without a bar.
    static constexpr int kStartJump = 256;

    // The pending count after a poll at time nowMs (any clock in ms);
    // responding: the ECU answers. Time while it does not is not counted in
    // the pace.
    void Sample(int pending, bool responding, qint64 nowMs);

    // A transfer is under way: started and not yet finished.
    bool Active() const { return total_ > 0; }
    // Of this transfer, 0-100: 100 - pending × 100 div its size.
    int Percent() const;
    // Seconds left at the pace since the ECU last began answering; -1 while
    // that is not known yet (nothing moved, or the ECU is silent).
    int SecondsLeft() const;

    // "about 12 s left", "about 2 min 5 s left", "estimating the time left".
    static QString TimeLeftText(int seconds);

private:
    int total_ = 0;    // bytes of this transfer
    int pending_ = 0;  // bytes of it still pending
    int last_ = 0;     // the pending count of the previous sample
    bool responding_ = false;
    // Where the pace is measured from: the first sample of the transfer, or
    // the first after the ECU began answering again.
    qint64 baseMs_ = 0;
    int basePending_ = 0;
    qint64 nowMs_ = 0;
};
