// TAboutForm: the "About" box: program title, software and firmware versions,
// and the maker with its web site. Shown modally from Help > "About ...".
#pragma once

#include <QDialog>
#include <QUrl>

class TAboutForm : public QDialog {
public:
    TAboutForm(const QUrl& makerWebAddress, QWidget* parent);
};
