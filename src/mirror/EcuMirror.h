// EcuMirror: the program's copy of the ECU's 8192-byte settings memory, one
// sync state per byte, the latest live values and the link status. It is a
// plain record owned by TBigECU for the life of the program; every page,
// view and file operation works on that one instance, on the UI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>

#include <QString>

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

// How a store names its undo step.
enum class EditKind : std::uint8_t {
    Setting,   // a setting the tuner changed (a control, a dialog's Apply)
    MapCell,   // a cell of the map the name names
    Image,     // the whole image replaced (a file); the name is the step's name
    PageRule,  // a store a page's own rule makes: sent, but not a step
};

struct EditName {
    EditKind kind = EditKind::Setting;
    // The map's name for a cell, the step's name for an image, or the name
    // of the control the tuner used for a setting (empty: the setting's own
    // name from the bytes that changed).
    QString text;
};

// The program's one mirror of the ECU's settings. Everything may read the
// image and its states; they change only through the operations below,
// each named after who changes them: the tuner's edits (Store…), the
// controls that show what arrived (Shown…), the link's read and write
// passes, and the transfer commands.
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
    int LiveFailCount = 0;
    // The undo history that records the tuner's edits of this image; null
    // where nothing records them (the command line, tests of the parts).
    EditHistory* History = nullptr;

    using Image = std::array<std::uint8_t, kImageSize>;
    using States = std::array<SyncState, kImageSize>;
    // A set of ImageOffsets (bytes still being read when a file replaced
    // them, say).
    using ByteSet = std::bitset<kImageSize>;

    const Image& SettingsImage() const { return image_; }
    const States& SyncStates() const { return states_; }

    // Byte and little-endian word access; k must be inside the image (a word
    // needs k + 1 inside too).
    std::uint8_t Byte(int k) const { return image_[k]; }
    std::uint16_t Word(int k) const
    {
        return static_cast<std::uint16_t>(image_[k] | (image_[k + 1] << 8));
    }
    SyncState State(int k) const { return states_[k]; }

    bool Has(LinkFlag f) const { return (LinkFlags & f) != 0; }
    void Set(LinkFlag f, bool on)
    {
        if (on)
            LinkFlags |= f;
        else
            LinkFlags &= ~static_cast<std::uint32_t>(f);
    }

    // The tuner's edits. Each records the bytes in the undo step being made
    // (when a history is attached; a PageRule store is not recorded),
    // stores them and marks them WritePending. Bytes outside the image are
    // a programming error: nothing is stored.
    void Store(int k, std::span<const std::uint8_t> bytes, const EditName& name = {});
    void StoreByte(int k, std::uint8_t v, const EditName& name = {});
    void StoreWord(int k, std::uint16_t v, const EditName& name = {});
    // As Store, but show runs while the bytes are Fresh, so that every
    // control bound to them takes the value (its change handler meets a
    // Fresh byte and stores nothing); then they are WritePending. A dialog
    // stores this way.
    void StoreShown(int k, std::span<const std::uint8_t> bytes, const std::function<void()>& show,
                    const EditName& name = {});
    // A whole image (a file), one step named stepName, shown as StoreShown
    // shows, then the bytes in send WritePending (every byte when send is
    // null) and the others Clean. Bytes in unread were still to be read from
    // the ECU when the file replaced them: the step does not know their
    // earlier value.
    void StoreImage(const Image& image, const QString& stepName, const std::function<void()>& show,
                    const ByteSet* unread = nullptr, const ByteSet* send = nullptr);

    // Undo and Redo put bytes back: shown as StoreShown shows them, then
    // WritePending; the bytes in readAgain are read from the ECU instead.
    // Nothing is recorded (the history replays a step it holds).
    struct PutBack {
        std::uint16_t k;
        std::uint8_t v;
    };
    void StoreReplayed(std::span<const PutBack> bytes, std::span<const int> readAgain,
                       const std::function<void()>& show);

    // The controls' side: a control has shown bytes [k, k + width) - Fresh
    // ones become Clean, other states stay.
    void Shown(int k, int width = 1);
    // Every Fresh byte becomes Clean: what no control showed is taken as the
    // ECU's value, so the next change the ECU reports there is read again.
    void CleanAllFresh();
    // Shows bytes [k, k + width) again as if just read, whatever their
    // state: they are Fresh while show runs, then their states are put back.
    // A control an edit was refused for goes back to the image's value.
    void ShowAgain(int k, int width, const std::function<void()>& show);

    // The link's side.
    // The ECU's value of byte k arrived: stored and Fresh, unless the tuner
    // changed the byte meanwhile (WritePending keeps the edit). Either way
    // it is the ECU's value of the byte (EcuByte), and a whole read no
    // longer waits for it.
    void ArrivedFromEcu(int k, std::uint8_t v);
    // Bytes from k were written as sent: each WritePending byte that still
    // holds what was sent becomes Clean (an edit made since stays pending);
    // other states stay.
    void WrittenToEcu(int k, std::span<const std::uint8_t> sent);
    // The ECU reports it changed [first, first + count): its Clean bytes are
    // read again (a pending edit or a value not yet shown is not overrun).
    void ChangedInEcu(int first, int count);
    // The transfer commands.
    // "Read All" and the start-up read: every byte is read from the ECU.
    void ReadAll();
    // "Write All": every byte is written to the ECU.
    void WriteAll();
    // An ECU that returns (after the port was lost or chosen again, or a
    // long silence): every byte that is not WritePending is read again; the
    // edits not yet written stay.
    void MarkReadPendingKeepingEdits();
    // Abandons the read in progress: ReadPending bytes become Clean; returns
    // them, and the edited bytes a whole read still waited for.
    ByteSet DropPendingReads();
    // Takes up again reads that DropPendingReads abandoned, for bytes still
    // Clean (or edited since: a whole read still wants their ECU value).
    void ResumeReads(const ByteSet& bytes);

    // A read of the whole memory (ReadAll, an ECU that returns) wants the
    // ECU's value of every byte, edited ones included: nothing is written
    // until it has them all. It ends when the last one arrived, or when a
    // whole image replaces them (a file, Write All).
    bool WholeReadUnderWay() const { return awaiting_.any(); }
    // True when the whole read under way still wants byte k.
    bool AwaitingEcu(int k) const { return awaiting_.test(k); }
    enum class WholeReadEnd : std::uint8_t {
        None,       // no whole read yet
        UnderWay,   // one is under way
        Completed,  // every byte arrived
        Replaced,   // a file or Write All replaced what it was reading
        Abandoned,  // its reads were dropped (an Open); ResumeReads takes it up again
    };
    WholeReadEnd WholeRead() const { return wholeRead_; }
    // How many whole reads began: a read that began and ended between two
    // looks is still seen.
    int WholeReadsStarted() const { return wholeReadsStarted_; }
    // The ECU's value of byte k as it last arrived or was written (an edit
    // kept in the image has not replaced it); 0 until one arrived.
    std::uint8_t EcuByte(int k) const { return asArrived_[k]; }
    const Image& AsArrived() const { return asArrived_; }
    // The ECU's values as the last whole read that completed brought them in
    // (writes after it do not change it).
    const Image& LastWholeRead() const { return lastWholeRead_; }
    // The tuner chose the ECU's settings over the edits not yet written:
    // every WritePending byte takes the ECU's value as it arrived, as one
    // step named stepName, shown as StoreShown shows, then Clean. Returns
    // how many bytes changed.
    int KeepEcuValues(const QString& stepName, const std::function<void()>& show);

    // While a refresh shows what arrived (RefreshAll, and the show of the
    // Store… operations), a change handler that meets a Fresh byte is the
    // refresh's echo. Outside of one, a Fresh byte is one that arrived and
    // no control has shown yet: an edit of it is the tuner's.
    class ShowScope {
    public:
        explicit ShowScope(EcuMirror& m) : m_(m) { ++m_.showing_; }
        ~ShowScope() { --m_.showing_; }
        ShowScope(const ShowScope&) = delete;
        ShowScope& operator=(const ShowScope&) = delete;

    private:
        EcuMirror& m_;
    };
    bool Showing() const { return showing_ > 0; }
    // True when a change handler meeting byte k is echoing a refresh.
    bool IsEcho(int k) const { return states_[k] == Fresh && Showing(); }

    // The ECU's register was written behind the image's back (a learnt
    // value): SendAgain sends the image's bytes [k, k + width) once more;
    // ReadAgain reads those that are Clean or Fresh from the ECU again
    // (pending ones bring the two together by themselves).
    void SendAgain(int k, int width);
    void ReadAgain(int k, int width);

    StateCounts CountStates() const;
    bool AnyReadPending() const;
    // The lowest ImageOffset whose state is s, or -1.
    int FirstInState(SyncState s) const;

    static constexpr bool InImage(int k, int width = 1)
    {
        return k >= 0 && k + width <= kImageSize;
    }

    // Tests set up an image and its states directly through Raw, which
    // only the tests define.
    class Raw;

private:
    void Record(int k, int width, const EditName& name, const ByteSet* unread = nullptr);
    bool Inside(const char* operation, int k, int width) const;
    void RunShow(const std::function<void()>& show);
    void EndWholeRead(WholeReadEnd how);

    Image image_{};
    States states_{};
    Image asArrived_{};
    Image lastWholeRead_{};
    ByteSet awaiting_;
    WholeReadEnd wholeRead_ = WholeReadEnd::None;
    bool droppedWhole_ = false;
    int wholeReadsStarted_ = 0;  // the reads DropPendingReads dropped were a whole read's
    int showing_ = 0;
};
