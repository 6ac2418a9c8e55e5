// The "Aux In" page on real widgets: the summary lines, the editors' writes
// through the dialog write primitives, the wiring pictures, Configure, and
// bytes arriving from the ECU shown without being echoed.
#include "pages/AuxInPage.h"
#include "PageTestSupport.h"
#include "link/ECUBridge.h"
#include "maps/ImageView.h"
#include "pages/AuxOutPage.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Tests an input's one-byte setting on its way between image, editors and summary line: bit 7 is
// the sense and the low seven bits are the type, so 0x83 is type 3, active high. Arrive plays the
// ECU, putting a byte in the image and refreshing the page, while Select plays the user choosing
// which input the editors show. Inputs count from 0 in the code and from 1 in the texts, and input
// n lives at byte 4256 + n. The editors show one input at a time, but the summary lines cover all
// sixteen, so a test has to Select an input before it checks or uses the editors.
class AuxInFixture : public PageFixture<AuxInPage> {
protected:
    AuxInFixture()
    {
        // The page has to refresh first: CleanAllFresh drops the marks of arrived bytes, and the
        // page would then have nothing left to take.
        bound.SetRefreshAll([this] {
            page.RefreshAuxInPage();
            mirror.CleanAllFresh();
        });
        page.SetOpenAuxConfiguration([this](int kind) { opened.push_back(kind); });
    }

    // Sets the value before the state and refreshes at once. The summary line follows for any
    // input, the editors just for the one selected.
    void Arrive(int input, std::uint8_t b)
    {
        Raw(mirror).SetByte(AuxInConfig::Offset(input), b);
        Raw(mirror).SetState(AuxInConfig::Offset(input), Fresh);
        page.RefreshAuxInPage();
    }
    std::string Summary(int n) const { return page.AuxInSummary[n]->text().toStdString(); }
    // setCurrentIndex does not emit activated, the signal for a user's choice, so it is emitted by
    // hand to make the page load the input.
    void Select(int n)
    {
        page.AuxInWhich->setCurrentIndex(n);
        emit page.AuxInWhich->activated(n);
    }

    std::vector<int> opened;
};

TEST(AuxInData, SummaryLinesReadTheBytes)
{
    const struct {
        int input;
        std::uint8_t b;
        const char* line;
    } cases[] = {
        {2, 0x83, "Aux input 3: Air conditioner switch (act hi)"},
        {0, 0x01, "Aux input 1: Clutch (act low)"},
        {4, 0x0C, "Aux input 5: ???? (act low)"},
        {15, 0xFF, "Aux input 16: ???? (act hi)"},
        {8, 0x89, "Aux input 9: Alternate fuel/ignition map (act hi)"},
        {9, 0x0A, "Aux input 10: ???? (act low)"},
        {11, 0x06, "Aux input 12: Enrich / retard (act low)"},
    };
    for (const auto& c : cases) {
        EcuMirror m;
        Raw(m).SetByte(AuxInConfig::Offset(c.input), c.b);
        EXPECT_EQ(AuxInSummaryLine(m, c.input).toStdString(), c.line) << int(c.b);
    }
}

// Follows two steps: the type gives a kind, and the kind gives the page to open. Kind 0 leads
// nowhere, and several kinds share a page: 2, 12 and 1 all lead to SpecialOutputs.
TEST(AuxInData, EveryTypeConfiguresWhereItsFunctionIsSetUp)
{
    const int kinds[] = {0, 0, 6, 2, 10, 11, 12, 1, 1, 0};
    const AuxConfigurePage shows[] = {
        AuxConfigurePage::None,           AuxConfigurePage::None,
        AuxConfigurePage::Idle,           AuxConfigurePage::SpecialOutputs,
        AuxConfigurePage::Corrections,    AuxConfigurePage::PowerCut,
        AuxConfigurePage::SpecialOutputs, AuxConfigurePage::SpecialOutputs,
        AuxConfigurePage::SpecialOutputs, AuxConfigurePage::None,
    };
    // Asserted because the loop indexes the table up to 9.
    ASSERT_EQ(AuxInTypeTable().size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(AuxInTypeTable()[i].configureKind, kinds[i]) << AuxInTypeTable()[i].item;
        EXPECT_EQ(AuxConfigureTargetOf(kinds[i]).page, shows[i]) << AuxInTypeTable()[i].item;
        EXPECT_EQ(AuxConfigureTargetOf(kinds[i]).button, AuxConfigureButton::None);
    }
}

TEST_F(AuxInFixture, ControlsCarryTheirTextsAndStartState)
{
    ASSERT_EQ(page.AuxInWhich->count(), 16);
    EXPECT_EQ(page.AuxInWhich->itemText(0).toStdString(), "1");
    EXPECT_EQ(page.AuxInWhich->itemText(7).toStdString(), "8");
    EXPECT_EQ(page.AuxInWhich->itemText(8).toStdString(), "9 (not implemented)");
    EXPECT_EQ(page.AuxInWhich->itemText(15).toStdString(), "16 (not implemented)");
    ASSERT_EQ(page.AuxInType->count(), 10);
    EXPECT_EQ(page.AuxInType->itemText(9).toStdString(), "Alternate fuel/ignition map");
    EXPECT_EQ(page.AuxInActiveHigh->text(), "Active High");
    EXPECT_EQ(page.AuxInConfigure->text(), "Configure");
    EXPECT_FALSE(page.AuxInConfigure->isEnabled());
    // isHidden() is used because the page is not shown here, so isVisible() would be false for any
    // picture. Until an input is loaded neither picture is displayed.
    EXPECT_TRUE(page.ActiveHighImage->isHidden());
    EXPECT_TRUE(page.ActiveLowImage->isHidden());
    EXPECT_EQ(page.AuxInWhich->currentIndex(), 0);
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(page.AuxInSummary[n]->objectName(), QStringLiteral("AuxInSummary%1").arg(n + 1));
        EXPECT_EQ(page.AuxInSummary[n]->cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST_F(AuxInFixture, InputThreeAsAnAirConditionerSwitchConfiguresTheSpecialOutputs)
{
    Arrive(2, 0x83);
    EXPECT_EQ(Summary(2), "Aux input 3: Air conditioner switch (act hi)");
    // The byte arrived for input 3 while the editors still show input 1, so the button must not
    // react yet.
    EXPECT_FALSE(page.AuxInConfigure->isEnabled()) << "input 1 is shown";
    Select(2);
    EXPECT_EQ(page.AuxInType->currentIndex(), 3);
    EXPECT_TRUE(page.AuxInActiveHigh->isChecked());
    EXPECT_FALSE(page.ActiveHighImage->isHidden());
    EXPECT_TRUE(page.ActiveLowImage->isHidden());
    ASSERT_TRUE(page.AuxInConfigure->isEnabled());
    QTest::mouseClick(page.AuxInConfigure, Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<int>{2});
    EXPECT_EQ(AuxConfigureTargetOf(opened[0]).page, AuxConfigurePage::SpecialOutputs);
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{});
}

TEST_F(AuxInFixture, ATypePastTheListShowsNoTypeAndNoConfigure)
{
    // Types 12, 10 and 127, all with bit 7 clear, hence "act low" and the low picture. 10 is the
    // first value past the list.
    for (std::uint8_t b : {std::uint8_t{0x0C}, std::uint8_t{0x0A}, std::uint8_t{0x7F}}) {
        Arrive(0, b);
        EXPECT_EQ(Summary(0), "Aux input 1: ???? (act low)") << int(b);
        EXPECT_EQ(page.AuxInType->currentIndex(), -1) << int(b);
        EXPECT_FALSE(page.AuxInConfigure->isEnabled()) << int(b);
        EXPECT_TRUE(page.ActiveHighImage->isHidden());
        EXPECT_FALSE(page.ActiveLowImage->isHidden());
        // Called directly because a disabled button ignores the mouse. The handler itself must
        // also open nothing when no type is selected.
        page.AuxInConfigureClick();
    }
    EXPECT_EQ(opened, std::vector<int>{});
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{});
}

// 0x05 with bit 7 turned over is 0x85, and a second click gives 0x05 again, so type 5 survives
// both ways.
TEST_F(AuxInFixture, ActiveHighChangesOnlyBitSevenAndSwapsThePictures)
{
    Arrive(1, 0x05);
    Select(1);
    ASSERT_FALSE(page.ActiveLowImage->isHidden());
    QTest::mouseClick(page.AuxInActiveHigh, Qt::LeftButton);
    EXPECT_EQ(mirror.Byte(4257), 0x85);
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{4257});
    EXPECT_FALSE(page.ActiveHighImage->isHidden());
    EXPECT_TRUE(page.ActiveLowImage->isHidden());
    EXPECT_EQ(Summary(1), "Aux input 2: Closed throttle (act hi)");

    // Clears the mark of the first write, so the pending byte found after the second click is
    // proof of a second write.
    Raw(mirror).SetState(4257, Clean);
    QTest::mouseClick(page.AuxInActiveHigh, Qt::LeftButton);
    EXPECT_EQ(mirror.Byte(4257), 0x05);
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{4257});
    EXPECT_TRUE(page.ActiveHighImage->isHidden());
    EXPECT_FALSE(page.ActiveLowImage->isHidden());
}

// Changing type 1 to 4 replaces the low bits alone: 0x81 becomes 0x84. Configure then uses the new
// type, whose kind is 10.
TEST_F(AuxInFixture, ATypeChangeKeepsTheSense)
{
    Arrive(4, 0x81);
    Select(4);
    page.AuxInType->setCurrentIndex(4);
    emit page.AuxInType->activated(4);
    EXPECT_EQ(mirror.Byte(4260), 0x84);
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{4260});
    EXPECT_EQ(Summary(4), "Aux input 5: Wide open throttle (act hi)");
    EXPECT_TRUE(page.AuxInConfigure->isEnabled());
    page.AuxInConfigureClick();
    EXPECT_EQ(opened, std::vector<int>{10});
}

TEST_F(AuxInFixture, TheLabelOfInputTwelveSelectsAndLoadsIt)
{
    Arrive(11, 0x86);
    // Shown before the click so the label is a visible target with a laid-out size.
    page.show();
    QTest::mouseClick(page.AuxInSummary[11], Qt::LeftButton);
    EXPECT_EQ(page.AuxInWhich->currentIndex(), 11);
    EXPECT_EQ(page.AuxInWhich->currentText().toStdString(), "12 (not implemented)");
    EXPECT_EQ(page.AuxInType->currentIndex(), 6);
    EXPECT_TRUE(page.AuxInActiveHigh->isChecked());
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{});
    // Inputs 9-16 are editable all the same.
    page.AuxInActiveHigh->click();
    // Input 12 is byte 4256 + 11 = 4267, and clearing bit 7 of 0x86 leaves 0x06.
    EXPECT_EQ(mirror.Byte(4267), 0x06);
}

TEST_F(AuxInFixture, ARefreshOfEveryByteEchoesNothingAndConsumesEverything)
{
    for (int seed : {0x00, 0xFF, 0x5A, 0x17, 0x8B}) {
        for (int n = 0; n < kAuxInputs; ++n) {
            // Input 1 gets the seed itself, since n is 0 there; input 2 gets the seed XOR 37, and
            // so on. Many of these are types past the list, which an echo from an editor with no
            // item selected would damage.
            Raw(mirror).SetByte(AuxInConfig::Offset(n), static_cast<std::uint8_t>(seed ^ (n * 37)));
            Raw(mirror).SetState(AuxInConfig::Offset(n), Fresh);
        }
        const auto before = mirror.SettingsImage();
        page.RefreshAuxInPage();
        EXPECT_EQ(mirror.SettingsImage(), before) << "seed " << seed;
        for (int n = 0; n < kAuxInputs; ++n) {
            EXPECT_EQ(mirror.State(AuxInConfig::Offset(n)), Clean) << seed << " input " << n;
            // Compares with the function that builds the line, so this checks that the label is up
            // to date; the wording is covered by the AuxInData test.
            EXPECT_EQ(Summary(n), AuxInSummaryLine(mirror, n).toStdString());
        }
        // Input 1 is the one selected, so the box must match bit 7 of the seed: checked for 0xFF
        // and 0x8B, clear for the others.
        EXPECT_EQ(page.AuxInActiveHigh->isChecked(), (mirror.Byte(4256) & 0x80) != 0);
        EXPECT_EQ(WritePendingBytes(), std::vector<int>{}) << "seed " << seed;
    }
}

}  // namespace
