// EditHistory: the undo and redo history of the tuner's edits of the settings
// image. The mirror's store operations record the bytes they are about to
// change; everything recorded until control returns to the
// event loop is one step, so a dialog's Apply (many stores in one click) is
// undone at once. Undo and Redo put the other bytes back, let every view show
// them, and mark them WritePending so the write pass sends them to the ECU.
// A byte whose value before the step was not known (it was still to be read
// from the ECU) is never written back by Undo: it is read from the ECU again.
// UI thread only; the main window owns one instance per mirror.
//
// Values the ECU sends are never steps: bytes in the Fresh state are not
// recorded, and nothing is recorded while a Pause is alive (the main window
// pauses recording for every RefreshAll, whose change handlers only echo
// what arrived).
#pragma once

#include "mirror/EcuMirror.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class EditHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSteps = 1000;

    // Attaches itself to the mirror (EcuMirror::History) until destroyed.
    explicit EditHistory(EcuMirror& mirror, QObject* parent = nullptr);
    ~EditHistory() override;
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // The name of the setting that holds ImageOffset k, where bits are the
    // bits of k that changed (0xFF for a whole byte or a word), or an empty
    // text when none is known (the step then names the offset).
    using SettingNameFn = std::function<QString(int k, std::uint8_t bits)>;
    void SetSettingName(SettingNameFn name) { settingName_ = std::move(name); }
    // Run by Undo and Redo while the bytes put back are Fresh, so every page
    // and map shows them (the main window's RefreshAll).
    void SetShowRestored(std::function<void()> refresh) { showRestored_ = std::move(refresh); }

    // Recording: called by the mirror's store operations just before the
    // bytes change.
    // A setting of width bytes at k (a bound control or a dialog); control
    // names the control the tuner used, or is empty for the setting's name.
    void RecordSetting(int k, int width, const QString& control = {});
    // One map cell of width bytes at k, of the map called mapName.
    void RecordMapCell(int k, int width, const QString& mapName);
    // The whole image, replaced by a file; name names the step ("Open x.ecu").
    // Bytes in unread were still to be read: their value before is unknown.
    void RecordImage(const QString& name, const EcuMirror::ByteSet* unread = nullptr);
    // Where the open step's values came from (a log's file name): its name
    // ends in " from " and the source ("Fuel 1: 37 cells from drive.csv").
    void RecordSource(const QString& source);

    // Ends the step being recorded now; it ends by itself when control
    // returns to the event loop. A step that changed no byte is dropped.
    void CloseStep();

    bool CanUndo() const;
    bool CanRedo() const;
    // The name of the step Undo / Redo would take ("Fuel 1: 12 cells",
    // "Rev limit 1"); empty when there is none.
    QString UndoName() const;
    QString RedoName() const;
    int UndoCount() const;
    int RedoCount() const;

    // Each ends the open step first; false when there was nothing to do.
    bool Undo();
    bool Redo();
    // True when the step last undone or redone held a byte of
    // [first, first + count): a window showing those bytes shows them again.
    bool LastReplayedTouches(int first, int count) const;
    // The settings the last Undo could not take back because their earlier
    // value was never read from the ECU (they are read again instead); 0
    // after a Redo.
    int LastUndoUnknown() const { return lastUndoUnknown_; }
    // Forgets every step ("New").
    void Clear();

    // While one exists, nothing is recorded.
    class Pause {
    public:
        explicit Pause(EditHistory* history) : history_(history)
        {
            if (history_)
                ++history_->paused_;
        }
        ~Pause()
        {
            if (history_)
                --history_->paused_;
        }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        EditHistory* history_;
    };

signals:
    // The steps or their names changed (menu texts follow).
    void Changed();

private:
    struct Change {
        std::uint16_t k;
        std::uint8_t before;
        std::uint8_t after;
        bool beforeUnknown;     // before is not the ECU's value: Undo reads it again
        std::uint16_t setting;  // the first ImageOffset of the setting it belongs to
    };
    struct Step {
        QString name;
        std::vector<Change> changes;
    };
    // What one record call said, for the step's name.
    struct Part {
        enum Kind { Setting, MapCell, Image } kind;
        int k;
        int width;
        QString text;  // map name, image step name or the control's name
    };

    bool Recording() const;
    void Note(int k, int width, const EcuMirror::ByteSet* unread = nullptr);
    void OpenStep();
    QString NameOf(const std::vector<Part>& parts) const;
    void Replay(Step& step, bool undo);

    EcuMirror& mirror_;
    SettingNameFn settingName_;
    std::function<void()> showRestored_;
    int paused_ = 0;
    bool replaying_ = false;

    // The open step: the bytes' values before their first change, in order.
    bool open_ = false;
    std::vector<std::int16_t> before_ = std::vector<std::int16_t>(kImageSize, -1);
    EcuMirror::ByteSet beforeUnknown_;
    std::vector<int> touched_;
    std::vector<Part> parts_;
    QString source_;

    std::vector<int> lastReplayed_;
    int lastUndoUnknown_ = 0;
    std::deque<Step> undo_;
    std::vector<Step> redo_;
};

// Names where the values of the step being made came from; nothing happens
// where no history is attached (the command line).
inline void RecordEditSource(EcuMirror& mirror, const QString& source)
{
    if (mirror.History)
        mirror.History->RecordSource(source);
}
