// TPropForm: the "Properties" window, a form for project records (project,
// parties, approval). Its contents are neither stored nor read anywhere, and
// the File menu item that would show it is disabled.
#pragma once

#include <QDialog>

class TPropForm : public QDialog {
public:
    explicit TPropForm(QWidget* parent);
};
