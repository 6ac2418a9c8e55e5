// Every control that edits a setting says in its tooltip what the settings
// dictionary calls it, with its unit, range and step, and shows the unit
// after its number where its caption does not; a control a rule of its page
// greys out says what enables it. The walk goes through the main window's
// pages and the dialogs they open, entry by entry of the dictionary (which
// its own test holds to the pages' binding rows), and through every record
// of the Aux Out and Aux In pages.
#include "pages/ControlTips.h"
#include "app/mainUnit.h"
#include "dictionary/SettingsDictionary.h"
#include "pages/AuxInPage.h"
#include "pages/AuxOutPage.h"
#include "pages/BasicSetupPage.h"
#include "pages/CorrectionsPage.h"
#include "pages/PowerCutPage.h"
#include "pages/RoadSpeedPage.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

std::string S(const QString& s) { return s.toStdString(); }

class ControlTipsTest : public testing::Test {
protected:
    void SetUp() override
    {
        MainFormOptions options;
        options.startupDialogue = false;
        form = std::make_unique<TMainForm>(options);
    }

    // The tab page or the dialog an entry's page names.
    QWidget* RootOf(const char* page) const
    {
        for (int i = 0; i < form->PageControl->count(); ++i)
            if (form->PageControl->tabText(i) == QString::fromUtf8(page))
                return form->PageControl->widget(i);
        for (QDialog* dialog : form->findChildren<QDialog*>())
            if (dialog->windowTitle() == QString::fromUtf8(page))
                return dialog;
        return nullptr;
    }

    static bool CaptionShown(const QWidget* control)
    {
        const QWidget* window = control->window();
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->buddy() == control)
                return true;
        return false;
    }

    // What every control's tooltip must say of its entry, for unit.
    static void ExpectDescribed(const QWidget* control, const SettingEntry& e, const char* unit)
    {
        const QString tip = control->toolTip();
        EXPECT_TRUE(tip.startsWith(e.TipName() + u':')) << S(tip);
        const QString shownUnit = e.TipUnit(unit);
        if (!shownUnit.isEmpty())
            EXPECT_TRUE(tip.contains(shownUnit)) << S(tip) << " lacks " << S(shownUnit);
        if (const auto* spin = qobject_cast<const QSpinBox*>(control)) {
            EXPECT_TRUE(tip.contains(QString::number(spin->minimum()))) << S(tip);
            EXPECT_TRUE(tip.contains(QString::number(spin->maximum()))) << S(tip);
            EXPECT_TRUE(tip.contains(QStringLiteral("step %1").arg(spin->singleStep()))) << S(tip);
            // The unit follows the number where the caption shown beside the
            // box does not say it; a table's cell has the page's headings.
            const QString suffix = e.NeedsUnitSuffix(unit) && CaptionShown(control)
                                       ? controltips::SuffixFor(shownUnit)
                                       : QString();
            EXPECT_EQ(S(spin->suffix()), S(suffix));
        }
    }

    std::unique_ptr<TMainForm> form;
};

TEST_F(ControlTipsTest, EveryControlOfEveryPageAndDialogSaysItsSettingWithUnitRangeAndStep)
{
    int walked = 0;
    for (const SettingEntry& e : SettingEntries()) {
        if (e.record)
            continue;  // the Aux pages' editors, record by record below
        SCOPED_TRACE(std::string(e.page) + "." + e.control);
        QWidget* root = RootOf(e.page);
        ASSERT_NE(root, nullptr) << "no page or dialog of that title";
        const auto* control = root->findChild<QWidget*>(QString::fromLatin1(e.control));
        ASSERT_NE(control, nullptr);
        ExpectDescribed(control, e, e.unit);
        ++walked;
    }
    EXPECT_GT(walked, 250);
}

TEST_F(ControlTipsTest, TheAuxEditorsNameTheRecordTheyShowAndTheUnitOfItsType)
{
    EcuMirror& m = form->Ecu().Mirror();
    AuxOutPage& out = *form->AuxOutSheet;
    // Types with thresholds in RPM, °C, % and kPa, and one without any.
    constexpr int kTypes[] = {16, 18, 20, 21, 4};
    for (int n = 0; n < kAuxOutputs; ++n) {
        SCOPED_TRACE("Aux Out output " + std::to_string(n + 1));
        Raw(m).SetByte(AuxOutConfig::Offset(n), static_cast<std::uint8_t>(kTypes[n % 5]));
        out.AuxOutSummaryClick(n);
        const QByteArray record = '[' + QByteArray::number(n + 1) + ']';
        for (const SettingEntry& e : SettingEntriesOf("Aux Out")) {
            const QByteArray control(e.control);
            if (!control.endsWith(record))
                continue;
            SCOPED_TRACE(e.control);
            const QString editor = QString::fromLatin1(control.left(control.indexOf('[')));
            const auto* w = out.findChild<QWidget*>(editor);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->toolTip().startsWith(QString::fromUtf8(e.group) + u' '))
                << S(w->toolTip());
            if (w->isEnabled()) {
                ExpectDescribed(w, e, e.UnitIn(m.SettingsImage()));
            } else {
                // Greyed out: the name and what enables it, no range.
                EXPECT_TRUE(w->toolTip().startsWith(e.TipName() + u'\n')) << S(w->toolTip());
                EXPECT_TRUE(w->toolTip().contains(QStringLiteral("Greyed out"))) << S(w->toolTip());
            }
        }
    }
    // Output 1 as RPM: the thresholds in RPM, the unit after the number.
    out.AuxOutSummaryClick(0);
    EXPECT_EQ(S(out.AuxOutLower->toolTip()), "Aux 1 / Low threshold: RPM, 0\u201316000, step 100");
    EXPECT_EQ(S(out.AuxOutLower->suffix()), " RPM");

    AuxInPage& in = *form->AuxInSheet;
    for (int n : {0, 2, 15}) {
        in.AuxInWhich->setCurrentIndex(n);
        in.AuxInWhichChange();
        const QString group = QStringLiteral("Input %1 / ").arg(n + 1);
        EXPECT_TRUE(in.AuxInType->toolTip().startsWith(group + QStringLiteral("Type:")))
            << S(in.AuxInType->toolTip());
        EXPECT_TRUE(in.AuxInActiveHigh->toolTip().startsWith(group + QStringLiteral("Active High")))
            << S(in.AuxInActiveHigh->toolTip());
    }
}

TEST_F(ControlTipsTest, TipsReadAsATunerWouldSayThem)
{
    struct Case {
        QWidget* control;
        const char* tip;
        const char* suffix;
    };
    const Case cases[] = {
        // The caption's "(RPM)" is the unit: said once, no suffix.
        {form->PowerCutSheet->Rev1High, "Soft Rev Limit: RPM, 0\u201316000, step 100", ""},
        // A caption that lacks the unit: the number carries it.
        {form->findChild<QSpinBox*>("MaxMAPEdit"), "Maximum MAP: kPa, 0\u2013500, step 10", " kPa"},
        {form->findChild<QSpinBox*>("PurgeMinTPS"), "Minimum TPS: %", "%"},
        // A cell of a table the page heads itself: the unit in the tip only.
        {form->findChild<QSpinBox*>("MAPLV"), "Lower value Pressure: kPa", ""},
        {form->findChild<QSpinBox*>("WGDCEdit0"), "Base DC, 0 RPM column: %, 0\u2013100, step 1",
         ""},
        // The caption says more than the bare unit.
        {form->BasicSetupSheet->TrigCheckAngleControlEdit, "Angle: ° BTDC, 0\u201350, step 1", ""},
        // A negative minimum reads "to", not a dash.
        {form->VSSSheet->TCPropGain, "Proportional gain: -120 to 120, step 1", ""},
        // Three "Cut Fuel" boxes on the page: each names its group.
        {form->PowerCutSheet->CutFuelRev, "Rev Limit method / Cut Fuel: on or off", nullptr},
        {form->findChild<QComboBox*>("FuelTuneMode"), "Tuning mode: one of", nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.control, nullptr) << c.tip;
        EXPECT_TRUE(c.control->toolTip().startsWith(QString::fromUtf8(c.tip)))
            << S(c.control->toolTip());
        if (const auto* spin = qobject_cast<const QSpinBox*>(c.control); spin && c.suffix)
            EXPECT_EQ(S(spin->suffix()), c.suffix) << c.tip;
    }
    // The page's own hint stays, after the dictionary's line.
    EXPECT_TRUE(form->findChild<QComboBox*>("FuelTuneMode")
                    ->toolTip()
                    .endsWith(QStringLiteral("\nSelect fuel tuning mode")));
}

TEST_F(ControlTipsTest, AControlARuleGreysOutSaysWhatEnablesIt)
{
    struct Case {
        QWidget* control;
        const char* says;
    };
    AuxOutPage& out = *form->AuxOutSheet;
    const Case always[] = {
        {form->VSSSheet->TCEnabled, "only the speed sensors, the gear ratios"},
        {form->VSSSheet->LaunchRPM, "only the speed sensors, the gear ratios"},
        {form->findChild<QPushButton*>("CopyStdMAP"), "no standard calibration"},
        {form->BasicSetupSheet->TrigSetupWizard, "Setup Wizard"},
        {form->BasicSetupSheet->TrigCheckAngleControlEdit, "\"Timing Lock On\" is ticked"},
        {form->findChild<QSpinBox*>("WOTEnrich"), "\"Enrich and run open-loop at WOT\""},
        {form->findChild<QSpinBox*>("ThrottleCrackEdit"), "\"Throttle cracker"},
        {form->findChild<QSpinBox*>("SerialParm1Edit"), "take no parameters"},
        {form->findChild<QSpinBox*>("CtsResetEdit"), "\"Special System\" is \"None\""},
    };
    for (const Case& c : always) {
        ASSERT_NE(c.control, nullptr) << c.says;
        EXPECT_TRUE(c.control->toolTip().contains(QString::fromUtf8(c.says)))
            << S(c.control->toolTip());
    }

    // Aux Out: output 4 as a tacho greys out PWM, frequency, thresholds and
    // "Configure".
    EcuMirror& m = form->Ecu().Mirror();
    Raw(m).SetByte(AuxOutConfig::Offset(3), 26);
    out.AuxOutSummaryClick(3);
    ASSERT_FALSE(out.AuxOutPWM->isEnabled());
    ASSERT_FALSE(out.AuxOutLower->isEnabled());
    EXPECT_TRUE(out.AuxOutPWM->toolTip().contains("only Aux 1, Aux 2 and Aux 3"));
    EXPECT_TRUE(out.AuxOutFreq->toolTip().contains("only Aux 1, Aux 2 and Aux 3"));
    EXPECT_TRUE(out.AuxOutLower->toolTip().contains("switch on an engine variable"));
    EXPECT_TRUE(out.AuxOutConfigure->toolTip().contains("Greyed out"));
    // Output 1 as RPM without PWM: only the frequency waits, for "PWM".
    Raw(m).SetByte(AuxOutConfig::Offset(0), 16);
    out.AuxOutSummaryClick(0);
    ASSERT_TRUE(out.AuxOutLower->isEnabled());
    EXPECT_FALSE(out.AuxOutLower->toolTip().contains("Greyed out"));
    EXPECT_FALSE(out.AuxOutPWM->toolTip().contains("Greyed out"));
    EXPECT_TRUE(out.AuxOutFreq->toolTip().contains("until \"PWM\" is ticked"));
}

}  // namespace
