// MapModel: the four tuning maps inside the settings image (cell addresses,
// the fuel and ignition encodings, the tuned flag), the RPM and load axes,
// the engine's live position on the map and the editor state the map views
// share. Widget-free; everything reads the one EcuMirror on the UI thread.
#pragma once

#include "mirror/EcuMirror.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

// Item index of the map selector: odd = ignition map, bit 1 set = a "map 2".
enum MapKind : int {
    Fuel1 = 0,
    Ignition1 = 1,
    Fuel2 = 2,
    Ignition2 = 3,
};

constexpr int kRpmSites = 32;
constexpr int kLoadSites = 16;
constexpr int kMapCells = kRpmSites * kLoadSites;
constexpr int kMapRegionBytes = 3072;  // ImageOffsets 0..3071 hold all four maps
constexpr int kMaxMapOffset = 4096;    // u16, kPa; 0 = load axis is throttle %
constexpr int kFuelTuneModeOffset = 4100;
constexpr int kIgnTuneModeOffset = 4101;
constexpr int kRpmStepOffset = 5222;
constexpr int kFuelMax = 65535;
constexpr int kIgnitionMax = 255;

inline bool IsIgnitionMap(int kind) { return (kind & 1) != 0; }
inline bool IsMap2(int kind) { return (kind & 2) != 0; }
inline bool IsMapKind(int kind) { return kind >= Fuel1 && kind <= Ignition2; }

// "Fuel 1", "Ignition 1", "Fuel 2", "Ignition 2".
QString MapName(int kind);

// ImageOffset of cell (r, l), or -1 for a kind that is no map.
int MapCellOffset(int kind, int r, int l);
inline int MapCellWidth(int kind) { return IsIgnitionMap(kind) ? 1 : 2; }
inline int MapMaxValue(int kind) { return IsIgnitionMap(kind) ? kIgnitionMax : kFuelMax; }

// Raw cell value: the whole fuel word (tuned flag included) or the ignition
// byte; 0 for any other kind.
int MapValue(const EcuMirror& mirror, int kind, int r, int l);

inline bool IsTunedFuel(int raw) { return (raw & 1) != 0; }
// Injection time of a fuel cell: one count is 2/3 µs, bit 0 is the tuned flag.
inline int FuelMicros(int raw) { return (raw & 0xFFFE) * 2 / 3; }

// Nearest integer, halves to even.
int RoundHalfEven(double x);

// A stored RPM step other than 200, 250, 300 or 500 works as 500.
int ValidRpmStep(int step);

// Full scale of the load axis: the maximum MAP when set, else 100 (% throttle).
int LoadFullScale(const EcuMirror& mirror);

// True when the engine's load for map kind is read on the MAP scale in the
// fuel tuning mode given (otherwise on the throttle).
bool LoadOnMapScale(int fuelTuneMode, int kind);

// The load site nearest to the engine's present load for the shown map (not
// clamped). A MAP scale with no maximum MAP set falls back to throttle.
int CurrentLoadSite(const EcuMirror& mirror, int kind);

struct MapSite {
    int rpm = 0;
    int load = 0;
    friend bool operator==(const MapSite&, const MapSite&) = default;
};

// The quad (patch between sites r..r+1 and l..l+1) the engine runs in.
MapSite LiveQuad(const EcuMirror& mirror, int rpmStep);

// The RPM site nearest to the engine speed (rounded, not clamped).
int TraceRpmSite(int rpm, int rpmStep);

// Inclusive rectangle of RPM and load sites.
struct MapSelection {
    int minRpm = 0;
    int minLoad = 0;
    int maxRpm = 0;
    int maxLoad = 0;
    bool Contains(int r, int l) const
    {
        return r >= minRpm && r <= maxRpm && l >= minLoad && l <= maxLoad;
    }
    friend bool operator==(const MapSelection&, const MapSelection&) = default;
};

// Editor state beside the main window's own fields: trace marks, axes and
// graphic scale inputs, and the text grid's cursor, anchor, entry and scroll.
struct MapEditorState {
    std::array<std::uint8_t, kMapCells> TraceMarks{};  // index r * 16 + l
    int RpmStep = 500;
    bool Dragging = false;
    bool SingleCell = true;
    bool MapFocus = false;
    MapSite LastDrawnCursor{-1, -1};
    int LastRpmSite = 16;
    MapSite LiveSite{};
    MapSite Cursor{};
    MapSite Anchor{};
    int DigitCount = -1;   // -1: no entry pending, else slots filled
    int FirstRpmSite = 0;  // scroll of the text grid
    int FirstLoadSite = 0;
    std::array<char, 5> Digits{' ', ' ', ' ', ' ', ' '};

    bool EntryPending() const { return DigitCount >= 0; }
    MapSelection GetSelection() const;
};

// One map cell decoded for display, for tools that list image differences.
struct MapCellInfo {
    int kind = Fuel1;
    QString mapName;
    int rpmSite = 0;
    int loadSite = 0;
    int raw = 0;
    QString valueText;  // "8.500 ms", "8.500 ms tuned", "12.4°"
};

// The map cell holding ImageOffset k (either byte of a fuel word), or nothing
// when k lies outside the map region.
std::optional<MapCellInfo> DescribeMapCell(std::span<const std::uint8_t, kImageSize> image, int k);
