// Logo: the maker's logo in the top-left corner of the main window. A click
// opens the maker's web site; the three other brand logos share its place and
// stay hidden.
#pragma once

#include <QToolButton>
#include <QUrl>
#include <functional>

class QLabel;

class TLogo : public QWidget {
public:
    explicit TLogo(QWidget* parent);

    // Opens the address; QDesktopServices::openUrl unless replaced.
    void SetOpener(std::function<bool(const QUrl&)> opener) { opener_ = std::move(opener); }
    void SetAddress(const QUrl& address);

    void LogoImageClick();

    QToolButton* LogoImage = nullptr;

private:
    QUrl address_;
    std::function<bool(const QUrl&)> opener_;
};
