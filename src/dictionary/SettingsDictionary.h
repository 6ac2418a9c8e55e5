// SettingsDictionary: what the tuner calls every byte of the settings image
// and how the program shows it - a page's setting by its page, group and
// caption in its shown units, a map cell by its map and site, a correction
// table point by its table and point, a setting only a dialog edits by the
// dialog's title, an aux output's or input's setting by its page, record and
// editor ("Aux Out / Aux 2 / Low threshold"). Widget-free; the pages' binding
// rows, the dialogs' controls, the aux pages' records and type lists, the
// Target AFR page's set points and the correction tables dialog's kinds are
// checked against it by a test (tests/pages/SettingsDictionaryTest.cpp),
// so they cannot drift apart. Bytes no entry covers are named by their
// ImageOffset.
#pragma once

#include "mirror/EcuMirror.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

// How a page shows a setting's stored value.
enum class ShownAs {
    Signed,          // a signed byte; a word reads as unsigned (ShowSpinSigned)
    Unsigned,        // ShowSpinUnsigned
    Times44Ms,       // 44 ms ticks shown in milliseconds
    Times44Seconds,  // 44 ms ticks shown in seconds
    TwoThirds,       // counts of 2/3 µs (1.5 MHz timer) shown in µs
    Scaled,          // shown = stored × div / mul (ShowSpinScaled)
    Item,            // the byte (or its bits of mask, when set) is a list's item index
    Flag,            // a check box: the byte is 0 or not
    Bit,             // a check box on the bits of mask in a flag byte
    Signed16,        // a signed 16-bit word (the aux outputs' thresholds)
    PwmPeriod,       // a PWM period word (1.5 MHz counts) shown as the frequency
                     // list's item the Aux Out page selects for it
};

// stored = shown × mul / div, as the binding row writes it.
struct DictionaryScale {
    int mul = 1;
    int div = 1;
};

// One setting of a page: one binding row (or one check box of a flag byte).
struct SettingEntry {
    const char* page;     // the tab's caption: "Power Cut"
    const char* group;    // the group box it sits in; may be empty
    const char* control;  // the binding row's control name
    const char* caption;  // the binding row's caption, exactly
    const char* label;    // the name shown where the caption is empty; else empty
    int offset;
    int width;  // bytes, 1 or 2
    ShownAs shown;
    DictionaryScale scale{};
    const char* unit = "";  // appended to shown values: "RPM", "ms", "°C"
    std::span<const char* const> items{};
    std::uint8_t mask = 0;  // Bit; Item on bits of a byte
    // A unit that depends on another setting (an aux output's thresholds on
    // its type): units[i] while the Item entry at ImageOffset unitFrom shows
    // item i, no unit for an item without one; unit is then unused.
    int unitFrom = -1;
    std::span<const char* const> units{};
    // The group names one of several alike records that a page edits one at
    // a time ("Aux 2"), so the short name keeps it ("Aux 2 / Type").
    bool record = false;

    // "Safety / Soft Rev Limit (RPM)": group and caption (or label), without
    // a caption's trailing colon.
    QString Name() const;
    // The value as the page shows it, with its unit: "7000 RPM", "176 ms",
    // "\"Normal\"", "on", "\"100 Hz\"".
    QString ValueText(std::span<const std::uint8_t, kImageSize> image) const;
    // The stored value (the masked bits for Bit, the item index for Item).
    int Raw(std::span<const std::uint8_t, kImageSize> image) const;
    // The unit shown after the value: unit, or the one its unitFrom picks.
    const char* UnitIn(std::span<const std::uint8_t, kImageSize> image) const;

    // What a control's tooltip calls the setting: the label or caption
    // without its colon and without a closing "(...)" that gives the unit,
    // led by the group where another setting of the page has the same name
    // ("Rev Limit method / Cut Fuel"; "Aux 2 / Low threshold").
    QString TipName() const;
    // The unit a tooltip gives for unit (this entry's, or the one UnitIn
    // picks): what the caption's closing "(...)" says when it holds the unit
    // ("° BTDC", "sec"), else the unit itself; empty for none.
    QString TipUnit(const char* unit) const;
    QString TipUnit() const { return TipUnit(this->unit); }
    // A spin box shows unit after its number: its caption does not say it.
    // A cell of a table the page lays out (no caption, only a label) is
    // headed by the page's own texts and keeps its narrow box.
    bool NeedsUnitSuffix(const char* unit) const;
    // The tooltip of a spin box with that range and increment (shown units):
    // "Soft Rev Limit: RPM, 0–16000, step 100", "Proportional gain: -120 to
    // 120, step 1". unit: as for TipUnit.
    QString SpinTip(int min, int max, int step, const char* unit) const;
    QString SpinTip(int min, int max, int step) const { return SpinTip(min, max, step, unit); }
    // The tooltip of a list ("Tuning mode: one of 11 choices", "Period
    // angle: °, one of 7 choices") or a check box ("Rev Limit method / Cut
    // Fuel: on or off").
    QString ChoiceTip(int choices) const;
    QString FlagTip() const;
};

// The independent axis of a correction table.
enum class PointAxis {
    Temperature,  // -30 … 125 °C in steps of 5
    EngineSpeed,  // 0 … 15500 RPM in steps of 500
    Battery,      // 7.0 … 14.5 V in steps of 0.5
    AfrGrid,      // load row × 4 + RPM column (target AFR)
    Site,         // plain point number
};

enum class PointStorage { SignedByte, Word, UnsignedByte };

// One correction table of the correction tables dialog, or another small
// table of the image.
struct TableEntry {
    int kind;           // the dialog's kind number; -1: a table of another page
    const char* title;  // the dialog's caption without "Set " and the learn hint
    int imageOffset;
    int points;
    PointStorage storage;
    int factor;  // the dialog shows stored value div factor
    PointAxis axis;
    // Shown values: stored × mul / div with this many decimals and unit.
    int mul;
    int div;
    int decimals;
    const char* unit;

    // The title with its first letter in capitals: "Water temp ADC calibration".
    QString Title() const;
    int Width() const { return storage == PointStorage::Word ? 2 : 1; }
    int End() const { return imageOffset + points * Width(); }
    // "point 3 (-15 °C)"
    QString PointName(int point) const;
    int Raw(std::span<const std::uint8_t, kImageSize> image, int point) const;
    QString ValueText(std::span<const std::uint8_t, kImageSize> image, int point) const;
};

// Every page entry, page by page, each page's rows in its refresh order.
std::span<const SettingEntry> SettingEntries();
// The entries of one page ("Power Cut"); empty for a page not covered yet.
std::span<const SettingEntry> SettingEntriesOf(const char* page);
// The pages the dictionary covers, in SettingEntries() order.
std::span<const char* const> DictionaryPages();

// The correction tables in kind order, then the other small tables.
std::span<const TableEntry> TableEntries();

// What holds ImageOffset k: the entries of the setting (several check boxes
// may share a flag byte; a word's entry holds both bytes), or nothing.
std::span<const SettingEntry* const> EntriesAt(int k);
const TableEntry* TableAt(int k);

// The tuner's name of whatever holds ImageOffset k: "Power Cut / Safety /
// Soft Rev Limit (RPM)", "Fuel 1 / RPM site 4, load site 6", "Coolant
// enrichment / point 3 (-15 °C)", "ImageOffset 5000". With an image the map
// cell is named by its RPM and load as the grid heads it ("Fuel 1 / 2000 RPM,
// 40 kPa").
QString NameOfOffset(int k);
// The short name a menu item or a message uses for what holds k: the
// setting's caption ("Soft Rev Limit (RPM)"; the captions of the check boxes
// of a flag byte, joined; led by its record for an aux output or input:
// "Aux 2 / Low threshold", "Input 3 / Type / Active High"), or the correction
// table's title ("Coolant enrichment"); empty for a map cell or a byte no
// entry covers.
QString ShortNameOfOffset(int k);
// The same for the bits of k that an edit changed: of the check boxes that
// share a flag byte only those whose bits are among them ("Use SVSS2"); a
// byte or word setting is named whatever bits changed.
QString ShortNameOfBits(int k, std::uint8_t bits);
QString NameOfOffset(int k, std::span<const std::uint8_t, kImageSize> image);

// A value scaled as stored × mul / div, with decimals, exact to the last
// digit shown (halves away from zero).
QString ScaledNumber(long long stored, int mul, int div, int decimals);
