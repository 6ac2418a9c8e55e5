// The "Corrections" page on real widgets: edits reach the image with the
// page's scales, the shared mode byte, the WOT enrichment rule, the dither
// lists, values arriving from the ECU shown in the page's order and never
// echoed, and the buttons that open the tables dialog and the four
// parameter dialogs.
#include "pages/CorrectionsPage.h"
#include "PageTestSupport.h"

#include "link/ECUBridge.h"
#include "maps/AdaptiveFuel.h"
#include "maps/AdaptiveIgn.h"
#include "maps/ClosedLoopFuel.h"
#include "maps/ClosedLoopIgn.h"
#include "pages/General32.h"
#include "support/RawMirror.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every byte the page shows.
const std::vector<int> kPageBytes = {4104, 4105, 4106, 4107, 4108, 4109, 4110, 4111,
                                     4112, 4113, 4154, 4156, 4158, 4272, 4273, 4274,
                                     4275, 4276, 4277, 4329, 5134, 5214, 5216, 5217};

// Runs action on the modal dialog of type T once it is open; gives up after
// about two seconds so a missing dialog fails instead of hanging.
template <class T> void WhenModal(std::function<void(T*)> action)
{
    // A button's click does not return while its modal dialog is open, so the action has to be
    // queued beforehand. The timer then fires inside the dialog's own event loop. It lives on the
    // heap because it must outlast this function.
    auto* timer = new QTimer;
    // Shared because the count must survive this call, and because the lambda, which is not
    // mutable, may change what the pointer refers to but not a captured int.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        // The cast gives null both when no dialog is open and when the open one is of another
        // type; either way the tick counts as a failed try.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // The code is running in the timer's own signal, so deleting it outright would destroy
            // the lambda in mid-call. deleteLater waits for the event loop.
            timer->deleteLater();
            action(dialog);
        } else if (++*tries > 200) {
            timer->deleteLater();
        }
    });
    timer->start(10);
}

class CorrectionsFixture : public testing::Test {
protected:
    CorrectionsFixture()
    {
        page.SetTimingLockRefresh([this] { ++timingLockRefreshes; });
        // The page keeps a pointer to the dialog. The member order below has tables destroyed
        // after page, so the pointer stays valid for the page's whole life.
        page.SetTablesDialog(&tables);
    }

    void MarkPageBytes(SyncState s)
    {
        for (int k : kPageBytes) Raw(mirror).SetState(k, s);
    }
    // Counts over the mirror and not just over kPageBytes, so a write that lands on an unrelated
    // byte is noticed as well.
    int WritePendingCount() const { return mirror.CountStates().writePending; }
    // Arrival from the ECU: the bytes, Fresh, then the page's refresh.
    void Arrive(std::initializer_list<std::pair<int, int>> bytes)
    {
        // Every byte is stored and Fresh before the single refresh, so the page sees them arrive
        // together, as it would after one transfer.
        for (auto [k, v] : bytes) {
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(v));
            Raw(mirror).SetState(k, Fresh);
        }
        page.RefreshCorrectionsPage();
    }

    // Each member is built from those above it: the mirror belongs to ecu, bound works on that
    // mirror, and the dialog and the page use both. Moving one up would hand out references to
    // objects not yet constructed.
    std::unique_ptr<TBigECU> ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    BoundControls bound{mirror};
    TGeneral32Form tables{bound, *ecu, nullptr};
    CorrectionsPage page{bound, *ecu, nullptr};
    int timingLockRefreshes = 0;
};

// The checks on order rely on this, so a control's object name must equal the name of its member.
std::string Name(const QObject* o) { return o->objectName().toStdString(); }

// --- edits ------------------------------------------------------------------

using EditCase = SpinEditCase<CorrectionsPage>;

TEST_F(CorrectionsFixture, AnEditStoresTheScaledValueAndMarksItsBytes)
{
    // A row gives the control, the value typed, the offset, the number of bytes and what they must
    // hold. Times are stored in units of 44 ms, so 200 gives 5 and 60000 gives 1364, which needs
    // two bytes. MapCutoff is halved, 101 giving 50, and CrankTiming is multiplied by five, 12
    // giving 60. Negative values are stored as two's complement, -20 as 0xEC.
    const EditCase cases[] = {
        {&CorrectionsPage::dTPSdt, -20, 4106, 1, 0xEC},
        {&CorrectionsPage::dMAPdt, 15, 4107, 1, 15},
        {&CorrectionsPage::AccelPumpTime, 200, 4108, 1, 5},
        {&CorrectionsPage::dTPSdtLean, -5, 4109, 1, 0xFB},
        {&CorrectionsPage::dMAPdtLean, 7, 4110, 1, 7},
        {&CorrectionsPage::DecelPumpTime, 1000, 4111, 1, 23},
        {&CorrectionsPage::TpsEnrichCutoff, 80, 4113, 1, 80},
        {&CorrectionsPage::MapCutoff, 101, 4329, 1, 50},
        {&CorrectionsPage::CrankingEnrichValue, 40, 4273, 1, 40},
        {&CorrectionsPage::CrankingEnrichDuration, 2000, 4272, 1, 45},
        {&CorrectionsPage::AfterCrankingValue, -3, 4276, 1, 0xFD},
        {&CorrectionsPage::AfterCrankingDuration, 60000, 4274, 2, 1364},
        {&CorrectionsPage::MasterTrimEdit, -10, 4104, 1, 0xF6},
        {&CorrectionsPage::MasterIgnTrim, -25, 4105, 1, 0xE7},
        {&CorrectionsPage::CrankTiming, 12, 5134, 1, 60},
        {&CorrectionsPage::IgnLower, 200, 4154, 1, 200},
        {&CorrectionsPage::IgnHigher, 255, 4156, 1, 255},
    };
    for (const EditCase& c : cases) {
        // Run again for each row, since the previous edit leaves its bytes WritePending.
        MarkPageBytes(Clean);
        ExpectEditStored(mirror, page, c);
    }
}

TEST_F(CorrectionsFixture, EachModeListRewritesOnlyItsOwnBits)
{
    struct Case {
        QComboBox* list;
        int before;
        int item;
        int after;
    };
    // FuelType owns bits 0 and 1 and IgnType bits 2 and 3. From 0x36, fuel item 0 clears the low
    // pair and gives 0x34, while ignition item 3 fills the next pair and gives 0x3E. The upper
    // four bits must survive in every row.
    const Case cases[] = {
        {page.FuelType, 0x36, 0, 0x34}, {page.FuelType, 0xFC, 3, 0xFF},
        {page.FuelType, 0x03, 1, 0x01}, {page.IgnType, 0x36, 3, 0x3E},
        {page.IgnType, 0xFF, 0, 0xF3},  {page.IgnType, 0x00, 2, 0x08},
    };
    for (const Case& c : cases) {
        // Goes through the page's refresh, so both lists show the starting byte and it is Clean
        // before the choice is made.
        Arrive({{4112, c.before}});
        // setCurrentIndex alone does not emit activated, so it takes both calls to imitate a
        // user's pick.
        c.list->setCurrentIndex(c.item);
        emit c.list->activated(c.item);  // as the user's choice
        EXPECT_EQ(mirror.Byte(4112), c.after) << Name(c.list) << " from " << c.before;
        EXPECT_EQ(mirror.State(4112), WritePending) << Name(c.list);
        Raw(mirror).SetState(4112, Clean);
    }
}

TEST_F(CorrectionsFixture, DitherListsStoreTheirItemIndex)
{
    MarkPageBytes(Clean);
    // The list skips "9", so from there on the text runs one ahead of the index: item 9 reads "10"
    // and item 19 reads "20". Storing the number shown would be off by one.
    ASSERT_EQ(page.IgnDitherPeriod->count(), 20);
    EXPECT_EQ(page.IgnDitherPeriod->findText("9"), -1);
    EXPECT_EQ(page.IgnDitherPeriod->itemText(9), "10");
    EXPECT_EQ(page.IgnDitherPeriod->itemText(19), "20");
    page.IgnDitherPeriod->setCurrentIndex(9);
    emit page.IgnDitherPeriod->activated(9);
    EXPECT_EQ(mirror.Byte(5216), 9) << "\"10\" stores 9";

    ASSERT_EQ(page.IgnDitherStabilise->count(), 25);
    EXPECT_EQ(page.IgnDitherStabilise->itemText(0), "None");
    EXPECT_EQ(page.IgnDitherStabilise->itemText(24), "1056");
    // Only the signal is sent and the list is not moved, so the 3 must come from the signal's
    // argument.
    emit page.IgnDitherStabilise->activated(3);
    EXPECT_EQ(mirror.Byte(4158), 3);

    EXPECT_EQ(page.IgnDitherFilter->count(), 9);
    EXPECT_EQ(page.IgnDitherFilter->itemText(4), "6.3%");
    emit page.IgnDitherFilter->activated(8);
    EXPECT_EQ(mirror.Byte(5217), 8);
    // One byte for each of the three lists and nothing beside them.
    EXPECT_EQ(WritePendingCount(), 3);
}

TEST_F(CorrectionsFixture, DitherAngleItemsFollowThePeriodByte)
{
    EXPECT_EQ(page.DitherAngle->count(), 51) << "the steps shown before a period is known";
    EXPECT_EQ(page.DitherAngle->itemText(0), "Off");
    EXPECT_EQ(page.DitherAngle->itemText(50), QString::fromUtf8("10.0°"));

    // The period is placed without being marked Fresh. It is the arrival of the angle byte in the
    // next line that makes the page fill the list from it.
    Raw(mirror).SetByte(5132, 180);
    Arrive({{5214, 7}});
    ASSERT_EQ(page.DitherAngle->count(), 256);
    EXPECT_EQ(page.DitherAngle->itemText(0), QString::fromUtf8("0°"));
    // The angles are proportional to the period: at 180 one step is 0.0439 degrees and 255 steps
    // make 11.2. At 90, further down, the same item reads 5.6.
    EXPECT_EQ(page.DitherAngle->itemText(1), QString::fromUtf8("0.0439°"));
    EXPECT_EQ(page.DitherAngle->itemText(255), QString::fromUtf8("11.2°"));
    EXPECT_EQ(page.DitherAngle->currentIndex(), 7);
    EXPECT_EQ(mirror.State(5214), Clean);

    // A new period alone does not refill the list; the next choice does.
    Raw(mirror).SetByte(5132, 90);
    // Byte 5214 is Clean at this point, so the refresh has no angle to show and the old texts
    // remain.
    page.RefreshCorrectionsPage();
    EXPECT_EQ(page.DitherAngle->itemText(255), QString::fromUtf8("11.2°"));
    page.DitherAngle->setCurrentIndex(100);
    emit page.DitherAngle->activated(100);
    EXPECT_EQ(mirror.Byte(5214), 100);
    EXPECT_EQ(mirror.State(5214), WritePending);
    // The choice stored its index and then had the list filled again for the period of 90. Filling
    // a list resets its selection, so the check below makes sure that 100 was put back.
    EXPECT_EQ(page.DitherAngle->itemText(255), QString::fromUtf8("5.6°"));
    EXPECT_EQ(page.DitherAngle->currentIndex(), 100);

    // A choice the mirror refuses (the byte is being read) does not stay on
    // screen.
    Raw(mirror).SetState(5214, ReadPending);
    // The mirror still holds 100 from the earlier choice, and that is the item the list has to
    // return to.
    page.DitherAngle->setCurrentIndex(3);
    emit page.DitherAngle->activated(3);
    EXPECT_EQ(page.DitherAngle->currentIndex(), 100);
    EXPECT_EQ(mirror.Byte(5214), 100);
}

// --- WOT enrichment -----------------------------------------------------------

TEST_F(CorrectionsFixture, WotEnrichmentCheckBoxFollowsTheOffValue)
{
    // 0xFF in this byte means enrichment is off and is not a value to display. The refresh clears
    // the tick without the box's handler marking the byte for writing.
    Arrive({{4277, 0xFF}});
    EXPECT_FALSE(page.WOTEnrichCheck->isChecked());
    EXPECT_FALSE(page.WOTEnrich->isEnabled());
    EXPECT_EQ(mirror.State(4277), Clean);
    EXPECT_EQ(mirror.Byte(4277), 0xFF);
    EXPECT_EQ(WritePendingCount(), 0);

    Arrive({{4277, 12}});
    EXPECT_TRUE(page.WOTEnrichCheck->isChecked());
    EXPECT_TRUE(page.WOTEnrich->isEnabled());
    EXPECT_EQ(page.WOTEnrich->value(), 12);
    EXPECT_EQ(mirror.State(4277), Clean);
    EXPECT_EQ(WritePendingCount(), 0);

    EXPECT_FALSE(page.WOTEnrich->toolTip().contains(QStringLiteral("Greyed out")))
        << "enabled, it says nothing of being greyed out";
    // A real mouse click takes the user's path and not the refresh's, so this time the off value
    // is stored and marked.
    QTest::mouseClick(page.WOTEnrichCheck, Qt::LeftButton);  // untick by hand
    EXPECT_FALSE(page.WOTEnrich->isEnabled());
    // A count of one also shows that the note is not appended a second time when the box is
    // disabled again.
    EXPECT_EQ(page.WOTEnrich->toolTip().count(QStringLiteral("Greyed out until")), 1);
    EXPECT_EQ(mirror.Byte(4277), 0xFF);
    EXPECT_EQ(mirror.State(4277), WritePending);

    // Clears the mark left by the untick, so the WritePending checked below can only come from the
    // second click.
    Raw(mirror).SetState(4277, Clean);
    // The byte holds 0xFF by now, so the 12 has to come from the spin box, which kept it while
    // disabled.
    QTest::mouseClick(page.WOTEnrichCheck, Qt::LeftButton);  // tick again
    EXPECT_TRUE(page.WOTEnrich->isEnabled());
    EXPECT_EQ(mirror.Byte(4277), 12) << "the edit's value is stored";
    EXPECT_EQ(mirror.State(4277), WritePending);
}

// --- values from the ECU ------------------------------------------------------

using ShownCase = SpinShownCase<CorrectionsPage>;

TEST_F(CorrectionsFixture, FreshValuesAreShownInThePagesUnits)
{
    // A row gives the control, the offset, the number of bytes, the stored value and what must
    // appear. CrankTiming divides by five and drops the rest, 62 giving 12, while 255 would be 51
    // and stops at 50. 0xC8 read as signed is -56, below the range of TpsEnrichCutoff, so it shows
    // 0. IgnHigher is unsigned, so 0xF0 shows 240.
    const ShownCase cases[] = {
        {&CorrectionsPage::MapCutoff, 4329, 1, 50, 100},
        {&CorrectionsPage::MapCutoff, 4329, 1, 255, 400},  // clamped
        {&CorrectionsPage::CrankTiming, 5134, 1, 62, 12},
        {&CorrectionsPage::CrankTiming, 5134, 1, 255, 50},  // clamped
        {&CorrectionsPage::AccelPumpTime, 4108, 1, 5, 200},
        {&CorrectionsPage::DecelPumpTime, 4111, 1, 4, 200},  // 176 ms to the step of 50
        {&CorrectionsPage::AfterCrankingDuration, 4274, 2, 1364, 60000},
        {&CorrectionsPage::AfterCrankingDuration, 4274, 2, 30, 1500},  // 1320 ms
        {&CorrectionsPage::dTPSdt, 4106, 1, 0xEC, -20},
        {&CorrectionsPage::TpsEnrichCutoff, 4113, 1, 0xC8, 0},  // -56 as signed, clamped
        {&CorrectionsPage::MasterIgnTrim, 4105, 1, 0x40, 25},   // clamped
        {&CorrectionsPage::IgnHigher, 4156, 1, 0xF0, 240},
    };
    for (const ShownCase& c : cases) {
        MarkPageBytes(Clean);
        ExpectFreshShown(mirror, page, c, [&] { page.RefreshCorrectionsPage(); });
    }
}

TEST_F(CorrectionsFixture, TheModeByteShowsBothModes)
{
    struct Case {
        int byte;
        const char* fuel;
        const char* ign;
    };
    // 0x36 ends in the bits 0110: the low pair is 2 for fuel and the next pair is 1 for ignition.
    // 0x09 ends in 1001 and gives the reverse. 0xFF also has the upper four bits set, which must
    // not affect either list.
    const Case cases[] = {
        {0x36, "Slow Converge", "Closed Loop"},
        {0x00, "Open Loop", "Open Loop"},
        {0xFF, "Rapid Learning", "Rapid Learning"},
        {0x09, "Closed Loop", "Slow Converge"},
    };
    for (const Case& c : cases) {
        Arrive({{4112, c.byte}});
        EXPECT_EQ(page.FuelType->currentText().toStdString(), c.fuel) << c.byte;
        EXPECT_EQ(page.IgnType->currentText().toStdString(), c.ign) << c.byte;
        EXPECT_EQ(mirror.State(4112), Clean);
        EXPECT_EQ(mirror.Byte(4112), c.byte);
    }
    EXPECT_EQ(WritePendingCount(), 0);
}

// Whole page, whatever the ECU sends (in range, out of range, 0xFF): every
// byte is consumed and none is written back.
TEST_F(CorrectionsFixture, ARefreshOfEveryByteEchoesNothing)
{
    for (int seed : {0x00, 0xFF, 0x5A, 0x17, 0x80}) {
        // Since 37 is odd, neighbouring offsets get different bytes, so a control that read the
        // wrong one would not go unnoticed by chance. Seeds 0x00 and 0xFF produce exact opposites
        // of each other.
        for (int k : kPageBytes) Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 37)));
        // The angle list depends on the period, so it is varied too, from 0 up to 255. It is not
        // one of the page's bytes and is not marked Fresh.
        Raw(mirror).SetByte(5132, static_cast<std::uint8_t>(seed));
        // Taken after the raw writes and before the refresh, so a difference can only come from
        // the page storing something.
        const auto before = mirror.SettingsImage();
        MarkPageBytes(Fresh);
        // The counter runs on across the seeds, so the check is on the increase: exactly one
        // timing-lock refresh for each page refresh.
        const int lockBefore = timingLockRefreshes;
        page.RefreshCorrectionsPage();
        EXPECT_EQ(mirror.SettingsImage(), before) << "seed " << seed;
        for (int k : kPageBytes)
            EXPECT_EQ(mirror.State(k), Clean) << "seed " << seed << " at " << k;
        EXPECT_EQ(WritePendingCount(), 0) << "seed " << seed;
        EXPECT_EQ(timingLockRefreshes, lockBefore + 1);
    }
}

// The refresh runs in the page's order, the timing-lock refresh after the
// master trims and before the cranking timing.
TEST_F(CorrectionsFixture, ARefreshShowsTheValuesInThePagesOrder)
{
    std::vector<std::string> shown;
    // Takes the place of the fixture's counting callback and puts the call in the same record as
    // the control changes.
    page.SetTimingLockRefresh([&shown] { shown.push_back("RefreshTimingLock"); });
    // The page's own controls, not those of the dialogs it owns.
    for (QSpinBox* spin : page.findChildren<QSpinBox*>())
        if (spin->window() == &page)
            QObject::connect(spin, &QSpinBox::valueChanged,
                             [&shown, spin] { shown.push_back(Name(spin)); });
    for (QComboBox* list : page.findChildren<QComboBox*>())
        QObject::connect(list, &QComboBox::currentIndexChanged, [&shown, list] {
            // Refilling a list can change its index more than once, as an empty list moves to -1
            // and the first item added moves it to 0. Repeats in a row are folded into one entry.
            if (shown.empty() || shown.back() != Name(list))
                shown.push_back(Name(list));
        });
    QObject::connect(page.WOTEnrichCheck, &QCheckBox::toggled,
                     [&shown] { shown.push_back("WOTEnrichCheck"); });
    // 0x05 changes every control from its start.
    for (int k : kPageBytes) Raw(mirror).SetByte(k, 0x05);
    // A period is needed for the angle list to be filled, so that item 5 exists to be selected.
    Raw(mirror).SetByte(5132, 180);
    MarkPageBytes(Fresh);
    page.RefreshCorrectionsPage();

    // This is not the order of the offsets: the trims at 4104 and 4105 come after the enrichment
    // settings, and IgnDitherPeriod at 5216 precedes DitherAngle at 5214. The check box comes
    // before the spin box it enables.
    const std::vector<std::string> want = {
        "FuelType",
        "IgnType",
        "dTPSdt",
        "dMAPdt",
        "AccelPumpTime",
        "dTPSdtLean",
        "dMAPdtLean",
        "DecelPumpTime",
        "TpsEnrichCutoff",
        "MapCutoff",
        "CrankingEnrichValue",
        "CrankingEnrichDuration",
        "AfterCrankingValue",
        "AfterCrankingDuration",
        "WOTEnrichCheck",
        "WOTEnrich",
        "MasterTrimEdit",
        "MasterIgnTrim",
        "RefreshTimingLock",
        "CrankTiming",
        "IgnDitherPeriod",
        "DitherAngle",
        "IgnDitherFilter",
        "IgnDitherStabilise",
        "IgnLower",
        "IgnHigher",
    };
    // Comparing the whole record catches a control that was left out or moved, and also a spin box
    // that changed twice, since only the lists have repeats folded.
    EXPECT_EQ(shown, want);
    EXPECT_EQ(WritePendingCount(), 0);
}

TEST_F(CorrectionsFixture, AnEditWhileTheByteIsBeingReadIsDropped)
{
    // The edits below cover the different ways of writing: a time, a scaled byte, bits of the
    // shared byte and the check box with its off value. Each must be refused.
    MarkPageBytes(ReadPending);
    page.AccelPumpTime->setValue(500);
    page.MapCutoff->setValue(200);
    emit page.FuelType->activated(2);
    QTest::mouseClick(page.WOTEnrichCheck, Qt::LeftButton);
    EXPECT_EQ(WritePendingCount(), 0);
}

// --- buttons ------------------------------------------------------------------

TEST_F(CorrectionsFixture, TableButtonsOpenTheTablesDialogByKind)
{
    struct Case {
        QPushButton* button;
        const char* caption;
        int kind;
    };
    // The kind numbers do not follow the order of the buttons: cranking fuel is 5 and the two
    // ignition trims are 3 and 4.
    const Case cases[] = {
        {page.SetAsynchPump, "Set Asynch", 0},
        {page.WaterTrimSetup, "Coolant Enrichment", 1},
        {page.AirTempCorrection, "Air temp correction", 2},
        {page.CrankSetup, "Cranking Fuel", 5},
        {page.SetPriInjDead, "Set Primary", 13},
        {page.SetSecInjDead, "Set Secondary", 14},
        {page.CoolantIgnTrim, "Coolant Trim", 3},
        {page.IgnTrim, "Air Temp Trim", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.button->text().toStdString(), c.caption);
        // -1 is not one of the kinds, so a button that opens nothing fails the comparison.
        int openedKind = -1;
        int opened = 0;
        // Queued before the click, which blocks until reject closes the dialog.
        WhenModal<TGeneral32Form>([&](TGeneral32Form* d) {
            openedKind = d->Kind();
            ++opened;
            d->reject();
        });
        c.button->click();
        EXPECT_EQ(openedKind, c.kind) << c.caption;
        EXPECT_EQ(opened, 1) << c.caption << ": shown once";
    }
}

TEST_F(CorrectionsFixture, ParameterButtonsOpenTheirDialogsFilledFromTheImage)
{
    // Each value tests another conversion: 0xF6 is -10 as a signed byte, 1700 is a plain word, 23
    // ticks of 44 ms are 1012 and show 1000, and 60 divided by five is 12.
    Raw(mirror).SetByte(4114, 0xF6);
    Raw(mirror).SetWord(4130, 1700);
    Raw(mirror).SetByte(4137, 23);
    Raw(mirror).SetByte(4146, 60);
    // Shared by the four dialogs. Each expected value differs from the one before it, so a dialog
    // that never opened leaves an old number here and fails.
    int seen = 0;
    WhenModal<TClosedLoopFuelForm>([&](TClosedLoopFuelForm* d) {
        seen = d->AFRPROP->value();
        // Filling the fields from the image must not count as an edit, so there is nothing to
        // apply yet.
        EXPECT_FALSE(d->ApplyButton->isEnabled());
        d->CancelButton->click();
    });
    page.ClosedLoopFuelParams->click();
    EXPECT_EQ(seen, -10);
    WhenModal<TFuelAdaptiveForm>([&](TFuelAdaptiveForm* d) {
        seen = d->MinLearnRPM->value();
        d->CancelButton->click();
    });
    page.AdaptiveFuelParams->click();
    EXPECT_EQ(seen, 1700);
    WhenModal<TClosedLoopIgnForm>([&](TClosedLoopIgnForm* d) {
        seen = d->KnockPersistence->value();
        d->CancelButton->click();
    });
    page.ClosedLoopIgnParams->click();
    EXPECT_EQ(seen, 1000);
    WhenModal<TAdaptiveIgnForm>([&](TAdaptiveIgnForm* d) {
        seen = d->MaxAdvance->value();
        d->CancelButton->click();
    });
    page.AdaptiveIgnParams->click();
    EXPECT_EQ(seen, 12);
    // Opening, filling and cancelling all four dialogs must leave nothing marked for writing.
    EXPECT_EQ(WritePendingCount(), 0);
    for (QPushButton* b : {page.ClosedLoopFuelParams, page.AdaptiveFuelParams,
                           page.ClosedLoopIgnParams, page.AdaptiveIgnParams})
        EXPECT_TRUE(b->isEnabled());
}

// The keyboard alone: the dialog opens with its first field selected, digits
// replace it, Enter is OK.
TEST_F(CorrectionsFixture, ADialogCanBeDrivenByTheKeyboard)
{
    Raw(mirror).SetByte(4136, 20);
    WhenModal<TClosedLoopIgnForm>([](TClosedLoopIgnForm* d) {
        // The dialog's own focus: the application's follows only once the
        // window system has activated the dialog, which a loaded machine
        // may not have done yet.
        QWidget* focus = d->focusWidget();
        EXPECT_EQ(focus, d->PropKnock) << (focus ? Name(focus) : std::string("no focus"));
        // Without a focused field no key can be sent, so the dialog is closed here; otherwise the
        // click below would never return.
        if (!focus) {
            d->reject();
            return;
        }
        // The field opens showing 20 with its text selected. Were it not selected, the digits
        // would be added to the old ones instead of replacing them.
        QTest::keyClicks(focus, "35");
        QTest::keyClick(focus, Qt::Key_Return);
    });
    page.ClosedLoopIgnParams->click();
    EXPECT_EQ(mirror.Byte(4136), 35);
    EXPECT_EQ(mirror.State(4136), WritePending);
    // Accepted shows that Enter closed the dialog through OK and not through the reject above.
    EXPECT_EQ(page.ClosedLoopIgnForm->result(), QDialog::Accepted);
}

}  // namespace
