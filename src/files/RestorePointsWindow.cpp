/*
 * Shows one row for each restore point in the folder and passes the chosen one on, either to a
 * comparison with the mirror's current image or to SettingsFileActions for loading. Reload stores
 * the list in points_ and adds the rows in the same order, so a row's index is also the index into
 * points_; both button handlers depend on this through Chosen. The rows hold only text, so a
 * comparison or a load goes back to the file by its path.
 */
#include "files/RestorePointsWindow.h"

#include "dictionary/ImageComparison.h"
#include "files/ComparisonWindow.h"
#include "files/SettingsFileActions.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shows the UTC time of a restore point in local time, so a row can differ from the file's name:
// 2026-12-24_10-41-21.ecu appears as 11:41:21 where local time is UTC+1.
QString WhenText(const QDateTime& when)
{
    return QLocale().toString(when.toLocalTime(), QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
}

}  // namespace

TRestorePointsForm::TRestorePointsForm(EcuMirror& mirror, SettingsFileActions& files,
                                       QString folder, QWidget* parent)
    : QDialog(parent), mirror_(mirror), files_(files), store_(std::move(folder))
{
    setObjectName(QStringLiteral("RestorePointsForm"));
    setWindowTitle(QStringLiteral("Restore Points"));
    Hint = new QLabel(this);
    Hint->setObjectName(QStringLiteral("Hint"));
    Hint->setWordWrap(true);
    Hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PointList = new QTreeWidget(this);
    PointList->setObjectName(QStringLiteral("PointList"));
    PointList->setColumnCount(2);
    PointList->setHeaderLabels(
        {QStringLiteral("Date and time"), QStringLiteral("Settings that differ")});
    PointList->setRootIsDecorated(false);
    PointList->setUniformRowHeights(true);
    CompareButton = new QPushButton(QStringLiteral("Compare"), this);
    CompareButton->setObjectName(QStringLiteral("CompareButton"));
    LoadButton = new QPushButton(QStringLiteral("Load"), this);
    LoadButton->setObjectName(QStringLiteral("LoadButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CompareButton->setDefault(true);

    connect(CompareButton, &QPushButton::clicked, this, &TRestorePointsForm::CompareButtonClick);
    connect(LoadButton, &QPushButton::clicked, this, &TRestorePointsForm::LoadButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // Activating a row compares, as the default button does; loading replaces the image and has to
    // be asked for with its own button.
    connect(PointList, &QTreeWidget::itemActivated, this, &TRestorePointsForm::CompareButtonClick);
    connect(PointList, &QTreeWidget::currentItemChanged, this, &TRestorePointsForm::UpdateButtons);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CompareButton);
    buttons->addWidget(LoadButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* box = new QVBoxLayout(this);
    box->addWidget(Hint);
    box->addWidget(PointList, 1);
    box->addLayout(buttons);
    resize(520, 480);
    Reload();
}

// The counts are taken against the image at this moment and stay as they are when it changes
// later, until the next call. The choice moves back to the first row.
void TRestorePointsForm::Reload()
{
    points_ = store_.List();
    PointList->clear();
    for (const RestorePoint& p : points_) {
        const SettingsFileLoad load = LoadSettingsFile(p.path);
        QString differ;
        // List has checked the length, but the file may have been changed or removed since. It
        // still gets a row, with the reason in place of the count, because a skipped row would
        // shift the later ones against points_.
        if (load.kind != SettingsFileLoad::Kind::CurrentFormat) {
            differ = load.kind == SettingsFileLoad::Kind::Failed
                         ? load.error
                         : InvalidFileMessage(load.bytesRead);
        } else {
            const int n = CountDifferences(load.Image(), mirror_.SettingsImage());
            differ = n == 0 ? QStringLiteral("none") : QString::number(n);
        }
        new QTreeWidgetItem(PointList, {WhenText(p.when), differ});
    }
    PointList->resizeColumnToContents(0);
    Hint->setText(points_.empty()
                      ? QStringLiteral("No restore points yet: one is kept each time the whole "
                                       "settings memory has been read from the ECU.\n%1")
                            .arg(QDir::toNativeSeparators(store_.Folder()))
                      : QStringLiteral("Kept each time the whole settings memory was read from the "
                                       "ECU, newest first.\n%1")
                            .arg(QDir::toNativeSeparators(store_.Folder())));
    if (!points_.empty())
        PointList->setCurrentItem(PointList->topLevelItem(0));
    // With an empty list no row becomes current, so the buttons are set here and not left to the
    // signal alone.
    UpdateButtons();
}

int TRestorePointsForm::Chosen() const
{
    // No current row gives -1. The upper bound matters because Reload replaces points_ before it
    // clears the old rows, so a row may briefly lie beyond a shorter list.
    const int i = PointList->indexOfTopLevelItem(PointList->currentItem());
    return i >= 0 && i < static_cast<int>(points_.size()) ? i : -1;
}

void TRestorePointsForm::UpdateButtons()
{
    const bool chosen = Chosen() >= 0;
    CompareButton->setEnabled(chosen);
    LoadButton->setEnabled(chosen);
}

void TRestorePointsForm::CompareButtonClick()
{
    const int i = Chosen();
    if (i < 0)
        return;
    const SettingsFileLoad load = LoadSettingsFile(points_[i].path);
    if (load.kind != SettingsFileLoad::Kind::CurrentFormat)
        return;  // its row already says why
    // Made at the first comparison, then filled anew for each later one.
    if (!comparison_)
        comparison_ = new TComparisonForm(this);
    comparison_->ShowDifferences(
        QStringLiteral("Restore point of %1 compared with now").arg(WhenText(points_[i].when)),
        QStringLiteral("Restore point"), load.Image(), mirror_.SettingsImage());
    comparison_->open();
}

void TRestorePointsForm::LoadButtonClick()
{
    const int i = Chosen();
    if (i < 0)
        return;
    // False when the user cancels at the question about unsaved changes or the file gives no
    // image; the dialog then stays open for another choice.
    if (files_.LoadFile(points_[i].path, this))
        accept();
}
