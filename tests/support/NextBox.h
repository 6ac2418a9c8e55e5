// NextBox: answers the next message box that comes up with a button, for
// tests that run an action which asks a question. Header-only.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

// Answers the next message box that comes up within giveUpMs with button,
// and records its text; none coming up leaves the text empty.
class NextBox {
public:
    explicit NextBox(QMessageBox::StandardButton button, int giveUpMs = 1000)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            poll_.stop();
            box->button(button)->click();
        });
        poll_.start(5);
        QTimer::singleShot(giveUpMs, &poll_, &QTimer::stop);
    }
    QString text;

private:
    QTimer poll_;
};
