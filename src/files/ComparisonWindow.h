// TComparisonForm: the differences between a settings image (a restore point
// or a file) and the current image, listed as the tuner knows them - map
// cells by map, RPM and load, table points by table and point, settings by
// page and caption, other bytes by ImageOffset - with both values in their
// shown units. UI thread only.
#pragma once

#include "mirror/EcuMirror.h"

#include <QDialog>
#include <cstdint>
#include <span>

class QLabel;
class QPushButton;
class QTreeWidget;

class TComparisonForm : public QDialog {
public:
    explicit TComparisonForm(QWidget* parent = nullptr);

    // Lists the differences from before to now; beforeHeading names the
    // column of before's values ("Restore point", "File").
    void ShowDifferences(const QString& caption, const QString& beforeHeading,
                         std::span<const std::uint8_t, kImageSize> before,
                         std::span<const std::uint8_t, kImageSize> now);

    QLabel* Summary = nullptr;
    // One top-level item per map, table or page, one child per difference:
    // name, value before, value now.
    QTreeWidget* Differences = nullptr;
    QPushButton* CloseButton = nullptr;
};
