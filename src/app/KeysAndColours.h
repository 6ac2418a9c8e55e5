// TKeysAndColoursForm: the Help window "Keys and Colours" — the map editor's
// keys and the mouse on the grid, the function keys and shortcuts, what each
// colour of the surface and the grid means (the legend's own entries) and
// where the windows that are easy to miss live. Not modal: it can stay open
// beside the map. UI thread only.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

// The window's text as rich text.
QString KeysAndColoursHtml();

class TKeysAndColoursForm : public QDialog {
    Q_OBJECT
public:
    explicit TKeysAndColoursForm(QWidget* parent);

    QTextBrowser* KeysText = nullptr;
};

// Shows parent's one "Keys and Colours" window, made the first time.
TKeysAndColoursForm* ShowKeysAndColours(QWidget* parent);
