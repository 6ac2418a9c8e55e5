// Checks the binding tables of every page: each row inside the image, words
// at even offsets, write and refresh primitives that belong together, ranges
// whose values fit the bytes, and no byte claimed by two rows of any pages.
// A new page joins by one line in kPages (and its #include).
#include "pages/PageBinding.h"
#include "pages/AnaloguePage.h"
#include "pages/BasicSetupPage.h"
#include "pages/CorrectionsPage.h"
#include "pages/IdlePage.h"
#include "pages/PowerCutPage.h"
#include "pages/RoadSpeedPage.h"
#include "pages/SpecialOutputsPage.h"
#include "pages/WastegatePage.h"
#include "support/RawMirror.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Tells which alternative a row's control variant holds, so that RowFault can check the pairing
// without knowing the page class.
enum class ControlKind { Spin, Combo, Check };

// A Binding with its page type taken out, so rows of unrelated page classes fit one vector and one
// set of checks. Of a list's items only the count is kept, which is enough to reject an empty
// list.
struct RowInfo {
    std::string control;
    int offset;
    int width;
    ControlKind kind;
    PutKind put;
    ShowKind show;
    SpinRange range;
    Scale scale;
    std::size_t items;
};

// The same for a row bound to bits of a byte; several of these may share one offset as long as
// their masks do not overlap.
struct FlagInfo {
    std::string control;
    int offset;
    unsigned mask;
};

// One page's tables as the checks see them: RowFault reads rows, FlagFaults reads flags, and
// Conflicts works from bytes alone, which hold the span each control claims.
struct PageTable {
    std::string page;
    std::vector<RowInfo> rows;
    std::vector<FlagInfo> flags;
    std::vector<BoundBytes> bytes;
};

// Reads only the page's static tables, so no widget, mirror or bridge is needed. The page must
// offer both Bindings() and BitBindings(), even if one of them is empty.
template <class Page> PageTable TableOf(const char* page)
{
    PageTable t{page, {}, {}, BoundBytesOf<Page>()};
    for (const Binding<Page>& r : Page::Bindings()) {
        // A control that is neither a spin box nor a combo counts as a check box; a fourth
        // alternative in the variant would need its own case here.
        const ControlKind kind =
            std::holds_alternative<typename Binding<Page>::Spin>(r.control)    ? ControlKind::Spin
            : std::holds_alternative<typename Binding<Page>::Combo>(r.control) ? ControlKind::Combo
                                                                               : ControlKind::Check;
        t.rows.push_back(
            {r.name, r.offset, r.width, kind, r.put, r.show, r.range, r.scale, r.items.size()});
    }
    for (const BitBinding<Page>& b : Page::BitBindings())
        t.flags.push_back({b.name, b.offset, b.mask});
    return t;
}

// Built on the first call and shared by the tests. The order matters to Conflicts, which names the
// earlier page as the owner of a disputed byte.
const std::vector<PageTable>& Pages()
{
    static const std::vector<PageTable> kPages{
        TableOf<PowerCutPage>("PowerCutPage"),
        TableOf<SpecialOutputsPage>("SpecialOutputsPage"),
        TableOf<RoadSpeedPage>("RoadSpeedPage"),
        TableOf<AnaloguePage>("AnaloguePage"),
        TableOf<BasicSetupPage>("BasicSetupPage"),
        TableOf<IdlePage>("IdlePage"),
        TableOf<WastegatePage>("WastegatePage"),
        TableOf<CorrectionsPage>("CorrectionsPage"),
    };
    return kPages;
}

// Bytes that two rows share because the design puts them on two controls.
// Each entry names both controls as "Page.Control".
const std::set<std::pair<std::string, std::string>> kSharedByDesign{};

// The value a row stores for a shown value v.
long long Stored(const RowInfo& r, long long v)
{
    // Adding 22, half of 44, before the division rounds a non-negative value to the nearest tick:
    // 1000 gives 1022 / 44 = 23. Scaled values are cut toward zero instead. Kinds without
    // arithmetic store the shown value itself.
    switch (r.put) {
    case PutKind::SpinDiv44:
        return (v + 22) / 44;
    case PutKind::Scaled:
        return r.scale.div > 0 ? v * r.scale.mul / r.scale.div : v;
    case PutKind::SecondsDiv44:
        return (v * 1000 + 22) / 44;
    default:
        return v;
    }
}

// What is wrong with a row, or an empty string.
std::string RowFault(const RowInfo& r)
{
    // The checks return at the first fault, and their order counts: the range arithmetic at the
    // end relies on a pairing and a scale already accepted here.
    if (r.width != kByte && r.width != kWord)
        return "width must be kByte or kWord";
    // The two-thirds display is measured as a word whatever width the row declares, so its second
    // byte is also held inside the image; a row declaring one byte is then refused by the pairing
    // check.
    const int width = r.show == ShowKind::SpinTwoThirds ? kWord : r.width;
    if (!EcuMirror::InImage(r.offset, width))
        return "outside the settings image";
    if (width == kWord && r.offset % 2 != 0)
        return "a word starts at an even offset (whole registers)";

    // Each way of showing must undo its way of writing, otherwise a value read from the ECU would
    // appear in other units than the ones it is edited in.
    const bool spin = r.kind == ControlKind::Spin;
    switch (r.show) {
    case ShowKind::SpinSigned:
    case ShowKind::SpinUnsigned:
        if (!spin || r.put != PutKind::Spin)
            return "ShowSpinSigned/Unsigned pairs with PutSpin on a spin edit";
        break;
    case ShowKind::SpinTimes44:
        if (!spin || r.put != PutKind::SpinDiv44)
            return "ShowSpinTimes44 pairs with PutSpinDiv44";
        break;
    case ShowKind::SpinTimes44Milli:
        if (!spin || r.put != PutKind::SecondsDiv44)
            return "ShowSpinTimes44Milli pairs with SecondsDiv44";
        break;
    // Example: 100 shown is stored as 100 x 3 / 2 = 150, and 150 x 2 / 3 shows 100 again.
    case ShowKind::SpinTwoThirds:
        if (!spin || r.put != PutKind::Scaled || r.scale.mul != 3 || r.scale.div != 2
            || r.width != kWord)
            return "ShowSpinTwoThirds pairs with a word stored as value x 3 / 2";
        break;
    case ShowKind::SpinScaled:
        // Both factors must be positive: a zero divisor has no result, and a negative factor would
        // swap the ends of the range computed below.
        if (!spin || r.put != PutKind::Scaled || r.scale.mul <= 0 || r.scale.div <= 0)
            return "ShowSpinScaled pairs with a positive Scaled write";
        break;
    case ShowKind::Combo:
        if (r.kind != ControlKind::Combo || r.put != PutKind::ItemIndex || r.width != kByte
            || r.items == 0)
            return "ShowCombo pairs with a one-byte item index and a list of items";
        break;
    case ShowKind::Check:
        if (r.kind != ControlKind::Check || r.put != PutKind::Flag || r.width != kByte)
            return "ShowCheck pairs with a one-byte PutFlag";
        break;
    }
    // Only spin boxes have a range; lists and check boxes are done once their pairing holds.
    if (!spin)
        return {};
    if (r.range.min > r.range.max || r.range.step <= 0)
        return "range needs min <= max and a positive increment";
    // With the pairings accepted above, the stored value never falls as the shown one rises, so
    // checking the two ends covers the whole range.
    const long long lo = Stored(r, r.range.min);
    const long long hi = Stored(r, r.range.max);
    // The limits span signed and unsigned bytes together. A plain maximum of 16000 fails, while
    // 500 scaled by 1/2 stores 250 and fits.
    if (r.width == kByte && (lo < -128 || hi > 255))
        return "the range stores values that do not fit one byte";
    // Example: -40 is stored as the byte 216, and an unsigned display would show 216.
    if (r.width == kByte && lo < 0 && r.show != ShowKind::SpinSigned)
        return "a negative byte must be shown signed, or it reads back as 128..255";
    // The stored value is what must fit, not the shown one: 1000 seconds become 1000022 / 44 =
    // 22727 ticks.
    if (r.width == kWord && (lo < 0 || hi > 65535))
        return "the range stores values that do not fit an unsigned word";
    return {};
}

// What is wrong with a page's flag-bit rows.
std::vector<std::string> FlagFaults(const PageTable& t)
{
    std::vector<std::string> out;
    // The bits already taken at each offset; an offset not met before starts at 0.
    std::map<int, unsigned> bitsOfByte;
    for (const FlagInfo& f : t.flags) {
        if (!EcuMirror::InImage(f.offset))
            out.push_back(f.control + ": outside the settings image");
        if (f.mask == 0 || f.mask > 0xFF)
            out.push_back(f.control + ": mask must be one to eight bits of a byte");
        // Tested before this row's own mask is added, or each row would collide with itself. Masks
        // 0x01 and 0x03 at one offset collide on bit 0.
        if ((bitsOfByte[f.offset] & f.mask) != 0)
            out.push_back(f.control + ": bit already bound at " + std::to_string(f.offset));
        bitsOfByte[f.offset] |= f.mask;
    }
    return out;
}

TEST(PageBindingTables, EveryRowIsSound)
{
    for (const PageTable& t : Pages()) {
        // A page may consist of rows only or flags only, but a page with neither has nothing to
        // check and counts as a failure.
        EXPECT_FALSE(t.rows.empty() && t.flags.empty()) << t.page;
        for (const RowInfo& r : t.rows)
            EXPECT_EQ(RowFault(r), "") << t.page << "." << r.control << " at " << r.offset;
        for (const std::string& f : FlagFaults(t)) ADD_FAILURE() << t.page << "." << f;
    }
}

// Every byte that two rows of any pages claim, outside kSharedByDesign.
std::vector<std::string> Conflicts(const std::vector<PageTable>& pages)
{
    std::vector<std::string> out;
    // One map for all the pages, so a clash between two pages is found just like one within a
    // page.
    std::map<int, std::string> owner;
    for (const PageTable& t : pages) {
        for (const BoundBytes& b : t.bytes) {
            // This spelling must match the entries of kSharedByDesign.
            const std::string me = t.page + "." + b.control;
            for (int k = b.offset; k < b.offset + b.width; ++k) {
                // emplace leaves an existing entry alone, so the first claimant stays the owner
                // and each later one is reported against it. The pair is looked up both ways
                // round, so an entry there need not follow page order.
                auto [it, inserted] = owner.emplace(k, me);
                if (inserted || kSharedByDesign.contains({it->second, me})
                    || kSharedByDesign.contains({me, it->second}))
                    continue;
                out.push_back("ImageOffset " + std::to_string(k) + " is bound by " + it->second
                              + " and " + me);
            }
        }
    }
    return out;
}

TEST(PageBindingTables, NoByteIsClaimedTwice)
{
    for (const std::string& c : Conflicts(Pages())) ADD_FAILURE() << c;
}

// The set starts anew for each page: rows and flags of one page share it, while two pages may use
// the same control name.
TEST(PageBindingTables, AControlIsNamedOnce)
{
    for (const PageTable& t : Pages()) {
        std::set<std::string> names;
        for (const RowInfo& r : t.rows)
            EXPECT_TRUE(names.insert(r.control).second) << t.page << "." << r.control;
        for (const FlagInfo& f : t.flags)
            EXPECT_TRUE(names.insert(f.control).second) << t.page << "." << f.control;
    }
}

// A page with the faults the checks exist for, to show that they catch them.
struct FaultyPage {
    // These pointers stay null: the page is never constructed, and only their member addresses are
    // used in the tables below.
    QSpinBox* PastTheEnd = nullptr;
    QSpinBox* OddWord = nullptr;
    QSpinBox* WrongPair = nullptr;
    QSpinBox* TooBigForAByte = nullptr;
    QSpinBox* NegativeUnsigned = nullptr;
    QSpinBox* OnAPowerCutByte = nullptr;
    QCheckBox* BitA = nullptr;
    QCheckBox* BitB = nullptr;

    static std::span<const Binding<FaultyPage>> Bindings()
    {
        using F = FaultyPage;
        // Static, because the returned span only points at the rows and must outlive the call.
        static constexpr std::array rows{
            // clang-format off
            Binding<F>{"PastTheEnd", &F::PastTheEnd, "", kImageSize - 1, kWord, PutKind::Spin, ShowKind::SpinUnsigned, {0, 100, 1}},
            Binding<F>{"OddWord", &F::OddWord, "", 101, kWord, PutKind::Spin, ShowKind::SpinUnsigned, {0, 100, 1}},
            Binding<F>{"WrongPair", &F::WrongPair, "", 104, kByte, PutKind::Spin, ShowKind::SpinTimes44, {0, 100, 1}},
            Binding<F>{"TooBigForAByte", &F::TooBigForAByte, "", 106, kByte, PutKind::Spin, ShowKind::SpinUnsigned, {0, 16000, 100}},
            Binding<F>{"NegativeUnsigned", &F::NegativeUnsigned, "", 107, kByte, PutKind::Spin, ShowKind::SpinUnsigned, {-40, 100, 1}},
            Binding<F>{"OnAPowerCutByte", &F::OnAPowerCutByte, "", 4310, kByte, PutKind::Spin, ShowKind::SpinSigned, {0, 100, 1}},
            // clang-format on
        };
        return rows;
    }
    static std::span<const BitBinding<FaultyPage>> BitBindings()
    {
        // Each mask is valid alone; the fault is the shared bit 0, which shows only when both are
        // looked at together.
        static constexpr std::array bits{
            BitBinding<FaultyPage>{"BitA", &FaultyPage::BitA, "", 4311, 0x01},
            BitBinding<FaultyPage>{"BitB", &FaultyPage::BitB, "", 4311, 0x03},
        };
        return bits;
    }
};

TEST(PageBindingTables, TheChecksCatchFaultyRows)
{
    const PageTable faulty = TableOf<FaultyPage>("FaultyPage");
    for (const RowInfo& r : faulty.rows) {
        // This row is sound taken alone; its fault is the byte it shares with another page, which
        // only Conflicts can see.
        if (r.control != "OnAPowerCutByte") {
            EXPECT_NE(RowFault(r), "") << r.control;
        }
    }
    EXPECT_EQ(FlagFaults(faulty), std::vector<std::string>{"BitB: bit already bound at 4311"});

    // A copy, so the shared tables stay as they are for other tests. The faulty page goes last,
    // which makes the real page the owner named first in the messages.
    std::vector<PageTable> pages = Pages();
    pages.push_back(faulty);
    const std::vector<std::string> conflicts = Conflicts(pages);
    // ASSERT, since the lines below index the vector. Two conflicts are right although both flags
    // lie on 4311: that byte is claimed once for the page, under BitA.
    ASSERT_EQ(conflicts.size(), 2u);
    EXPECT_EQ(conflicts[0],
              "ImageOffset 4310 is bound by PowerCutPage.DecelWT and FaultyPage.OnAPowerCutByte");
    EXPECT_EQ(conflicts[1],
              "ImageOffset 4311 is bound by PowerCutPage.CutFuelRev and FaultyPage.BitA");
}

// The row kinds the Power Cut page does not use, through the same
// create / connect / refresh helpers every page uses.
class MixedPage : public QWidget {
public:
    explicit MixedPage(BoundControls& bound) : bound_(bound)
    {
        // Fills the control pointers below from the table; the test uses them as soon as the page
        // is constructed.
        CreateBoundControls<MixedPage>(*this, bound_, Bindings());
    }
    void Refresh() { ShowBindings<MixedPage>(*this, bound_, Bindings()); }

    static std::span<const Binding<MixedPage>> Bindings()
    {
        using M = MixedPage;
        static constexpr const char* kItems[] = {"Off", "Normal", "Flutter"};
        static constexpr std::array rows{
            // clang-format off
            Binding<M>{"Slip", &M::Slip, "Ideal Slip (0.1%)", 100, kByte, PutKind::Scaled, ShowKind::SpinScaled, {0, 500, 2}, {1, 2}},
            Binding<M>{"TimerTime", &M::TimerTime, "Max duration (sec):", 102, kWord, PutKind::SecondsDiv44, ShowKind::SpinTimes44Milli, {0, 1000, 10}},
            Binding<M>{"BlowoffType", &M::BlowoffType, "Type:", 104, kByte, PutKind::ItemIndex, ShowKind::Combo, {}, {}, kItems},
            Binding<M>{"InjPeak", &M::InjPeak, "Peak and hold", 105, kByte, PutKind::Flag, ShowKind::Check},
            // clang-format on
        };
        return rows;
    }
    // No flags here, but TableOf calls this for any page type, so it must exist.
    static std::span<const BitBinding<MixedPage>> BitBindings() { return {}; }

    QSpinBox* Slip = nullptr;
    QSpinBox* TimerTime = nullptr;
    QComboBox* BlowoffType = nullptr;
    QCheckBox* InjPeak = nullptr;

private:
    BoundControls& bound_;
};

TEST(PageBindingHelpers, EveryRowKindWritesAndShowsThroughItsPrimitives)
{
    auto mirror = std::make_unique<EcuMirror>();
    BoundControls bound(*mirror);
    MixedPage page(bound);
    // This page is not in Pages(), so its rows are checked here before the test relies on them.
    for (const RowInfo& r : TableOf<MixedPage>("MixedPage").rows)
        EXPECT_EQ(RowFault(r), "") << r.control;
    EXPECT_EQ(page.BlowoffType->count(), 3);
    EXPECT_EQ(page.InjPeak->text(), "Peak and hold");
    EXPECT_EQ(page.Slip->objectName(), "Slip");

    page.Slip->setValue(250);
    page.TimerTime->setValue(20);
    // A key press and a mouse click act as the user does. Qt emits a combo box's activated signal
    // for a user's choice, not for setCurrentIndex.
    QTest::keyClick(page.BlowoffType, Qt::Key_Down);
    QTest::mouseClick(page.InjPeak, Qt::LeftButton);
    EXPECT_EQ(mirror->Byte(100), 125);
    EXPECT_EQ(mirror->Word(102), 455);  // 20000 ms / 44 = 454.5..., to the nearest tick
    EXPECT_EQ(mirror->Byte(104), 1);    // "Normal", one below "Off"
    EXPECT_EQ(mirror->Byte(105), 1);
    // One byte each for Slip, BlowoffType and InjPeak and two for TimerTime; offset 101 belongs to
    // no row and must not be marked.
    EXPECT_EQ(mirror->CountStates().writePending, 5);

    // Clears the pending writes of the edits above, so that a write pending after the refresh can
    // only come from the refresh.
    Raw(*mirror).MarkAll(Clean);
    Raw(*mirror).SetByte(100, 200);
    Raw(*mirror).SetWord(102, 23);
    Raw(*mirror).SetByte(104, 2);
    Raw(*mirror).SetByte(105, 0);
    // Covers offsets 100 to 105. No row takes 101, which is why the last loop leaves it out.
    Raw(*mirror).MarkRange(100, 6, Fresh);
    page.Refresh();
    // The inverse of the 1/2 scale: 200 x 2 / 1 = 400.
    EXPECT_EQ(page.Slip->value(), 400);
    EXPECT_EQ(page.TimerTime->value(), 0);  // 1.012 s to the increment of 10
    EXPECT_EQ(page.BlowoffType->currentIndex(), 2);
    EXPECT_FALSE(page.InjPeak->isChecked());
    // Showing new values changes the widgets, and that change must not be taken for an edit.
    EXPECT_EQ(mirror->CountStates().writePending, 0);
    // The display shows 0, but the 23 ticks from the ECU must survive; storing the rounded value
    // back would turn them into 0.
    EXPECT_EQ(mirror->Word(102), 23);
    for (int k : {100, 102, 103, 104, 105}) EXPECT_EQ(mirror->State(k), Clean) << k;
}

}  // namespace
