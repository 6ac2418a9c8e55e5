/*
 * Derives the title and the modified mark from the path and sets a window property only where it
 * differs.
 */
#include "app/WindowTitle.h"

#include <QFileInfo>
#include <QWidget>

QString SettingsFileTitle(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("Ostrel");
    return QStringLiteral("%1[*] - Ostrel").arg(QFileInfo(path).fileName());
}

void ShowSettingsFileInTitle(QWidget* window, const QString& path, bool modified)
{
    const QString title = SettingsFileTitle(path);
    if (window->windowTitle() != title)
        window->setWindowTitle(title);
    if (window->windowFilePath() != path)
        window->setWindowFilePath(path);
    // Without a file the title has no "[*]", and Qt warns when a window lacking it is marked
    // modified.
    const bool mark = modified && !path.isEmpty();
    if (window->isWindowModified() != mark)
        window->setWindowModified(mark);
}
