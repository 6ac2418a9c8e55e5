// PageBinding: a page's plain controls as rows of a binding table - control,
// ImageOffset, width, write primitive, refresh primitive, range and scale -
// from which the page creates its controls, connects their change handlers
// and walks its refresh. Check boxes that share a flag byte bit by bit are
// rows of a second table. UI thread only.
//
// A page keeps its tables as constexpr arrays in its .cpp, exposes them
// through static Bindings() / BitBindings(), and hands them to
// CreateBoundControls / CreateBitControls in its constructor and to
// ShowBindings / ShowBitBindings in its refresh routine. The table test
// (tests/pages/PageBindingTest.cpp) checks every page's rows.
#pragma once

#include "mirror/BoundControls.h"
#include "pages/ControlTips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QObject>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <variant>
#include <vector>

constexpr int kByte = 1;
constexpr int kWord = 2;

// The write primitive a row's change handler calls.
enum class PutKind {
    Spin,          // PutSpin
    SpinDiv44,     // PutSpinDiv44: milliseconds to 44 ms ticks
    Scaled,        // PutValue(value × mul / div)
    SecondsDiv44,  // PutValue((seconds × 1000 + 22) / 44): seconds to 44 ms ticks
    ItemIndex,     // PutValue(item index, one byte), on QComboBox::activated
    Flag,          // PutFlag, on QCheckBox::toggled
};

// The refresh primitive the page's refresh routine calls for a row.
enum class ShowKind {
    SpinSigned,
    SpinUnsigned,
    SpinTimes44,
    SpinTimes44Milli,
    SpinTwoThirds,
    SpinScaled,  // ShowSpinScaled with the row's scale
    Combo,
    Check,
};

// stored = shown × mul / div (integer division).
struct Scale {
    int mul = 1;
    int div = 1;
};

// A spin edit's minimum, maximum and increment, in shown units.
struct SpinRange {
    int min = 0;
    int max = 0;
    int step = 1;
};

template <class Page> struct Binding {
    using Spin = QSpinBox* Page::*;
    using Combo = QComboBox* Page::*;
    using Check = QCheckBox* Page::*;

    const char* name;  // the control's name and objectName
    std::variant<Spin, Combo, Check> control;
    const char* caption;  // label text before the control; a check box's own text
    int offset;
    int width;  // kByte or kWord
    PutKind put;
    ShowKind show;
    SpinRange range{};
    Scale scale{};
    std::span<const char* const> items{};  // a drop-down list's items, index order

    bool wide() const { return width == kWord; }
};

// One check box bound to the bits of a flag byte. Its click handler is
// PutBits(ticked, offset, mask); the refresh sets every box of a Fresh flag
// byte from its bits and then marks the byte Clean (the handlers that fire
// meanwhile write the same bits back, and the Clean that follows means
// nothing is sent).
template <class Page> struct BitBinding {
    const char* name;
    QCheckBox* Page::*control;
    const char* caption;
    int offset;
    std::uint8_t mask;
};

// The bytes one row (or one flag byte) claims, for the table test.
struct BoundBytes {
    const char* control;
    int offset;
    int width;
};

namespace pagebinding {

inline int ScaledValue(long long value, const Scale& s)
{
    const long long v = s.div > 0 ? value * s.mul / s.div : value;
    return static_cast<int>(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

template <class Page>
void WriteSpin(BoundControls& bound, const Binding<Page>& row, const QSpinBox* spin)
{
    switch (row.put) {
    case PutKind::Spin:
        bound.PutSpin(row.offset, spin, row.wide());
        break;
    case PutKind::SpinDiv44:
        bound.PutSpinDiv44(row.offset, spin, row.wide());
        break;
    case PutKind::Scaled:
        bound.PutValue(row.offset, ScaledValue(spin->value(), row.scale), row.wide());
        break;
    case PutKind::SecondsDiv44:
        bound.PutValue(row.offset,
                       ScaledValue(static_cast<long long>(spin->value()) * 1000 + 22, {1, 44}),
                       row.wide());
        break;
    case PutKind::ItemIndex:
    case PutKind::Flag:
        qCritical("%s: a spin edit cannot be written as a list or a flag", row.name);
        break;
    }
}

template <class Page> void ShowSpin(BoundControls& bound, const Binding<Page>& row, QSpinBox* spin)
{
    switch (row.show) {
    case ShowKind::SpinSigned:
        bound.ShowSpinSigned(row.offset, spin, row.wide());
        break;
    case ShowKind::SpinUnsigned:
        bound.ShowSpinUnsigned(row.offset, spin, row.wide());
        break;
    case ShowKind::SpinTimes44:
        bound.ShowSpinTimes44(row.offset, spin, row.wide());
        break;
    case ShowKind::SpinTimes44Milli:
        bound.ShowSpinTimes44Milli(row.offset, spin, row.wide());
        break;
    case ShowKind::SpinTwoThirds:
        bound.ShowSpinTwoThirds(row.offset, spin);
        break;
    case ShowKind::SpinScaled:
        bound.ShowSpinScaled(row.offset, spin, row.wide(), row.scale.mul, row.scale.div);
        break;
    case ShowKind::Combo:
    case ShowKind::Check:
        qCritical("%s: a spin edit cannot be shown as a list or a check box", row.name);
        break;
    }
}

// Lets a wheel turn over a control that does not have the keyboard focus
// scroll the page instead of changing a setting: pages sit in scroll areas,
// and a rev limit must not move because the pointer passed over it.
class WheelGuard : public QObject {
public:
    explicit WheelGuard(QWidget* control) : QObject(control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
            return false;
        event->ignore();  // ignored, so it travels on to the scroll area
        return true;
    }
};

// The row's tooltip from the settings dictionary. The unit after a spin
// box's number comes with its caption (CaptionFor): a cell of a table the
// page heads itself keeps its narrow box.
inline void DescribeFromDictionary(QWidget* control, int offset, const char* name)
{
    if (const SettingEntry* entry = controltips::EntryOf(offset, name))
        controltips::Describe(control, *entry, nullptr, false);
}

}  // namespace pagebinding

// Creates every row's control as a child of the page (objectName, range,
// increment, items, text) and connects its change handler: valueChanged for
// spin edits, activated for drop-down lists (a programmatic change does not
// fire it), toggled for check boxes. Spin edits report a typed value when it
// is committed (Enter, focus change, arrows), so the digits on the way to
// "8000" never reach the ECU as a rev limit of 8, 80 and 800; spin edits and
// lists take the mouse wheel only once they have the focus. Every control
// says in its tooltip what the dictionary calls its setting, with the unit,
// range and step.
template <class Page>
void CreateBoundControls(Page& page, BoundControls& bound, std::span<const Binding<Page>> rows)
{
    for (const Binding<Page>& row : rows) {
        const Binding<Page>* r = &row;  // the tables are static; rows outlive the page
        if (auto* m = std::get_if<typename Binding<Page>::Spin>(&row.control)) {
            auto* spin = new QSpinBox(&page);
            spin->setObjectName(row.name);
            spin->setRange(row.range.min, row.range.max);
            spin->setSingleStep(row.range.step);
            spin->setKeyboardTracking(false);
            spin->setFocusPolicy(Qt::StrongFocus);
            new pagebinding::WheelGuard(spin);
            pagebinding::DescribeFromDictionary(spin, row.offset, row.name);
            page.*(*m) = spin;
            QObject::connect(spin, &QSpinBox::valueChanged, &page,
                             [&bound, r, spin] { pagebinding::WriteSpin(bound, *r, spin); });
        } else if (auto* m = std::get_if<typename Binding<Page>::Combo>(&row.control)) {
            auto* combo = new QComboBox(&page);
            combo->setObjectName(row.name);
            combo->setFocusPolicy(Qt::StrongFocus);
            new pagebinding::WheelGuard(combo);
            for (const char* item : row.items) combo->addItem(QString::fromUtf8(item));
            pagebinding::DescribeFromDictionary(combo, row.offset, row.name);
            page.*(*m) = combo;
            QObject::connect(combo, &QComboBox::activated, &page,
                             [&bound, r](int index) { bound.PutValue(r->offset, index, false); });
        } else if (auto* m = std::get_if<typename Binding<Page>::Check>(&row.control)) {
            auto* check = new QCheckBox(QString::fromUtf8(row.caption), &page);
            check->setObjectName(row.name);
            pagebinding::DescribeFromDictionary(check, row.offset, row.name);
            page.*(*m) = check;
            QObject::connect(check, &QCheckBox::toggled, &page,
                             [&bound, r](bool on) { bound.PutFlag(r->offset, on); });
        }
    }
}

template <class Page>
void CreateBitControls(Page& page, BoundControls& bound, std::span<const BitBinding<Page>> rows)
{
    for (const BitBinding<Page>& row : rows) {
        const BitBinding<Page>* r = &row;
        auto* check = new QCheckBox(QString::fromUtf8(row.caption), &page);
        check->setObjectName(row.name);
        pagebinding::DescribeFromDictionary(check, row.offset, row.name);
        page.*(row.control) = check;
        QObject::connect(check, &QCheckBox::toggled, &page,
                         [&bound, r](bool on) { bound.PutBits(on, r->offset, r->mask); });
    }
}

// Runs every row's refresh primitive, in table order.
template <class Page>
void ShowBindings(Page& page, BoundControls& bound, std::span<const Binding<Page>> rows)
{
    for (const Binding<Page>& row : rows) {
        if (auto* m = std::get_if<typename Binding<Page>::Spin>(&row.control))
            pagebinding::ShowSpin(bound, row, page.*(*m));
        else if (auto* m = std::get_if<typename Binding<Page>::Combo>(&row.control))
            bound.ShowCombo(row.offset, page.*(*m));
        else if (auto* m = std::get_if<typename Binding<Page>::Check>(&row.control))
            bound.ShowCheck(row.offset, page.*(*m));
    }
}

// For each flag byte, in the order its first box appears: if the byte is
// Fresh, set all of its boxes from their bits, then mark it Clean.
template <class Page>
void ShowBitBindings(Page& page, BoundControls& bound, std::span<const BitBinding<Page>> rows)
{
    EcuMirror& mirror = bound.Mirror();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int k = rows[i].offset;
        const bool firstOfItsByte = std::none_of(rows.begin(), rows.begin() + i,
                                                 [k](const auto& r) { return r.offset == k; });
        if (!firstOfItsByte || !EcuMirror::InImage(k) || mirror.State(k) != Fresh)
            continue;
        for (const BitBinding<Page>& row : rows.subspan(i))
            if (row.offset == k)
                (page.*(row.control))->setChecked((mirror.Byte(k) & row.mask) != 0);
        mirror.Shown(k);
    }
}

// The caption label of a row's control, with the control as its buddy; a
// spin box whose caption lacks its unit shows the unit after its number.
template <class Page, class Control>
QLabel* CaptionFor(Page& page, std::span<const Binding<Page>> rows, Control* Page::*member)
{
    for (const Binding<Page>& row : rows) {
        auto* m = std::get_if<Control * Page::*>(&row.control);
        if (m && *m == member) {
            auto* label = new QLabel(QString::fromUtf8(row.caption), &page);
            label->setBuddy(page.*member);
            if (const SettingEntry* entry = controltips::EntryOf(row.offset, row.name))
                controltips::ShowUnitBeside(page.*member, *entry);
            return label;
        }
    }
    qCritical("CaptionFor: the control has no binding row");
    return new QLabel(&page);
}

// Adds "caption  control" as one row of a form.
template <class Page, class Control>
void AddFormRow(QFormLayout* form, Page& page, std::span<const Binding<Page>> rows,
                Control* Page::*member)
{
    form->addRow(CaptionFor(page, rows, member), page.*member);
}

// A label named for tests and the layout (a page's own texts, summaries).
inline QLabel* NamedLabel(QWidget* parent, const char* name, const char* text = "")
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A page's warning line: dark red, named for tests and the layout, and
// hidden until the page has something to warn about when hidden is set.
inline QLabel* WarningLabel(QWidget* parent, const char* name, const char* text = "",
                            bool hidden = true)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::darkRed);
    label->setPalette(pal);
    label->setVisible(!hidden);
    return label;
}

// Every byte a page's tables claim: one entry per row, and one per flag byte
// (its boxes share that byte by design).
template <class Page> std::vector<BoundBytes> BoundBytesOf()
{
    std::vector<BoundBytes> out;
    for (const Binding<Page>& row : Page::Bindings())
        out.push_back(
            {row.name, row.offset, row.show == ShowKind::SpinTwoThirds ? kWord : row.width});
    const auto bits = Page::BitBindings();
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const int k = bits[i].offset;
        if (std::none_of(bits.begin(), bits.begin() + i,
                         [k](const auto& r) { return r.offset == k; }))
            out.push_back({bits[i].name, k, kByte});
    }
    return out;
}
