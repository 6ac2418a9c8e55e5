/*
 * Builds the dialog once with an empty tree, then refills it on each ShowDifferences call, so one
 * window can serve several comparisons. CompareImages does the comparing; the code here turns its
 * ordered list into a summary sentence and grouped rows. The rows hold copies of the texts, and
 * the window stores neither image span.
 */
#include "files/ComparisonWindow.h"

#include "dictionary/ImageComparison.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TComparisonForm::TComparisonForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ComparisonForm"));
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Differences = new QTreeWidget(this);
    Differences->setObjectName(QStringLiteral("Differences"));
    Differences->setColumnCount(3);
    Differences->setRootIsDecorated(true);
    Differences->setUniformRowHeights(true);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* box = new QVBoxLayout(this);
    box->addWidget(Summary);
    box->addWidget(Differences, 1);
    box->addLayout(buttons);
    resize(820, 560);
}

void TComparisonForm::ShowDifferences(const QString& caption, const QString& beforeHeading,
                                      std::span<const std::uint8_t, kImageSize> before,
                                      std::span<const std::uint8_t, kImageSize> now)
{
    setWindowTitle(caption);
    const ImageComparison c = CompareImages(before, now);
    Differences->clear();
    Differences->setHeaderLabels({QStringLiteral("Setting"), beforeHeading, QStringLiteral("Now")});
    if (c.Equal()) {
        Summary->setText(QStringLiteral("No differences: every setting is the same."));
    } else {
        // The two plurals are chosen independently: counts of 1 and 2 read "1 setting differs (2
        // bytes)."
        Summary->setText(
            QStringLiteral("%1 %2 (%3 %4).")
                .arg(c.Count())
                .arg(c.Count() == 1 ? QStringLiteral("setting differs")
                                    : QStringLiteral("settings differ"))
                .arg(c.differingBytes)
                .arg(c.differingBytes == 1 ? QStringLiteral("byte") : QStringLiteral("bytes")));
    }
    QTreeWidgetItem* group = nullptr;
    for (const ImageDifference& d : c.differences) {
        // A new top-level item starts when the group name changes from the previous difference, so
        // a group's differences must be adjacent: A, A, B gives two items, A, B, A would give
        // three.
        if (!group || group->text(0) != d.group) {
            group = new QTreeWidgetItem(Differences, {d.group});
            group->setFirstColumnSpanned(true);
        }
        new QTreeWidgetItem(group, {d.name, d.before, d.after});
    }
    Differences->expandAll();
    // Sizing follows expandAll because rows under collapsed items would not count towards the
    // column widths.
    for (int i = 0; i < 3; ++i) Differences->resizeColumnToContents(i);
}
