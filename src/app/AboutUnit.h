// TAboutForm: the "About" box: program title, software and firmware versions,
// and the maker with its web site. Shown modally from Help > "About ...".
#pragma once

#include <QDialog>
#include <QUrl>

class TAboutForm : public QDialog {
public:
    static constexpr const char* kSoftwareVersion = "V1.05";
    static constexpr const char* kFirmwareVersion = "V1.0G";

    TAboutForm(const QUrl& makerWebAddress, QWidget* parent);
};
