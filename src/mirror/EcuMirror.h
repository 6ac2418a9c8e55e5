// EcuMirror: the program's copy of the ECU's 8192-byte settings memory, one
// sync state per byte, the latest live values and the link status. It is a
// plain record owned by TBigECU for the life of the program; every page,
// view and file operation works on that one instance, on the UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

class EditHistory;

constexpr int kImageSize = 8192;
constexpr int kLiveRegisterCount = 21;

// One state per image byte. The values are those the debug dump prints.
enum SyncState : std::uint8_t {
    Clean = 0,         // equals the ECU's byte as far as the program knows
    ReadPending = 1,   // must be read from the ECU
    WritePending = 2,  // changed here, must be written to the ECU
    Fresh = 3,         // just read (or loaded); its control must take it and mark it Clean
};

// Bits of EcuMirror::LinkFlags.
enum LinkFlag : std::uint32_t {
    PortOpen = 1,
    EcuResponding = 2,
    ReadsPending = 4,
    WritesPending = 8,
};

// Decoded live values of registers 4096..4116. Fields keep their previous
// values when a live read fails; readers decide from EcuResponding.
struct LiveBlock {
    std::uint16_t Rpm = 0;
    std::uint16_t MapKpa = 0;       // 0xFFFF: no value
    std::int8_t MatC = 0;           // -128: no value
    std::int8_t WaterTempC = 0;     // -128: no value
    std::int8_t AuxTempC = 0;       // -128: no value
    std::uint8_t AfrX10 = 0;        // 255: no value
    std::uint8_t AfrSecondX10 = 0;  // 255: no value
    std::uint8_t Knock = 0;         // 255: no value (gauges)
    std::uint8_t TpsPercent = 0;    // 255: no value
    std::uint8_t Idle = 0;
    std::uint8_t BattX10 = 0;
    std::uint16_t Mvss = 0;
    std::uint16_t Svss = 0;
    std::uint16_t InjRaw = 0;  // ms = InjRaw * 2 / 3000
    std::uint8_t IgnX5 = 0;    // degrees * 5
    std::int16_t TrimPercent = 0;

    static constexpr std::uint16_t kNoMap = 0xFFFF;
    static constexpr std::int8_t kNoTemp = -128;
    static constexpr std::uint8_t kNoByte = 255;

    // Decodes the 21 registers read from 4096 (register values as on the wire,
    // already assembled high byte first).
    void Decode(std::span<const std::uint16_t, kLiveRegisterCount> regs);

    bool operator==(const LiveBlock&) const = default;
};

struct StateCounts {
    int readPending = 0;
    int writePending = 0;
};

struct EcuMirror {
    // The cam fields hold their no-reading markers until the ECU has
    // answered a cam read.
    static constexpr std::uint16_t kNoCamRaw = 0xFFFF;
    static constexpr std::uint8_t kNoCamByte = 0xFF;
    std::uint16_t VvtRaw1 = kNoCamRaw;  // register 4193; 0xFFFF: no reading
    std::uint16_t VvtRaw2 = kNoCamRaw;  // register 4192
    std::int8_t VvtSet1 =
        static_cast<std::int8_t>(kNoCamByte);  // low byte of 4195; 0xFF: no reading
    std::uint8_t VvtDuty1 = kNoCamByte;        // high byte of 4195
    std::int8_t VvtSet2 = static_cast<std::int8_t>(kNoCamByte);  // low byte of 4194
    std::uint8_t VvtDuty2 = kNoCamByte;                          // high byte of 4194
    double VvtAngle1 = 0.0;
    double VvtAngle2 = 0.0;
    int EcuVersion = 0;
    std::uint32_t LinkFlags = 0;
    int PendingCount = 0;
    LiveBlock Live;
    std::array<std::uint8_t, kImageSize> SettingsImage{};
    std::array<SyncState, kImageSize> SyncStates{};
    int LiveFailCount = 0;
    // The undo history that records the tuner's edits of this image; null
    // where nothing records them (the command line, tests of the parts).
    EditHistory* History = nullptr;

    // Byte and little-endian word access; k must be inside the image (a word
    // needs k + 1 inside too).
    std::uint8_t Byte(int k) const { return SettingsImage[k]; }
    void SetByte(int k, std::uint8_t v) { SettingsImage[k] = v; }
    std::uint16_t Word(int k) const
    {
        return static_cast<std::uint16_t>(SettingsImage[k] | (SettingsImage[k + 1] << 8));
    }
    void SetWord(int k, std::uint16_t v)
    {
        SettingsImage[k] = static_cast<std::uint8_t>(v & 0xFF);
        SettingsImage[k + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    SyncState State(int k) const { return SyncStates[k]; }
    void SetState(int k, SyncState s) { SyncStates[k] = s; }

    bool Has(LinkFlag f) const { return (LinkFlags & f) != 0; }
    void Set(LinkFlag f, bool on)
    {
        if (on)
            LinkFlags |= f;
        else
            LinkFlags &= ~static_cast<std::uint32_t>(f);
    }

    void MarkAll(SyncState s);
    // Every byte that is not WritePending becomes ReadPending: the ECU's
    // settings are read again and the edits not yet written stay.
    void MarkReadPendingKeepingEdits();
    // Marks bytes [first, first + count) clipped to the image.
    void MarkRange(int first, int count, SyncState s);
    // Every Fresh byte becomes Clean: what no control showed is taken as the
    // ECU's value, so the next change the ECU reports there is read again.
    void CleanAllFresh();
    StateCounts CountStates() const;
    bool AnyReadPending() const;
    // The lowest ImageOffset whose state is s, or -1.
    int FirstInState(SyncState s) const;

    static constexpr bool InImage(int k, int width = 1)
    {
        return k >= 0 && k + width <= kImageSize;
    }
};
