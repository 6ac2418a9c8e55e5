// The dictionary of settings against what the pages and the correction
// tables dialog really bind: every binding row of a covered page has its
// entry (same control, caption, offset, width, refresh kind, scale and
// items) and every entry its row, and every kind of the dialog its table.
// A page joins by one line in kPages (and its #include) once its block is
// in the dictionary. The dialogs those pages open have no binding tables:
// their entries are held to the real dialogs, control by control (caption,
// items, and the value the dialog loads from the entry's bytes), and every
// control a dialog has is either an entry or listed here as left to its
// ImageOffset. The Target AFR set points are the table the page lays out.
// The Aux Out and Aux In pages edit one record at a time: their rows come from
// the pages' record layout, type lists and editors, and each entry is held to
// what the page's editors load for that record.
#include "dictionary/SettingsDictionary.h"
#include "link/ECUBridge.h"
#include "maps/AdaptiveFuel.h"
#include "maps/AdaptiveIgn.h"
#include "maps/ClosedLoopFuel.h"
#include "maps/ClosedLoopIgn.h"
#include "maps/MapModel.h"
#include "maps/TargetAfrPage.h"
#include "mirror/BoundControls.h"
#include "pages/AnaloguePage.h"
#include "pages/AuxInPage.h"
#include "pages/AuxOutPage.h"
#include "pages/BasicSetupPage.h"
#include "pages/CorrectionsPage.h"
#include "pages/General32.h"
#include "pages/IdlePage.h"
#include "pages/IgnConfigure.h"
#include "pages/PageBinding.h"
#include "pages/PowerCutPage.h"
#include "pages/RoadSpeedPage.h"
#include "pages/SpecialOutputsPage.h"
#include "pages/WastegatePage.h"
#include "pages/trigUnit.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// What a binding row or check box says about its setting, in the
// dictionary's terms.
struct Row {
    std::string control;
    std::string caption;
    int offset;
    int width;
    ShownAs shown;
    DictionaryScale scale;
    std::vector<std::string> items;
    unsigned mask;
};

ShownAs ShownOf(ShowKind show)
{
    switch (show) {
    case ShowKind::SpinSigned:
        return ShownAs::Signed;
    case ShowKind::SpinUnsigned:
        return ShownAs::Unsigned;
    case ShowKind::SpinTimes44:
        return ShownAs::Times44Ms;
    case ShowKind::SpinTimes44Milli:
        return ShownAs::Times44Seconds;
    case ShowKind::SpinTwoThirds:
        return ShownAs::TwoThirds;
    case ShowKind::SpinScaled:
        return ShownAs::Scaled;
    case ShowKind::Combo:
        return ShownAs::Item;
    case ShowKind::Check:
        return ShownAs::Flag;
    }
    return ShownAs::Unsigned;
}

struct PageRows {
    const char* page;  // the tab caption the dictionary files it under
    std::vector<Row> rows;
};

template <class Page> PageRows RowsOf(const char* page)
{
    PageRows out{page, {}};
    for (const Binding<Page>& r : Page::Bindings()) {
        Row row{r.name,
                r.caption,
                r.offset,
                r.show == ShowKind::SpinTwoThirds ? kWord : r.width,
                ShownOf(r.show),
                {r.scale.mul, r.scale.div},
                {},
                0};
        for (const char* item : r.items) row.items.emplace_back(item);
        out.rows.push_back(row);
    }
    for (const BitBinding<Page>& b : Page::BitBindings())
        out.rows.push_back({b.name, b.caption, b.offset, kByte, ShownAs::Bit, {}, {}, b.mask});
    return out;
}

QString CaptionOf(const QWidget& dialog, const QWidget* control);

// "AuxOutLower[2]": an editor of a record page with the record it shows.
std::string RecordControl(const char* editor, int record)
{
    return std::string(editor) + "[" + std::to_string(record) + "]";
}

// The bits of byte k that make decode(image) differ from an empty image's.
template <class Decode> unsigned BitsDecodedFrom(EcuMirror& m, int k, Decode decode)
{
    Raw(m).SettingsImage().fill(0);
    const auto none = decode();
    unsigned bits = 0;
    for (int bit = 1; bit < 0x100; bit <<= 1) {
        Raw(m).SetByte(k, static_cast<std::uint8_t>(bit));
        if (decode() != none)
            bits |= static_cast<unsigned>(bit);
        Raw(m).SetByte(k, 0);
    }
    return bits;
}

// The rows of the Aux Out page: per output its record as AuxOutConfig decodes
// it (which bits are the type, PWM and invert, which bytes each threshold,
// signed or not), the period word of outputs 1-3, and the editors' captions
// and lists.
PageRows AuxOutRows()
{
    auto ecu = std::make_unique<TBigECU>();
    EcuMirror& m = ecu->Mirror();
    BoundControls bound{m};
    AuxOutPage page(bound, *ecu);
    std::vector<std::string> types;
    for (const AuxOutTypeRow& row : AuxOutTypeTable()) types.emplace_back(row.item);
    const std::vector<std::string> freqs(AuxOutFreqItems().begin(), AuxOutFreqItems().end());
    const auto caption = [&](const QWidget* w) { return CaptionOf(page, w).toStdString(); };

    PageRows out{"Aux Out", {}};
    for (int n = 0; n < kAuxOutputs; ++n) {
        const int k = AuxOutConfig::Offset(n);
        const auto field = [&](auto member) {
            return [&m, n, member] { return AuxOutConfig::Of(m, n).*member; };
        };
        const auto threshold = [&](const char* editor, int AuxOutConfig::*member, QSpinBox* spin) {
            std::vector<int> bytes;
            for (int i = 0; i < kAuxOutRecordSize; ++i)
                if (BitsDecodedFrom(m, k + i, field(member)) != 0)
                    bytes.push_back(k + i);
            const int first = bytes.empty() ? -1 : bytes.front();
            const int width = static_cast<int>(bytes.size());
            Raw(m).SettingsImage().fill(0);
            Raw(m).SetByte(first + width - 1, 0x80);
            const bool isSigned = AuxOutConfig::Of(m, n).*member < 0;
            return Row{RecordControl(editor, n + 1),
                       caption(spin),
                       first,
                       width,
                       isSigned ? ShownAs::Signed16 : ShownAs::Unsigned,
                       {1, 1},
                       {},
                       0};
        };
        out.rows.push_back({RecordControl("AuxOutType", n + 1),
                            caption(page.AuxOutType),
                            k,
                            kByte,
                            ShownAs::Item,
                            {1, 1},
                            types,
                            BitsDecodedFrom(m, k, field(&AuxOutConfig::type))});
        out.rows.push_back({RecordControl("AuxOutPWM", n + 1),
                            caption(page.AuxOutPWM),
                            k,
                            kByte,
                            ShownAs::Bit,
                            {},
                            {},
                            BitsDecodedFrom(m, k, field(&AuxOutConfig::pwm))});
        out.rows.push_back({RecordControl("AuxOutInvert", n + 1),
                            caption(page.AuxOutInvert),
                            k,
                            kByte,
                            ShownAs::Bit,
                            {},
                            {},
                            BitsDecodedFrom(m, k, field(&AuxOutConfig::invert))});
        if (n < kAuxOutPwmOutputs)
            out.rows.push_back({RecordControl("AuxOutFreq", n + 1),
                                caption(page.AuxOutFreq),
                                kAuxOutPeriodFirst + 2 * n,
                                kWord,
                                ShownAs::PwmPeriod,
                                {1, 1},
                                freqs,
                                0});
        out.rows.push_back(threshold("AuxOutLower", &AuxOutConfig::low, page.AuxOutLower));
        out.rows.push_back(threshold("AuxOutUpper", &AuxOutConfig::high, page.AuxOutUpper));
    }
    return out;
}

// The rows of the Aux In page: per input its byte as AuxInConfig decodes it.
PageRows AuxInRows()
{
    auto ecu = std::make_unique<TBigECU>();
    EcuMirror& m = ecu->Mirror();
    BoundControls bound{m};
    AuxInPage page(bound, *ecu);
    std::vector<std::string> types;
    for (const AuxInTypeRow& row : AuxInTypeTable()) types.emplace_back(row.item);

    PageRows out{"Aux In", {}};
    for (int n = 0; n < kAuxInputs; ++n) {
        const int k = AuxInConfig::Offset(n);
        const auto field = [&](auto member) {
            return [&m, n, member] { return AuxInConfig::Of(m, n).*member; };
        };
        out.rows.push_back({RecordControl("AuxInType", n + 1),
                            CaptionOf(page, page.AuxInType).toStdString(),
                            k,
                            kByte,
                            ShownAs::Item,
                            {1, 1},
                            types,
                            BitsDecodedFrom(m, k, field(&AuxInConfig::type))});
        out.rows.push_back({RecordControl("AuxInActiveHigh", n + 1),
                            page.AuxInActiveHigh->text().toStdString(),
                            k,
                            kByte,
                            ShownAs::Bit,
                            {},
                            {},
                            BitsDecodedFrom(m, k, field(&AuxInConfig::activeHigh))});
    }
    return out;
}

const std::vector<PageRows>& Pages()
{
    static const std::vector<PageRows> kPages{
        RowsOf<PowerCutPage>("Power Cut"),
        RowsOf<AnaloguePage>("Analogue"),
        RowsOf<SpecialOutputsPage>("Special Outputs"),
        RowsOf<RoadSpeedPage>("Road Speed"),
        AuxOutRows(),
        AuxInRows(),
        RowsOf<BasicSetupPage>("Basic Setup"),
        RowsOf<CorrectionsPage>("Corrections"),
        RowsOf<IdlePage>("Idle"),
        RowsOf<WastegatePage>("Wastegate"),
    };
    return kPages;
}

// A dialog the dictionary names settings of: its title (the entries' page),
// how to make and load it, and the controls left to their ImageOffsets.
struct DialogCase {
    const char* page;
    std::function<std::unique_ptr<QWidget>(BoundControls&, TBigECU&)> make;
    std::function<void(QWidget&)> load;
    // Controls whose shown value the dictionary's kinds cannot express.
    std::set<std::string> leftByOffset;
};

template <class D> std::unique_ptr<QWidget> MakeParameterDialog(BoundControls& bound, TBigECU&)
{
    return std::make_unique<D>(bound);
}
template <class D> std::unique_ptr<QWidget> MakeTriggerDialog(BoundControls& bound, TBigECU& ecu)
{
    return std::make_unique<D>(bound, ecu, nullptr);
}
void LoadParameters(QWidget& w) { static_cast<ParameterDialog&>(w).LoadParameterDialog(); }

const std::vector<DialogCase>& Dialogs()
{
    static const std::vector<DialogCase> kDialogs{
        // The maximum integral correction is shown through the integral gain;
        // the maximum load in kPa or % by the maximum MAP, with -1 for 0xFFFF.
        {"Closed Loop Fuel Control",
         MakeParameterDialog<TClosedLoopFuelForm>,
         LoadParameters,
         {"AFRMaxInt", "MaxLoadClosed"}},
        // The tolerances: RPM rounded from 250/128 counts, load scaled by the
        // maximum MAP. The slow-converge minimum water temperature is the
        // closed-loop one (same byte, named once).
        {"Adaptive Fuel Parameters",
         MakeParameterDialog<TFuelAdaptiveForm>,
         LoadParameters,
         {"RPMTolSlowFuel", "LoadTolSlowFuel", "RPMTolRapidFuel", "LoadTolRapidFuel",
          "MinTempConverge"}},
        {"Closed Loop Ignition", MakeParameterDialog<TClosedLoopIgnForm>, LoadParameters, {}},
        {"Adaptive Ignition Parameters",
         MakeParameterDialog<TAdaptiveIgnForm>,
         LoadParameters,
         {"RPMTolSlowIgn", "LoadTolSlowIgn", "RPMTolRapidIgn", "LoadTolRapidIgn"}},
        // Lists on bit fields of the trigger words (sense, reset kind, missing
        // teeth, VVT), the marks in degrees of the period angle, and the byte
        // that is either cylinder-1 pulses or a special system.
        {"Trigger Setup", MakeTriggerDialog<TTrigForm>,
         [](QWidget& w) { static_cast<TTrigForm&>(w).LoadFromImage(); },
         [] {
             std::set<std::string> left{"CtsResetEdit", "SpecialTrig"};
             for (const char* name : {"Sense", "CrankCam", "MissingTooth"})
                 for (int n = 1; n <= 3; ++n) left.insert(name + std::to_string(n));
             for (int n = 1; n <= 3; ++n) left.insert("VVT" + std::to_string(n) + "g");
             for (int i = 0; i < 30; ++i) left.insert("Timing" + std::to_string(i));
             return left;
         }()},
        {"Ignition Configuration",
         MakeTriggerDialog<TIgnConf>,
         [](QWidget& w) { static_cast<TIgnConf&>(w).LoadFromImage(); },
         {}},
    };
    return kDialogs;
}

Row RowOf(const SettingEntry& e)
{
    Row row{e.control, e.caption, e.offset, e.width, e.shown, e.scale, {}, e.mask};
    for (const char* item : e.items) row.items.emplace_back(item);
    return row;
}

// What differs between a binding row and its entry, or an empty string.
std::string Mismatch(const Row& bound, const Row& entry)
{
    if (bound.caption != entry.caption)
        return "caption \"" + bound.caption + "\" vs \"" + entry.caption + "\"";
    if (bound.offset != entry.offset || bound.width != entry.width)
        return "ImageOffset " + std::to_string(bound.offset) + " width "
               + std::to_string(bound.width) + " vs " + std::to_string(entry.offset) + " width "
               + std::to_string(entry.width);
    if (bound.shown != entry.shown)
        return "shown differently";
    const bool scaled = bound.shown == ShownAs::Scaled || bound.shown == ShownAs::TwoThirds;
    if (scaled && (bound.scale.mul != entry.scale.mul || bound.scale.div != entry.scale.div))
        return "scale " + std::to_string(bound.scale.mul) + "/" + std::to_string(bound.scale.div)
               + " vs " + std::to_string(entry.scale.mul) + "/" + std::to_string(entry.scale.div);
    if (bound.items != entry.items)
        return "items differ";
    if (bound.mask != entry.mask)
        return "mask differs";
    return {};
}

TEST(SettingsDictionary, EveryBindingRowOfACoveredPageHasItsEntryAndEveryEntryItsRow)
{
    std::vector<std::string> coveredPages;
    for (const PageRows& p : Pages()) {
        coveredPages.emplace_back(p.page);
        std::map<std::string, Row> entries;
        for (const SettingEntry& e : SettingEntriesOf(p.page))
            EXPECT_TRUE(entries.emplace(e.control, RowOf(e)).second) << p.page << "." << e.control;
        EXPECT_FALSE(entries.empty()) << p.page << " has no block in the dictionary";
        for (const Row& r : p.rows) {
            const auto it = entries.find(r.control);
            if (it == entries.end()) {
                ADD_FAILURE() << p.page << "." << r.control << " has no dictionary entry";
                continue;
            }
            EXPECT_EQ(Mismatch(r, it->second), "") << p.page << "." << r.control;
            entries.erase(it);
        }
        for (const auto& [control, row] : entries)
            ADD_FAILURE() << p.page << "." << control << " is in the dictionary but bound nowhere";
    }
    for (const DialogCase& d : Dialogs()) coveredPages.emplace_back(d.page);
    // Nothing in the dictionary belongs to a page this test does not check.
    for (const SettingEntry& e : SettingEntries())
        EXPECT_NE(std::find(coveredPages.begin(), coveredPages.end(), e.page), coveredPages.end())
            << e.page << "." << e.control;
    std::vector<std::string> listed(DictionaryPages().begin(), DictionaryPages().end());
    EXPECT_EQ(listed, coveredPages);
}

TEST(SettingsDictionary, EveryNameATunerReadsIsSaidOnce)
{
    for (const char* page : DictionaryPages()) {
        std::map<QString, std::string> seen;
        for (const SettingEntry& e : SettingEntriesOf(page)) {
            EXPECT_FALSE(e.Name().isEmpty()) << page << "." << e.control;
            const auto [it, inserted] = seen.emplace(e.Name(), e.control);
            EXPECT_TRUE(inserted) << page << ": \"" << e.Name().toStdString() << "\" names "
                                  << it->second << " and " << e.control;
        }
    }
}

TEST(SettingsDictionary, EveryKindOfTheCorrectionTablesDialogIsATableEntry)
{
    const auto kinds = CorrectionTableKinds();
    int seen = 0;
    for (const TableEntry& t : TableEntries()) {
        if (t.kind < 0)
            continue;
        ++seen;
        ASSERT_LT(t.kind, kCorrectionKindCount);
        const CorrectionTableKind& k = kinds[t.kind];
        SCOPED_TRACE(k.caption);
        QString caption = QString::fromUtf8(k.caption);
        caption.remove(QStringLiteral(" (click the temperature to learn)"));
        EXPECT_EQ(caption, QStringLiteral("Set ") + QString::fromUtf8(t.title));
        EXPECT_EQ(t.imageOffset, k.imageOffset);
        EXPECT_EQ(t.points, k.points);
        EXPECT_EQ(t.Width(), k.Width());
        EXPECT_EQ(t.factor, k.factor);
        const bool sameStorage =
            (t.storage == PointStorage::SignedByte) == (k.Storage() == TableStorage::SignedByte)
            && (t.storage == PointStorage::Word) == (k.Storage() == TableStorage::Word);
        EXPECT_TRUE(sameStorage);
        const PointAxis axis = k.axis == TableAxis::Temperature   ? PointAxis::Temperature
                               : k.axis == TableAxis::EngineSpeed ? PointAxis::EngineSpeed
                                                                  : PointAxis::Battery;
        EXPECT_EQ(t.axis, axis);
        for (int p : {0, t.points - 1})
            EXPECT_TRUE(t.PointName(p).contains(PointLabelText(k.axis, p))) << p;
    }
    EXPECT_EQ(seen, kCorrectionKindCount);
}

// The number a shown value starts with: "-5 °C" is -5, "1100 ms" is 1100.
int LeadingNumber(const QString& text)
{
    const auto m = QRegularExpression(QStringLiteral("^-?\\d+")).match(text);
    return m.hasMatch() ? m.captured().toInt() : 0x7FFFFFFF;
}

QString CaptionOf(const QWidget& dialog, const QWidget* control)
{
    if (const auto* check = qobject_cast<const QCheckBox*>(control))
        return check->text();
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->buddy() == control)
            return label->text();
    return QStringLiteral("(no caption)");
}

// A stored value the dialog can show as it stands: a negative byte for a
// signed one, a wide word for a word, the top of a short range.
int SampleRaw(const SettingEntry& e, const QWidget* control)
{
    switch (e.shown) {
    case ShownAs::Signed:
        return e.width == 2 ? 4660 : -5;
    case ShownAs::Times44Ms:
        return 25;  // 1100 ms, a step the dialogs show exactly
    case ShownAs::Scaled:
        return 52;
    case ShownAs::Item:
    case ShownAs::Flag:
        return 1;
    case ShownAs::Bit:
        return e.mask;
    default:
        break;
    }
    if (e.width == 2)
        return 4660;
    if (const auto* spin = qobject_cast<const QSpinBox*>(control))
        return std::min(200, spin->maximum());
    return 120;
}

TEST(SettingsDictionary, EveryDialogEntryIsWhatItsDialogShowsAndEveryControlIsAccountedFor)
{
    for (const DialogCase& d : Dialogs()) {
        SCOPED_TRACE(d.page);
        auto ecu = std::make_unique<TBigECU>();
        EcuMirror& mirror = ecu->Mirror();
        BoundControls bound{mirror};
        const std::unique_ptr<QWidget> dialog = d.make(bound, *ecu);
        EXPECT_EQ(dialog->windowTitle().toStdString(), d.page);

        std::set<std::string> controls;
        for (const QWidget* w : dialog->findChildren<QWidget*>())
            if ((qobject_cast<const QSpinBox*>(w) || qobject_cast<const QCheckBox*>(w)
                 || qobject_cast<const QComboBox*>(w))
                && !w->objectName().isEmpty())
                controls.insert(w->objectName().toStdString());

        const auto entries = SettingEntriesOf(d.page);
        EXPECT_FALSE(entries.empty());
        for (const SettingEntry& e : entries) {
            SCOPED_TRACE(e.control);
            auto* control = dialog->findChild<QWidget*>(QString::fromLatin1(e.control));
            ASSERT_NE(control, nullptr) << "no such control";
            EXPECT_EQ(CaptionOf(*dialog, control).toStdString(), e.caption);
            EXPECT_EQ(d.leftByOffset.count(e.control), 0u);
            controls.erase(e.control);

            // Only the entry's bytes hold anything: the dialog must show them.
            Raw(mirror).SettingsImage().fill(0);
            const int raw = SampleRaw(e, control);
            if (e.width == 2)
                Raw(mirror).SetWord(e.offset, static_cast<std::uint16_t>(raw));
            else
                Raw(mirror).SetByte(e.offset, static_cast<std::uint8_t>(raw));
            d.load(*dialog);
            const QString shown = e.ValueText(mirror.SettingsImage());
            if (auto* spin = qobject_cast<QSpinBox*>(control)) {
                EXPECT_EQ(spin->value(), LeadingNumber(shown)) << shown.toStdString();
            } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
                EXPECT_TRUE(check->isChecked());
                // The box shows the bits of its mask and no other bit.
                for (int bit = 1; bit < 0x100; bit <<= 1) {
                    Raw(mirror).SetByte(e.offset, static_cast<std::uint8_t>(bit));
                    d.load(*dialog);
                    EXPECT_EQ(check->isChecked(), (bit & e.mask) != 0) << "bit " << bit;
                }
            } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
                if (e.shown == ShownAs::Item) {
                    std::vector<std::string> items;
                    for (int i = 0; i < combo->count(); ++i)
                        items.push_back(combo->itemText(i).toStdString());
                    EXPECT_EQ(items, std::vector<std::string>(e.items.begin(), e.items.end()));
                    EXPECT_EQ(shown.toStdString(),
                              ('"' + combo->currentText() + '"').toStdString());
                } else {
                    // A list of values ("120° (6 cyl, 4 stroke)") the byte holds itself.
                    EXPECT_TRUE(combo->currentText().startsWith(shown))
                        << combo->currentText().toStdString() << " vs " << shown.toStdString();
                }
            }
        }
        for (const std::string& left : d.leftByOffset) {
            EXPECT_EQ(controls.count(left), 1u) << left << " is not a control of the dialog";
            controls.erase(left);
        }
        for (const std::string& c : controls)
            ADD_FAILURE() << d.page << "." << c
                          << " has neither an entry nor a reason to have none";
    }
}

// The record an aux entry belongs to, from its control: "AuxOutLower[2]" is 1.
int RecordIndexOf(const SettingEntry& e)
{
    const std::string control = e.control;
    return std::stoi(control.substr(control.find('[') + 1)) - 1;
}

// The unit an axis caption ends with: "Engine speed (RPM)" gives "RPM".
QString AxisUnit(const char* caption)
{
    const auto m = QRegularExpression(QStringLiteral("\\(([^)]*)\\)$")).match(caption);
    return m.hasMatch() ? m.captured(1) : QString();
}

TEST(SettingsDictionary, EveryAuxOutEntryIsWhatThePageLoadsForItsOutput)
{
    auto ecu = std::make_unique<TBigECU>();
    EcuMirror& m = ecu->Mirror();
    BoundControls bound{m};
    AuxOutPage page(bound, *ecu);
    const auto load = [&](int n) {
        page.AuxOutWhich->setCurrentIndex(n);
        page.AuxOutWhichChange();
    };
    for (const SettingEntry& e : SettingEntriesOf("Aux Out")) {
        SCOPED_TRACE(e.control);
        const int n = RecordIndexOf(e);
        EXPECT_TRUE(e.record);
        // The group is the output as its summary line names it ("Aux 2", "Red LED").
        Raw(m).SettingsImage().fill(0);
        EXPECT_TRUE(AuxOutSummaryLine(m, n).startsWith(QString::fromUtf8(e.group) + u':'))
            << AuxOutSummaryLine(m, n).toStdString();
        switch (e.shown) {
        case ShownAs::Item:
            for (int type = 0; type < static_cast<int>(e.items.size()); type += 11) {
                Raw(m).SetByte(e.offset, static_cast<std::uint8_t>(0xC0 | type));
                load(n);
                EXPECT_EQ(e.ValueText(m.SettingsImage()).toStdString(),
                          (u'"' + page.AuxOutType->currentText() + u'"').toStdString());
            }
            break;
        case ShownAs::Bit: {
            QCheckBox* box = std::strstr(e.control, "PWM") ? page.AuxOutPWM : page.AuxOutInvert;
            for (int bit = 1; bit < 0x100; bit <<= 1) {
                Raw(m).SetByte(e.offset, static_cast<std::uint8_t>(bit));
                load(n);
                EXPECT_EQ(box->isChecked(), (bit & e.mask) != 0) << "bit " << bit;
                EXPECT_EQ(e.ValueText(m.SettingsImage()).toStdString(),
                          box->isChecked() ? "on" : "off");
            }
            break;
        }
        case ShownAs::PwmPeriod:
            for (int period : {0, 750, 751, 6000, 20000, 40000, 60000, 65216, 65217, 65535}) {
                Raw(m).SetWord(e.offset, static_cast<std::uint16_t>(period));
                load(n);
                EXPECT_EQ(e.ValueText(m.SettingsImage()).toStdString(),
                          (u'"' + page.AuxOutFreq->currentText() + u'"').toStdString())
                    << period;
            }
            break;
        case ShownAs::Signed16: {
            QSpinBox* spin = std::strstr(e.control, "Lower") ? page.AuxOutLower : page.AuxOutUpper;
            // Signed, as a cold threshold of a temperature type is.
            Raw(m).SetByte(AuxOutConfig::Offset(n), 18);  // "Water Temp"
            Raw(m).SetWord(e.offset, static_cast<std::uint16_t>(-100));
            load(n);
            EXPECT_EQ(spin->value(), -100);
            EXPECT_EQ(e.ValueText(m.SettingsImage()).toStdString(), "-100 °C");
            // In the unit of the output's type, as its graph's axis names it.
            const auto types = AuxOutTypeTable();
            for (int type = 0; type < static_cast<int>(types.size()); ++type) {
                Raw(m).SetByte(AuxOutConfig::Offset(n), static_cast<std::uint8_t>(type));
                Raw(m).SetWord(e.offset, 90);
                load(n);
                EXPECT_EQ(spin->value(), 90) << types[type].item;
                const QString shown = e.ValueText(m.SettingsImage());
                EXPECT_EQ(LeadingNumber(shown), 90) << shown.toStdString();
                EXPECT_EQ(shown.mid(2).trimmed().toStdString(),
                          types[type].thresholds ? AxisUnit(types[type].axisCaption).toStdString()
                                                 : std::string())
                    << types[type].item;
            }
            break;
        }
        default:
            ADD_FAILURE() << "not a kind the Aux Out page shows";
        }
    }
}

TEST(SettingsDictionary, EveryAuxInEntryIsWhatThePageLoadsForItsInput)
{
    auto ecu = std::make_unique<TBigECU>();
    EcuMirror& m = ecu->Mirror();
    BoundControls bound{m};
    AuxInPage page(bound, *ecu);
    for (const SettingEntry& e : SettingEntriesOf("Aux In")) {
        SCOPED_TRACE(e.control);
        const int n = RecordIndexOf(e);
        EXPECT_TRUE(e.record);
        // "Input 3" is the line "Aux input 3: ..." of the summary.
        Raw(m).SettingsImage().fill(0);
        EXPECT_EQ(QString::fromUtf8(e.group), QStringLiteral("Input %1").arg(n + 1));
        EXPECT_TRUE(AuxInSummaryLine(m, n).startsWith(QStringLiteral("Aux input %1:").arg(n + 1)));
        for (int v : {0x00, 0x03, 0x80, 0x89, 0x7F}) {
            Raw(m).SetByte(e.offset, static_cast<std::uint8_t>(v));
            page.AuxInWhich->setCurrentIndex(n);
            page.AuxInWhichChange();
            const QString shown = e.ValueText(m.SettingsImage());
            if (e.shown == ShownAs::Item) {
                if (page.AuxInType->currentIndex() >= 0)
                    EXPECT_EQ(shown.toStdString(),
                              (u'"' + page.AuxInType->currentText() + u'"').toStdString())
                        << v;
                else
                    EXPECT_TRUE(shown.contains(QStringLiteral("not in the list"))) << v;
            } else {
                EXPECT_EQ(shown.toStdString(), page.AuxInActiveHigh->isChecked() ? "on" : "off")
                    << v;
            }
        }
    }
}

// The "Target AFR" page's set points are the dictionary's table of that
// title: its cell k is the edit at load row k / 4 under RPM column k % 4, as
// the page heads them, with the value as the edit shows it.
TEST(SettingsDictionary, TheTargetAfrTableIsThePagesSetPoints)
{
    const TableEntry* table = TableAt(kAfrTableOffset);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Title(), QStringLiteral("Target AFR"));
    EXPECT_EQ(table->imageOffset, kAfrTableOffset);
    EXPECT_EQ(table->points, kAfrCells);
    EXPECT_EQ(table->Width(), 1);

    auto ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    BoundControls bound{mirror};
    TargetAfrPage page(bound, *ecu, nullptr);
    for (int k = 0; k < kAfrCells; ++k) {
        Raw(mirror).SetByte(kAfrTableOffset + k, static_cast<std::uint8_t>(95 + 5 * k));
        Raw(mirror).SetState(kAfrTableOffset + k, Fresh);
    }
    page.RefreshTargetAfrPage();
    const QList<QGridLayout*> grids = page.findChildren<QGridLayout*>();
    for (int k = 0; k < kAfrCells; ++k) {
        SCOPED_TRACE(k);
        const QString name = table->PointName(k);
        QGridLayout* grid = nullptr;
        int row = -1;
        int column = -1;
        for (QGridLayout* g : grids) {
            const int at = g->indexOf(page.AFREdit[k]);
            if (at < 0)
                continue;
            int rowSpan;
            int columnSpan;
            g->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
            grid = g;
        }
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(row, k / kAfrColumns + 1);
        auto* heading = qobject_cast<QLabel*>(grid->itemAtPosition(0, column)->widget());
        ASSERT_NE(heading, nullptr);
        EXPECT_TRUE(name.endsWith(QStringLiteral(", ") + heading->text())) << name.toStdString();
        const QString load = page.LoadRowLabel[k / kAfrColumns]->text().trimmed();
        const QString percent = load.left(load.indexOf(u'%'));
        EXPECT_TRUE(name.contains(QStringLiteral("(%1 %)").arg(percent))) << load.toStdString();
        EXPECT_EQ(table->ValueText(mirror.SettingsImage(), k), page.AFREdit[k]->text().trimmed());
    }
}

// Maps, tables and page settings never claim the same byte, so every byte has
// one name.
TEST(SettingsDictionary, NoByteHasTwoKindsOfName)
{
    for (const SettingEntry& e : SettingEntries()) {
        EXPECT_TRUE(EcuMirror::InImage(e.offset, e.width)) << e.control;
        EXPECT_GE(e.offset, kMapRegionBytes) << e.control;
        for (int k = e.offset; k < e.offset + e.width; ++k)
            EXPECT_EQ(TableAt(k), nullptr) << e.control << " at " << k;
    }
    int end = kMapRegionBytes;
    for (const TableEntry& t : TableEntries()) {
        for (int k = t.imageOffset; k < t.End(); ++k) EXPECT_EQ(TableAt(k), &t) << t.title << k;
        end = std::max(end, t.End());
    }
    EXPECT_LE(end, 4096);
}

TEST(SettingsDictionary, NameOfOffsetNamesSettingsCellsPointsAndBareOffsets)
{
    std::array<std::uint8_t, kImageSize> image{};
    image[kRpmStepOffset] = 250;  // 250 RPM per site
    image[kMaxMapOffset] = 200;   // 200 kPa full scale
    const struct {
        int k;
        const char* name;
    } cases[] = {
        {4314, "Power Cut / Safety / Soft Rev Limit (RPM)"},
        {4315, "Power Cut / Safety / Soft Rev Limit (RPM)"},
        {4311,
         "Power Cut / Rev Limit method / Cut Fuel, Rev Limit method / Cut Ignition, Overboost "
         "method / Cut Fuel, Overboost method / Cut Ignition, Flat Shift method / Cut Fuel, Flat "
         "Shift method / Cut Ignition"},
        {4336, "Power Cut / Flood clear / Don't cut, reduce to (µs)"},
        {4100, "Analogue / Tuning mode / Tuning mode"},
        {4460, "Road Speed / Gear Options (alpha) / Gear 1 Boost limit duty (%)"},
        {5124, "Basic Setup / Injector Control / Sequence"},
        {4275, "Corrections / Enrichments / Post Crank duration (ms)"},
        {4353, "Idle / Open loop idle control / Extra effort (recovery 2)"},
        {3395, "Wastegate / Settings / Base DC, 1500 RPM column (%)"},
        {3423, "Wastegate / Settings / MAP set, 7500 RPM column (kPa)"},
        {4151, "Adaptive Ignition Parameters / Maximum RPM"},
        {5127,
         "Trigger Setup / Trigger Inputs / Trigger 1 Divide, Trigger Inputs / Trigger 1 Trail"},
        {4112,
         "Adaptive Fuel Parameters / Update other parts of the map, Adaptive Fuel Parameters / "
         "Ensure higher loads have more fuel, Adaptive Ignition Parameters / Always sense torque, "
         "Adaptive Ignition Parameters / Update other parts of the map"},
        {3462, "Target AFR / load row 1 (25 %), 5000 RPM"},
        {3078, "Coolant enrichment / point 6 (0 °C)"},
        {3478, "Water temp ADC calibration / point 1 (-25 °C)"},
        {3783, "Primary injector dead-time / point 3 (8.5 V)"},
        {4166, "Aux Out / Aux 2 / Type, Aux 2 / PWM, Aux 2 / Invert"},
        {4169, "Aux Out / Aux 2 / Low threshold"},
        {4171, "Aux Out / Aux 2 / High threshold"},
        {4167, "ImageOffset 4167"},  // byte 1 of a record is not used
        {4238, "Aux Out / Red LED / Type, Red LED / PWM, Red LED / Invert"},
        {5210, "Aux Out / Aux 2 / Frequency"},
        {4258, "Aux In / Input 3 / Type, Input 3 / Active High"},
        {5000, "ImageOffset 5000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameOfOffset(c.k).toStdString(), c.name) << c.k;
        EXPECT_EQ(NameOfOffset(c.k, image).toStdString(), c.name) << c.k;
    }
    EXPECT_EQ(NameOfOffset(71).toStdString(), "Fuel 1 / RPM site 2, load site 3");
    EXPECT_EQ(NameOfOffset(71, image).toStdString(),
              "Fuel 1 / 500 RPM, 40 kPa (RPM site 2, load site 3)");
    // Undo's names keep the record: "Low threshold" alone is one of sixteen.
    EXPECT_EQ(ShortNameOfOffset(4168).toStdString(), "Aux 2 / Low threshold");
    EXPECT_EQ(ShortNameOfOffset(4166).toStdString(), "Aux 2 / Type / PWM / Invert");
    EXPECT_EQ(ShortNameOfOffset(5213).toStdString(), "Aux 3 / Frequency");
    EXPECT_EQ(ShortNameOfOffset(4258).toStdString(), "Input 3 / Type / Active High");
    EXPECT_EQ(ShortNameOfOffset(4314).toStdString(), "Soft Rev Limit (RPM)");
    // Map 2 of the default tuning mode runs on throttle.
    EXPECT_EQ(NameOfOffset(2560 + 16 * 4 + 15, image).toStdString(),
              "Ignition 2 / 1000 RPM, 100% (RPM site 4, load site 15)");
}

}  // namespace
