// The dictionary of settings against what the pages and the correction
// tables dialog really bind: every binding row of a covered page has its
// entry (same control, caption, offset, width, refresh kind, scale and
// items) and every entry its row, and every kind of the dialog its table.
// A page joins by one line in kPages (and its #include) once its block is
// in the dictionary.
#include "dictionary/SettingsDictionary.h"
#include "maps/MapModel.h"
#include "pages/AnaloguePage.h"
#include "pages/BasicSetupPage.h"
#include "pages/CorrectionsPage.h"
#include "pages/General32.h"
#include "pages/IdlePage.h"
#include "pages/PageBinding.h"
#include "pages/PowerCutPage.h"
#include "pages/RoadSpeedPage.h"
#include "pages/SpecialOutputsPage.h"
#include "pages/WastegatePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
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

const std::vector<PageRows>& Pages()
{
    static const std::vector<PageRows> kPages{
        RowsOf<PowerCutPage>("Power Cut"),
        RowsOf<AnaloguePage>("Analogue"),
        RowsOf<SpecialOutputsPage>("Special Outputs"),
        RowsOf<RoadSpeedPage>("Road Speed"),
        // Aux Out and Aux In go here.
        RowsOf<BasicSetupPage>("Basic Setup"),
        RowsOf<CorrectionsPage>("Corrections"),
        RowsOf<IdlePage>("Idle"),
        RowsOf<WastegatePage>("Wastegate"),
    };
    return kPages;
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
        {3078, "Coolant enrichment / point 6 (0 °C)"},
        {3478, "Water temp ADC calibration / point 1 (-25 °C)"},
        {3783, "Primary injector dead-time / point 3 (8.5 V)"},
        {5000, "ImageOffset 5000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameOfOffset(c.k).toStdString(), c.name) << c.k;
        EXPECT_EQ(NameOfOffset(c.k, image).toStdString(), c.name) << c.k;
    }
    EXPECT_EQ(NameOfOffset(71).toStdString(), "Fuel 1 / RPM site 2, load site 3");
    EXPECT_EQ(NameOfOffset(71, image).toStdString(),
              "Fuel 1 / 500 RPM, 40 kPa (RPM site 2, load site 3)");
    // Map 2 of the default tuning mode runs on throttle.
    EXPECT_EQ(NameOfOffset(2560 + 16 * 4 + 15, image).toStdString(),
              "Ignition 2 / 1000 RPM, 100% (RPM site 4, load site 15)");
}

}  // namespace
