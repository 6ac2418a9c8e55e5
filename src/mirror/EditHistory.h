// EditHistory: the undo and redo history of the tuner's edits of the settings
// image. The write primitives and the map operations record the bytes they
// are about to change; everything recorded until control returns to the
// event loop is one step, so a dialog's Apply (many stores in one click) is
// undone at once. Undo and Redo put the other bytes back, let every view show
// them, and mark them WritePending so the write pass sends them to the ECU.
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

    // The name of the setting that starts at ImageOffset k, or an empty
    // text when none is known (the step then names the offset).
    void SetSettingName(std::function<QString(int k)> name) { settingName_ = std::move(name); }
    // Run by Undo and Redo while the bytes put back are Fresh, so every page
    // and map shows them (the main window's RefreshAll).
    void SetShowRestored(std::function<void()> refresh) { showRestored_ = std::move(refresh); }

    // Recording: called just before the bytes change.
    // A setting of width bytes at k (a bound control or a dialog).
    void RecordSetting(int k, int width);
    // One map cell of width bytes at k, of the map called mapName.
    void RecordMapCell(int k, int width, const QString& mapName);
    // The whole image, replaced by a file; name names the step ("Open x.ecu").
    void RecordImage(const QString& name);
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
        QString text;  // map name or image step name
    };

    bool Recording() const;
    void Note(int k, int width);
    void OpenStep();
    QString NameOf(const std::vector<Part>& parts) const;
    void Replay(Step& step, bool undo);

    EcuMirror& mirror_;
    std::function<QString(int)> settingName_;
    std::function<void()> showRestored_;
    int paused_ = 0;
    bool replaying_ = false;

    // The open step: the bytes' values before their first change, in order.
    bool open_ = false;
    std::vector<std::int16_t> before_ = std::vector<std::int16_t>(kImageSize, -1);
    std::vector<int> touched_;
    std::vector<Part> parts_;
    QString source_;

    std::vector<int> lastReplayed_;
    std::deque<Step> undo_;
    std::vector<Step> redo_;
};

// Recording hooks for code that holds only the mirror; nothing happens where
// no history is attached (the command line, tests of the primitives alone).
inline void RecordSettingEdit(EcuMirror& mirror, int k, int width)
{
    if (mirror.History)
        mirror.History->RecordSetting(k, width);
}
inline void RecordMapCellEdit(EcuMirror& mirror, int k, int width, const QString& mapName)
{
    if (mirror.History)
        mirror.History->RecordMapCell(k, width, mapName);
}
inline void RecordImageEdit(EcuMirror& mirror, const QString& name)
{
    if (mirror.History)
        mirror.History->RecordImage(name);
}
inline void RecordEditSource(EcuMirror& mirror, const QString& source)
{
    if (mirror.History)
        mirror.History->RecordSource(source);
}
