/*
 * Edits the one settings byte that each auxiliary input has in the ECU mirror and sums the inputs
 * up in a list of clickable lines. AuxInWhich picks the input, AuxInWhichChange loads its byte
 * into the type list, check box and wiring picture, and the edit handlers put single bit fields
 * back through bound_. RefreshAuxInPage brings in bytes that arrived from the ECU and reloads the
 * editors only when the chosen input is among them. The loading_ flag keeps values loaded by the
 * page from being stored as if the user had entered them.
 */
#include "pages/AuxInPage.h"

#include "dictionary/SettingsDictionary.h"
#include "maps/ImageView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The position in this table is the type number held in the low seven bits of the byte and also
// the item index in AuxInType, so reordering rows changes the meaning of stored settings. The
// number is the configureKind handed to open_; 0 means there is nothing to configure.
constexpr std::array<AuxInTypeRow, 10> kTypes{{
    {"None", 0},
    {"Clutch", 0},
    {"Electrical load", 6},
    {"Air conditioner switch", 2},
    {"Wide open throttle", 10},
    {"Closed throttle", 11},
    {"Enrich / retard", 12},
    {"Ignition switch", 1},
    {"Turbo timeout cancel", 1},
    {"Alternate fuel/ignition map", 0},
}};

constexpr const char* kWhichItems[] = {
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9 (not implemented)",
    "10 (not implemented)",
    "11 (not implemented)",
    "12 (not implemented)",
    "13 (not implemented)",
    "14 (not implemented)",
    "15 (not implemented)",
    "16 (not implemented)",
};

constexpr int kPictureWidth = 260;
constexpr int kPictureHeight = 150;

// The wiring of an input: a switch from the input to +12 V (active high) or
// to ground (active low).
void DrawSensePicture(ImageView* view, bool activeHigh, const QFont& font)
{
    // The image is replaced before the painter opens on it, as a QImage must not be reassigned
    // while it is being painted.
    view->Image() = QImage(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    view->Texts().clear();
    QPainter p(&view->Image());
    p.fillRect(view->Image().rect(), Qt::white);
    p.setFont(font);
    const QFontMetrics metrics(font);
    // Takes the top left corner of the text, while drawText wants the baseline, hence the added
    // ascent. The same corner is recorded with the string in the view's text list.
    auto text = [&](int x, int y, const QString& s) {
        p.drawText(x, y + metrics.ascent(), s);
        view->Texts().push_back({QPoint(x, y), s});
    };
    p.setPen(QPen(Qt::black, 2));
    // The ECU and its input pin.
    p.drawRect(10, 40, 70, 70);
    text(24, 66, QStringLiteral("ECU"));
    p.drawLine(80, 75, 130, 75);
    text(84, 56, QStringLiteral("Aux in"));
    // The switch: a blade from 130 to 170 lifted off its contact.
    p.drawEllipse(QPoint(130, 75), 3, 3);
    p.drawEllipse(QPoint(170, 75), 3, 3);
    p.drawLine(130, 75, 168, 60);
    p.drawLine(170, 75, 200, 75);
    if (activeHigh) {
        p.drawLine(200, 75, 200, 30);
        p.drawLine(190, 30, 210, 30);
        text(180, 10, QStringLiteral("+12 V"));
    } else {
        p.drawLine(200, 75, 200, 115);
        p.drawLine(186, 115, 214, 115);
        p.drawLine(191, 121, 209, 121);
        p.drawLine(196, 127, 204, 127);
        text(178, 130, QStringLiteral("Ground"));
    }
    p.end();
    view->setFixedSize(kPictureWidth, kPictureHeight);
    view->update();
}

}  // namespace

// Bit 7 is the active level and the low seven bits are the type: 0x83 gives type 3, "Air
// conditioner switch", active high.
AuxInConfig AuxInConfig::Of(const EcuMirror& m, int input)
{
    const std::uint8_t b = m.Byte(Offset(input));
    return {b & 0x7F, (b & 0x80) != 0};
}

std::span<const AuxInTypeRow> AuxInTypeTable() { return kTypes; }

// Seven bits can hold 0 to 127 but the table ends at 9, so callers must expect null for a stored
// type of 10 or more.
const AuxInTypeRow* AuxInTypeOf(int type)
{
    return type >= 0 && type < static_cast<int>(kTypes.size()) ? &kTypes[type] : nullptr;
}

QString AuxInSummaryLine(const EcuMirror& m, int input)
{
    const AuxInConfig c = AuxInConfig::Of(m, input);
    const AuxInTypeRow* type = AuxInTypeOf(c.type);
    return QStringLiteral("Aux input %1: ").arg(input + 1)
           + (type ? QString::fromUtf8(type->item) : QStringLiteral("????"))
           + (c.activeHigh ? QStringLiteral(" (act hi)") : QStringLiteral(" (act low)"));
}

AuxInPage::AuxInPage(BoundControls& bound, TBigECU& /*ecu*/, QWidget* parent)
    : QWidget(parent), bound_(bound)
{
    setObjectName("AuxInSheet");

    AuxInWhich = new QComboBox(this);
    AuxInWhich->setObjectName("AuxInWhich");
    for (const char* item : kWhichItems) AuxInWhich->addItem(QString::fromUtf8(item));
    AuxInWhich->setCurrentIndex(0);
    AuxInType = new QComboBox(this);
    AuxInType->setObjectName("AuxInType");
    for (const AuxInTypeRow& row : kTypes) AuxInType->addItem(QString::fromUtf8(row.item));
    for (QComboBox* combo : {AuxInWhich, AuxInType}) {
        combo->setFocusPolicy(Qt::StrongFocus);
        new pagebinding::WheelGuard(combo);
    }
    AuxInActiveHigh = new QCheckBox(QStringLiteral("Active High"), this);
    AuxInActiveHigh->setObjectName("AuxInActiveHigh");
    AuxInConfigure = new QPushButton(QStringLiteral("Configure"), this);
    AuxInConfigure->setObjectName("AuxInConfigure");
    AuxInConfigure->setEnabled(false);

    ActiveHighImage = new ImageView(this);
    ActiveHighImage->setObjectName("ActiveHighImage");
    DrawSensePicture(ActiveHighImage, true, font());
    // Both pictures start hidden; the first AuxInWhichChange or click on the check box shows the
    // one that applies.
    ActiveHighImage->setVisible(false);
    ActiveLowImage = new ImageView(this);
    ActiveLowImage->setObjectName("ActiveLowImage");
    DrawSensePicture(ActiveLowImage, false, font());
    ActiveLowImage->setVisible(false);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int n = 0; n < kAuxInputs; ++n) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("AuxInSummary%1").arg(n + 1));
        label->setCursor(Qt::PointingHandCursor);
        label->setFont(fixed);
        // A QLabel has no clicked signal, so eventFilter turns mouse releases on these labels into
        // clicks.
        label->installEventFilter(this);
        AuxInSummary[n] = label;
    }

    using P = AuxInPage;
    connect(AuxInWhich, &QComboBox::activated, this, &P::AuxInWhichChange);
    connect(AuxInType, &QComboBox::activated, this, &P::AuxInTypeChange);
    connect(AuxInActiveHigh, &QCheckBox::toggled, this, &P::AuxInActiveHighClick);
    connect(AuxInConfigure, &QPushButton::clicked, this, &P::AuxInConfigureClick);

    BuildLayout();
    // The refresh rewrites only lines whose byte is Fresh, so every line gets its first text here.
    for (int n = 0; n < kAuxInputs; ++n)
        AuxInSummary[n]->setText(AuxInSummaryLine(bound_.Mirror(), n));
}

void AuxInPage::BuildLayout()
{
    auto* editors = new QFormLayout;
    auto* whichLabel = new QLabel(QStringLiteral("Aux input number:"), this);
    whichLabel->setBuddy(AuxInWhich);
    editors->addRow(whichLabel, AuxInWhich);
    auto* typeLabel = new QLabel(QStringLiteral("Type:"), this);
    typeLabel->setBuddy(AuxInType);
    editors->addRow(typeLabel, AuxInType);
    editors->addRow(AuxInActiveHigh);
    editors->addRow(AuxInConfigure);
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(ActiveHighImage);
    pictures->addWidget(ActiveLowImage);
    pictures->addStretch();
    editors->addRow(pictures);

    auto* summary = new QGroupBox(QStringLiteral("Summary"), this);
    auto* lines = new QVBoxLayout(summary);
    lines->setSpacing(1);
    for (QLabel* label : AuxInSummary) lines->addWidget(label);

    auto* left = new QVBoxLayout;
    left->addLayout(editors);
    left->addStretch();
    auto* page = new QHBoxLayout(this);
    page->addLayout(left);
    page->addWidget(summary, 1, Qt::AlignTop);
}

// The combo reports -1 when it has no current item; the clamp turns that into input 0, so the
// offset made from it stays in range.
int AuxInPage::Selected() const { return std::clamp(AuxInWhich->currentIndex(), 0, 15); }

void AuxInPage::RefreshAuxInPage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    EcuMirror& m = bound_.Mirror();
    for (int n = 0; n < kAuxInputs; ++n) {
        const int k = AuxInConfig::Offset(n);
        if (m.State(k) != Fresh)
            continue;
        // The byte stays readable in the mirror after it is marked as shown; the editors and the
        // summary line below both take it from there.
        m.Shown(k);
        if (n == Selected())
            AuxInWhichChange();
        AuxInSummary[n]->setText(AuxInSummaryLine(m, n));
    }
}

void AuxInPage::ShowSensePicture(bool activeHigh)
{
    ActiveHighImage->setVisible(activeHigh);
    ActiveLowImage->setVisible(!activeHigh);
}

// Runs when the user picks an input, when a summary line is clicked and when a new byte arrives
// for the chosen input.
void AuxInPage::AuxInWhichChange()
{
    const AuxInConfig c = AuxInConfig::Of(bound_.Mirror(), Selected());
    const AuxInTypeRow* type = AuxInTypeOf(c.type);
    // setChecked emits toggled when the state changes, which would send the loaded level back
    // through AuxInActiveHighClick.
    loading_ = true;
    // A type the list does not have shows no item.
    AuxInType->setCurrentIndex(type ? c.type : -1);
    AuxInActiveHigh->setChecked(c.activeHigh);
    loading_ = false;
    AuxInConfigure->setEnabled(type && type->configureKind != 0);
    AuxInConfigure->setToolTip(
        AuxInConfigure->isEnabled()
            ? QStringLiteral("Go to where this input's function is set up")
            : QStringLiteral("Greyed out: this input's type has nothing to set up elsewhere"));
    // The editors name the input they show: "Input 3 / Type".
    const QByteArray record = '[' + QByteArray::number(Selected() + 1) + ']';
    for (const SettingEntry& e : SettingEntriesOf("Aux In")) {
        const QByteArray control(e.control);
        if (control == "AuxInType" + record)
            controltips::Describe(AuxInType, e);
        else if (control == "AuxInActiveHigh" + record)
            controltips::Describe(AuxInActiveHigh, e);
    }
    // Needed here because AuxInActiveHighClick returns early while loading_ is set and so leaves
    // the pictures alone.
    ShowSensePicture(c.activeHigh);
}

void AuxInPage::AuxInTypeChange(int index)
{
    if (loading_ || index < 0)
        return;
    // The mask 0x7F limits the change to the type, so the active level in bit 7 is kept.
    bound_.DialogPutBits(index, AuxInConfig::Offset(Selected()), 0x7F);
}

void AuxInPage::AuxInActiveHighClick(bool checked)
{
    if (loading_)
        return;
    ShowSensePicture(checked);
    // The value is given already in its bit position, 0x80 rather than 1, and the mask leaves the
    // type bits as they are.
    bound_.DialogPutBits(checked ? 0x80 : 0, AuxInConfig::Offset(Selected()), 0x80);
}

void AuxInPage::AuxInSummaryClick(int input)
{
    if (input < 0 || input >= kAuxInputs)
        return;
    AuxInWhich->setCurrentIndex(input);
    // setCurrentIndex does not emit activated, so the editors have to be loaded by hand.
    AuxInWhichChange();
}

// Only the release of the left button over a summary label is consumed; the position in
// AuxInSummary is the input number. Other events go on to QWidget.
bool AuxInPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto it = std::find(AuxInSummary.begin(), AuxInSummary.end(), watched);
        if (it != AuxInSummary.end()) {
            AuxInSummaryClick(static_cast<int>(it - AuxInSummary.begin()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AuxInPage::AuxInConfigureClick()
{
    // Goes by the item shown in the list, not by the mirror. With no item shown the index is -1,
    // the row is null and nothing opens.
    const AuxInTypeRow* type = AuxInTypeOf(AuxInType->currentIndex());
    if (type && type->configureKind != 0 && open_)
        open_(type->configureKind);
}
