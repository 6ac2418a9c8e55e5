/*
 * Builds the whole dialog in its constructor from version constants and the address it is given: a
 * large title above a two-column grid of versions, then the maker, the address and an OK button.
 */
#include "app/AboutUnit.h"

#include "app/Versions.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

// The widgets are created with the dialog as their parent, so Qt deletes them along with it.
TAboutForm::TAboutForm(const QUrl& makerWebAddress, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));

    auto* title = new QLabel(QStringLiteral("Ostrel"), this);
    title->setObjectName(QStringLiteral("ProductName"));
    QFont big = title->font();
    // Sized relative to the default font: 9 points become 22.
    big.setPointSize(big.pointSize() * 2 + 4);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);

    // Has no parent yet; addLayout below hands it to the main layout, which then owns it.
    auto* versions = new QGridLayout;
    versions->addWidget(new QLabel(QStringLiteral("Software version:"), this), 0, 0);
    auto* software = new QLabel(QString::fromLatin1(kSoftwareVersion), this);
    software->setObjectName(QStringLiteral("Version"));
    versions->addWidget(software, 0, 1);
    versions->addWidget(new QLabel(QStringLiteral("To suit firmware version:"), this), 1, 0);
    auto* firmware = new QLabel(QString::fromLatin1(kFirmwareVersion), this);
    firmware->setObjectName(QStringLiteral("FirmwareVersion"));
    versions->addWidget(firmware, 1, 1);

    auto* maker = new QLabel(QStringLiteral("Vardex engine management"), this);
    // Shown as text only: the logo of the main window is the one place that
    // opens the address.
    auto* site = new QLabel(makerWebAddress.toDisplayString(), this);
    site->setObjectName(QStringLiteral("WebAddress"));
    site->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // The button box only emits a signal, so OK closes the dialog through this connection.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(versions);
    layout->addSpacing(8);
    layout->addWidget(maker);
    layout->addWidget(site);
    layout->addWidget(buttons);
    // Holds the dialog at the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
