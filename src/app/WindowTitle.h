// WindowTitle: the main window's title names the settings file in use and
// marks edits not yet saved to it, as desktop programs do: the window's file
// path (which some desktops show as a proxy icon) and its modified mark.
// "Ostrel" alone while there is no file.
#pragma once

#include <QString>

class QWidget;

// The title for a file path (empty: no file); "[*]" is where the window
// shows its modified mark.
QString SettingsFileTitle(const QString& path);

// Sets the title, file path and modified mark of window; changes nothing
// that already holds, so it may run on every poll.
void ShowSettingsFileInTitle(QWidget* window, const QString& path, bool modified);
