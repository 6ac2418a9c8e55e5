// TransferBusy: while a direct transfer with the ECU runs (a Learn, the
// injector test, the output override), the control that started it is
// disabled and the busy cursor shown; both come back when the transfer ended.
// Held in the transfer's coroutine frame. Header-only.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

class TransferBusy {
public:
    explicit TransferBusy(QWidget* control) : control_(control)
    {
        if (control_)
            control_->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TransferBusy()
    {
        QApplication::restoreOverrideCursor();
        if (control_)
            control_->setEnabled(true);
    }
    TransferBusy(const TransferBusy&) = delete;
    TransferBusy& operator=(const TransferBusy&) = delete;

private:
    QPointer<QWidget> control_;
};
