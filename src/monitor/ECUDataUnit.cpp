/*
 * Builds the window from the tables in EcuDataText and fills its labels after a poll from the
 * bridge's blocks; what the labels say is worked out there, while layout, colours and transfers
 * are handled here. The build methods store label pointers in table order, and RefreshEcuData
 * walks the same tables by index, so the two must stay in step. The injector test and the output
 * words go out through coroutines on the bridge, which can outlive the window and therefore check
 * for it after waiting. A pair of flags carries unanswered output words from a transfer to a later
 * refresh, which sends them again.
 */
#include "monitor/ECUDataUnit.h"
#include "pages/TransferBusy.h"

#include "link/ECUBridge.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Looked up in the mirror at each refresh rather than kept, so a changed setting shows in the cam
// angle at once.
constexpr int kFiringIntervalOffset = 5132;

// The position in this list, not the text, goes into OutputOverride::current, so reordering the
// items changes what is sent. Index 1, "0.9", is the starting choice.
constexpr const char* kCurrentItems[] = {"0.5", "0.9", "1.5", "1.9"};

// The injector traces' colours, injector 1 first.
const QColor kTraceColours[4] = {QColor(255, 0, 255), QColor(128, 128, 128), QColor(255, 255, 255),
                                 QColor(255, 170, 170)};

QString Text(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TECUData::TECUData(TBigECU& ecu, QWidget* parent)
    : QWidget(parent, Qt::Window), ecu_(ecu),
      picture_(kPictureWidth, kPictureHeight, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("ECUData"));
    setWindowTitle(QStringLiteral("ECU Data"));
    // A QImage made from a size alone has undefined pixels, and BuildInjectorTest below already
    // shows the picture, so it is filled first.
    picture_.fill(Qt::black);

    auto* right = new QVBoxLayout;
    right->addWidget(BuildLamps());
    auto* tests = new QHBoxLayout;
    tests->addWidget(BuildInjectorTest());
    tests->addWidget(BuildOverride());
    right->addLayout(tests);
    right->addStretch(1);

    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    // Holds the content at its size hint, so a small window makes the scroll area scroll instead
    // of squeezing the columns.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->addWidget(BuildValues(), 0, Qt::AlignTop);
    outer->addWidget(BuildVoltages(), 0, Qt::AlignTop);
    outer->addLayout(right);
    // Wider than a small screen: there the window scrolls its content.
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(area);
    resize(content->sizeHint());
}

QWidget* TECUData::BuildValues()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    // Wide enough for the longest texts, so the window keeps its size while
    // the values change.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("-128.0 / -128.0")) + 4;
    int row = 0;
    for (const EcuValueRow& r : EcuValueRows()) {
        grid->addWidget(new QLabel(Text(r.caption), box), row, 0);
        auto* value = new QLabel(box);
        value->setObjectName(Text(r.name));
        value->setMinimumWidth(width);
        grid->addWidget(value, row, 1);
        // Position i belongs to row i of EcuValueRows(); RefreshEcuData relies on that and does
        // not look labels up by name.
        values_.push_back(value);
        ++row;
    }
    return box;
}

QWidget* TECUData::BuildVoltages()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("-278.33")) + 4;
    int row = 0;
    for (const EcuVoltageRow& r : EcuVoltageRows()) {
        auto* caption = new QLabel(Text(r.caption), box);
        auto* value = new QLabel(box);
        value->setObjectName(Text(r.name));
        value->setMinimumWidth(width);
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
        // A hidden row still gets its label and its place in voltages_; leaving it out would shift
        // the readings after it onto the wrong labels.
        if (r.hidden) {
            caption->hide();
            value->hide();
        }
        voltages_.push_back(value);
        ++row;
    }
    return box;
}

QLabel* TECUData::MakeLamp(const char* caption, const char* name, const char* hint)
{
    auto* lamp = new QLabel(Text(caption), this);
    lamp->setObjectName(Text(name));
    lamp->setAlignment(Qt::AlignCenter);
    lamp->setFrameShape(QFrame::Panel);
    lamp->setFrameShadow(QFrame::Sunken);
    lamp->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("CLLPF")) + 8);
    // SetLampColour colours a lamp through the palette's Window role, which a plain label paints
    // only with its background fill switched on.
    lamp->setAutoFillBackground(true);
    if (*hint)
        lamp->setToolTip(Text(hint));
    SetLampColour(lamp, palette().color(QPalette::Button));
    return lamp;
}

// Returns early when the colour is unchanged, because this runs for each lamp at each refresh and
// a new palette costs a style update and a repaint.
void TECUData::SetLampColour(QLabel* lamp, const QColor& colour)
{
    if (lamp->palette().color(QPalette::Window) == colour)
        return;
    QPalette p = lamp->palette();
    p.setColor(QPalette::Window, colour);
    lamp->setPalette(p);
}

// lamps_ is nested like the table, so lamps_[r][l] is lamp l of row r. The realtime inputs take
// one more grid row below but go into realtime_, as they have four states instead of two.
QWidget* TECUData::BuildLamps()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(3);
    int row = 0;
    for (const EcuLampRow& r : EcuLampRows()) {
        grid->addWidget(new QLabel(Text(r.caption), box), row, 0);
        std::vector<QLabel*> lamps;
        int column = 1;
        for (const EcuLamp& l : r.lamps) {
            QLabel* lamp = MakeLamp(l.caption, l.name, l.hint);
            grid->addWidget(lamp, row, column++);
            lamps.push_back(lamp);
        }
        lamps_.push_back(std::move(lamps));
        ++row;
    }
    grid->addWidget(new QLabel(QStringLiteral("Realtime Inputs"), box), row, 0);
    int column = 1;
    for (const EcuRealtimeInput& input : EcuRealtimeInputs()) {
        QLabel* lamp = MakeLamp(input.caption, input.name, input.hint);
        grid->addWidget(lamp, row, column++);
        realtime_.push_back(lamp);
    }
    return box;
}

QWidget* TECUData::BuildInjectorTest()
{
    auto* box = new QGroupBox(this);
    auto* layout = new QVBoxLayout(box);
    InjectorTestButton = new QPushButton(QStringLiteral("Injector Test"), box);
    InjectorTestButton->setObjectName(QStringLiteral("InjectorTestButton"));
    connect(InjectorTestButton, &QPushButton::clicked, this, &TECUData::InjectorTestClick);
    layout->addWidget(InjectorTestButton, 0, Qt::AlignLeft);

    auto* show = new QHBoxLayout;
    show->addWidget(new QLabel(QStringLiteral("Show:"), box));
    for (int i = 0; i < 4; ++i) {
        auto* check = new QCheckBox(QStringLiteral("Injector %1").arg(i + 1), box);
        check->setObjectName(QStringLiteral("Injector%1").arg(i + 1));
        check->setChecked(true);
        // Connected after the initial tick. A toggle before the first successful test does
        // nothing, since InjectorShowClick needs results to draw.
        connect(check, &QCheckBox::toggled, this, &TECUData::InjectorShowClick);
        show->addWidget(check);
        InjectorShow[i] = check;
    }
    layout->addLayout(show);

    InjectorPicture = new QLabel(box);
    InjectorPicture->setObjectName(QStringLiteral("InjectorPicture"));
    InjectorPicture->setFixedSize(kPictureWidth, kPictureHeight);
    layout->addWidget(InjectorPicture, 0, Qt::AlignHCenter);
    ShowPicture();
    layout->addWidget(new QLabel(QStringLiteral("Time (ms)"), box), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

// Grid plan: row 0 holds Override and Enable, rows 1 to 4 the Aux boxes in two columns, rows 5 to
// 8 Inj on the left with Ign on the right, rows 9 to 11 the LEDs beside Peak and Current, row 12
// the status. Aux 6 has n = 5, so it lands in row 1 + 5 % 4 = 2, column 5 / 4 = 1.
QWidget* TECUData::BuildOverride()
{
    OverrideGroup = new QGroupBox(QStringLiteral("Aux Output Override "), this);
    OverrideGroup->setObjectName(QStringLiteral("OverrideGroup"));
    auto* grid = new QGridLayout(OverrideGroup);
    auto makeCheck = [&](const QString& caption, const QString& name, int row, int column) {
        auto* check = new QCheckBox(caption, OverrideGroup);
        check->setObjectName(name);
        grid->addWidget(check, row, column);
        return check;
    };
    Override = makeCheck(QStringLiteral("Override"), QStringLiteral("Override"), 0, 0);
    Enable = makeCheck(QStringLiteral("Enable"), QStringLiteral("Enable"), 0, 1);
    for (int n = 0; n < 8; ++n)
        Aux[n] = makeCheck(QStringLiteral("Aux %1").arg(n + 1), QStringLiteral("Aux%1").arg(n + 1),
                           1 + n % 4, n / 4);
    for (int n = 0; n < 4; ++n)
        Inj[n] = makeCheck(QStringLiteral("Inj %1").arg(n + 1), QStringLiteral("Inj%1").arg(n + 1),
                           5 + n, 0);
    for (int n = 0; n < 3; ++n)
        Ign[n] = makeCheck(QStringLiteral("Ign %1").arg(n + 1), QStringLiteral("Ign%1").arg(n + 1),
                           5 + n, 1);
    for (int n = 0; n < 3; ++n)
        Led[n] = makeCheck(QStringLiteral("LED %1").arg(n + 1), QStringLiteral("LED%1").arg(n + 1),
                           9 + n, 0);
    Peak = makeCheck(QStringLiteral("Peak"), QStringLiteral("Peak"), 9, 1);
    Peak->setChecked(true);

    auto* currentRow = new QHBoxLayout;
    currentRow->addWidget(new QLabel(QStringLiteral("Current"), OverrideGroup));
    Current = new QComboBox(OverrideGroup);
    Current->setObjectName(QStringLiteral("Current"));
    for (const char* item : kCurrentItems) Current->addItem(Text(item));
    Current->setCurrentIndex(1);
    currentRow->addWidget(Current);
    grid->addLayout(currentRow, 10, 1, 2, 1);
    OverrideStatus = new QLabel(OverrideGroup);
    OverrideStatus->setObjectName(QStringLiteral("OverrideStatus"));
    OverrideStatus->setVisible(false);
    grid->addWidget(OverrideStatus, 12, 0, 1, 2);

    // Connected once every initial tick is set, so building the group sends
    // nothing.
    for (QCheckBox* check : OverrideGroup->findChildren<QCheckBox*>())
        connect(check, &QCheckBox::toggled, this, &TECUData::OutputOverrideClick);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, and also
    // when the same item is picked again, which sends the words once more.
    connect(Current, &QComboBox::activated, this, &TECUData::OutputOverrideClick);
    return OverrideGroup;
}

void TECUData::ShowEcuData()
{
    show();
    raise();
    activateWindow();
}

// The bridge is told from the show and hide events rather than from ShowEcuData, so the register
// reading follows the window however it is shown or hidden.
void TECUData::showEvent(QShowEvent* event)
{
    ecu_.SetEcuDataVisible(true);
    QWidget::showEvent(event);
}

void TECUData::hideEvent(QHideEvent* event)
{
    ecu_.SetEcuDataVisible(false);
    QWidget::hideEvent(event);
}

// Unticking emits toggled only if the box was ticked, so closing with Override clear sends
// nothing. The transfer is merely started here; the close does not wait for its answer.
void TECUData::closeEvent(QCloseEvent* event)
{
    ReleaseOutputs();
    QWidget::closeEvent(event);
}

// An overridden output (an injector held open, say) must not stay forced
// behind a closed window or program.
void TECUData::ReleaseOutputs() { Override->setChecked(false); }

// The override upkeep comes before the visibility check because it must also run while the window
// is hidden; the rest only fills labels.
void TECUData::RefreshEcuData()
{
    const EcuMirror& m = ecu_.Mirror();
    // Like a click by the user, this sends the words with the override bit
    // clear.
    if (!m.Has(EcuResponding)) {
        // Set at each silent poll, while the untick below sends words only the first time, when
        // the box was still ticked.
        silentSinceSent_ = true;
        Override->setChecked(false);
    } else if (wordsUnconfirmed_ && silentSinceSent_ && overrideTransfers_ == 0) {
        // Sends once per silence: the transfer sets both flags anew when it ends, so if it fails
        // while the ECU counts as responding, nothing goes out again until a poll finds the ECU
        // silent. The transfer count keeps this from queueing behind a send still under way.
        OutputOverrideClick();
    }
    if (!isVisible())
        return;
    // While the ECU is silent the blocks are not read: the labels keep their
    // last values (and labels that never received any stay empty).
    if (!m.Has(EcuResponding))
        return;

    // The spans refer to the bridge's own blocks without copying them, so s is meant for this one
    // refresh and must not be kept.
    const EcuDataSources s{ecu_.EcuDataBlock, ecu_.EcuDataBlock2, m.Byte(kFiringIntervalOffset)};
    auto setText = [](QLabel* label, const QString& text) {
        if (label->text() != text)
            label->setText(text);
    };
    const auto valueRows = EcuValueRows();
    for (std::size_t i = 0; i < valueRows.size(); ++i) setText(values_[i], valueRows[i].text(s));
    const auto voltageRows = EcuVoltageRows();
    for (std::size_t i = 0; i < voltageRows.size(); ++i)
        setText(voltages_[i], VoltageText(voltageRows[i], s));

    // The same palette colour MakeLamp starts with, so an unlit lamp looks as it did before the
    // first data arrived.
    const QColor off = palette().color(QPalette::Button);
    const auto lampRows = EcuLampRows();
    for (std::size_t r = 0; r < lampRows.size(); ++r) {
        const EcuLampRow& row = lampRows[r];
        for (std::size_t l = 0; l < row.lamps.size(); ++l)
            SetLampColour(lamps_[r][l], LampLit(row, row.lamps[l], s) ? QColor(Qt::green) : off);
    }
    // Indexed directly by RealtimeState, so the order must follow its numbering 0 to 3.
    const QColor states[4] = {off, QColor(Qt::red), QColor(Qt::green), QColor(Qt::yellow)};
    const auto inputs = EcuRealtimeInputs();
    for (std::size_t i = 0; i < inputs.size(); ++i)
        SetLampColour(realtime_[i], states[RealtimeState(inputs[i], s)]);
}

// The returned task is dropped on purpose: a QCoro task starts running at the call and carries on
// without its handle.
void TECUData::InjectorTestClick() { InjectorTestAsync(); }

// Clears the old curves and hasResults_ before waiting, so toggling an injector box during the
// test cannot bring back the previous results. The new samples are collected in a local and reach
// results_ only after success.
QCoro::Task<> TECUData::InjectorTestAsync()
{
    picture_.fill(Qt::black);
    hasResults_ = false;
    ShowPicture();
    // The results of a test that failed part-way are not curves of anything:
    // the picture stays black and the boxes do not bring them up.
    InjectorResults results{};
    const QPointer<TECUData> alive(this);
    bool ok = false;
    {
        ++transfers_;
        const TransferBusy busy(InjectorTestButton);
        ok = co_await ecu_.InjectorTestAsync(results);
        // The window may have been destroyed during the wait. From here on members, transfers_
        // included, may be touched only if it still exists.
        if (!alive)
            co_return;
        --transfers_;
    }
    if (!ok)
        co_return;
    results_ = results;
    hasResults_ = true;
    DrawInjectorResults();
    ShowPicture();
}

// Redraws from the stored samples, so choosing other injectors needs no new test on the ECU.
void TECUData::InjectorShowClick()
{
    if (!hasResults_)
        return;
    DrawInjectorResults();
    ShowPicture();
}

// Repaints the whole picture, so the curves of an unticked injector vanish. The plot spans x 24 to
// 224 and y 6 to 166, with its zero line at the bottom. The grid is fixed to the scale of
// InjectorTrace: 12 V is 120 pixels up, at y = 46, where the right-hand scale reads 6 A. A change
// to either scale needs the other changed too.
void TECUData::DrawInjectorResults()
{
    picture_.fill(Qt::black);
    QPainter p(&picture_);
    QFont f = font();
    f.setPixelSize(10);
    // Plain white text, as the grid and traces are drawn without smoothing.
    f.setStyleStrategy(QFont::NoAntialias);
    p.setFont(f);
    // drawText takes the baseline as its y, so the helper below adds the ascent to turn a top edge
    // into a baseline.
    const int ascent = p.fontMetrics().ascent();
    // Texts are placed by their top-left corner.
    auto text = [&](int x, int y, const QString& s) { p.drawText(x, y + ascent, s); };

    p.setPen(QPen(QColor(64, 64, 64), 1));
    for (int i = 0; i <= 5; ++i) {
        const int x = 24 + 40 * i;
        p.drawLine(x, 6, x, 166);
    }
    for (int i = 0; i <= 16; ++i) {
        const int y = 6 + 10 * i;
        p.drawLine(24, y, 224, y);
    }
    p.setPen(Qt::white);
    // Vertical lines are 40 pixels or half a millisecond apart, labelled from -0.5 to 2, so time
    // zero is the second line, at x = 64.
    for (int i = 0; i <= 5; ++i) text(24 + 40 * i - 5, 171, GeneralText((i - 1) / 2.0));
    // Labels every second line, which also keeps the halving for the ampere scale exact: i = 4
    // gives 12V and 6A.
    for (int i = 0; i <= 16; i += 2) {
        const int y = 6 + 10 * i;
        text(2, y - 5, QString::number(16 - i) + QStringLiteral("V"));
        text(231, y - 5, QString::number((16 - i) / 2) + QStringLiteral("A"));
    }

    for (int i = 0; i < 4; ++i) {
        if (!InjectorShow[i]->isChecked())
            continue;
        p.setPen(QPen(kTraceColours[i], 3));
        // Voltage first, then current, both in the injector's colour; where curves cross, the one
        // drawn later covers the earlier.
        for (const bool current : {false, true}) {
            const std::vector<QPoint> points = InjectorTrace(results_, i, current);
            p.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
    }
}

// The label holds its own pixmap made from the image, so drawing into picture_ shows only after a
// call to this.
void TECUData::ShowPicture() { InjectorPicture->setPixmap(QPixmap::fromImage(picture_)); }

OutputOverride TECUData::OverrideChoice() const
{
    OutputOverride o;
    o.override = Override->isChecked();
    o.enable = Enable->isChecked();
    for (std::size_t n = 0; n < Aux.size(); ++n) o.aux[n] = Aux[n]->isChecked();
    for (std::size_t n = 0; n < Inj.size(); ++n) o.inj[n] = Inj[n]->isChecked();
    for (std::size_t n = 0; n < Ign.size(); ++n) o.ign[n] = Ign[n]->isChecked();
    for (std::size_t n = 0; n < Led.size(); ++n) o.led[n] = Led[n]->isChecked();
    o.peak = Peak->isChecked();
    o.current = Current->currentIndex();
    return o;
}

void TECUData::OutputOverrideClick() { OutputOverrideAsync(); }

// Runs up to the wait within the click itself, so the ticks are read before anything else can
// change them. Both words come from that one snapshot. The outcome goes into the two flags
// RefreshEcuData reads and into the status line.
QCoro::Task<> TECUData::OutputOverrideAsync()
{
    // The words as the group shows them now; a later click queues its own
    // transfer behind this one, so the last words sent are the last shown.
    const OutputOverride o = OverrideChoice();
    // Words the ECU missed (above all the override bit cleared while it was
    // silent) must not leave its outputs forced behind a box that shows them
    // free, so they are sent again once when it answers again. Words it
    // refused are said here and not repeated.
    bool refused = false;
    const QPointer<TECUData> alive(this);
    bool sent = false;
    // An ECU that does not answer keeps this waiting out the write
    // time-outs; the group takes no clicks meanwhile.
    ++transfers_;
    // A count, not a flag: the disabled group stops the user's clicks, but RefreshEcuData and
    // ReleaseOutputs can still untick Override in code and start a second transfer during the
    // first.
    ++overrideTransfers_;
    OverrideGroup->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    sent = co_await ecu_.OutputTestAsync(OverrideWord(o), EnableWord(o), &refused);
    // Done before the check for the window, because the cursor belongs to the application and
    // would otherwise stay on waiting after the window is gone. Qt stacks override cursors, so
    // overlapping transfers need one restore each.
    QApplication::restoreOverrideCursor();
    if (!alive)
        co_return;
    --transfers_;
    // With two transfers overlapping, the first to end leaves the group disabled and the last one
    // enables it.
    if (--overrideTransfers_ == 0)
        OverrideGroup->setEnabled(true);
    wordsUnconfirmed_ = !sent && !refused;
    // Read after the wait, so an ECU that fell silent during the transfer counts. If the mirror
    // still says responding, the next silent poll sets the flag instead.
    silentSinceSent_ = !ecu_.Mirror().Has(EcuResponding);
    const QString status = sent      ? QString()
                           : refused ? QStringLiteral("Refused by the ECU")
                                     : QStringLiteral("No answer: sent again when the ECU answers");
    OverrideStatus->setText(status);
    OverrideStatus->setVisible(!status.isEmpty());
}
