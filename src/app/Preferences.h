// Preferences: the three stored strings "ComPort", "Protocol" and "PollPeriod"
// under the per-user key Software\Vardex\Ostrel (the registry on Windows, an
// ini file elsewhere), with their defaults, plus the maker's web address, the
// places of the windows and the folders the file dialogues last used.
#pragma once

#include "files/FilePrompts.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>

class QSettings;

constexpr int kDefaultPollPeriod = 100;

struct StoredPreferences {
    QString comPort;   // "COM1" when missing or empty
    QString protocol;  // read but not used: the protocol is always "MODBUS"
    int pollPeriod = kDefaultPollPeriod;
    bool fastTransfers = true;  // "FastTransfers": absent or "1" on, anything else off
};

namespace Preferences {

// Opens the per-user key; it is created on the first write.
std::unique_ptr<QSettings> OpenKey();

StoredPreferences Read();
// Written when a port opened successfully.
void WriteComPort(const QString& name);
// Written when the user chooses a poll period.
void WritePollPeriod(int ms);
// Written when the user switches "Fast Transfers".
void WriteFastTransfers(bool on);

// Where a window was left (QWidget::saveGeometry), under "Window" and its
// name: "WindowMainForm". Empty while none is kept or it is unreadable.
QByteArray ReadWindowPlace(const QString& window);
void WriteWindowPlace(const QString& window, const QByteArray& geometry);

// The folder the file dialogues for a kind of file ("ecu", "csv") last used,
// as "LastFolderECU", "LastFolderCSV"; empty while none is kept.
QString ReadLastFolder(const QString& kind);
void WriteLastFolder(const QString& kind, const QString& folder);
// The two above, for FilePrompts::Standard.
FolderMemory LastFolders();

// A positive decimal number of milliseconds that fits an int; anything else
// (missing, empty, garbled, zero, negative) gives the default of 100.
int ParsePollPeriod(const QString& text);

// The maker's web site opened by the logo: the "WebAddress" value when it is
// an http or https address with a host, the built-in address otherwise, so a
// tampered preference cannot make the logo open a local file or a script.
QUrl MakerWebAddress();
QUrl CheckedWebAddress(const QString& text);
extern const char* const kDefaultMakerWebAddress;

}  // namespace Preferences
