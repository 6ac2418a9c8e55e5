// EditActions: the Edit menu's "Undo" and "Redo" on the undo history - their
// texts name the step they would take ("Undo Fuel 1: 12 cells") and they are
// disabled when there is none - and the keys Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z
// wherever the tuner is: with the map editor holding the keyboard, on a page,
// in a spin edit, and in the modal dialogs the main window hands over.
// UI thread only; the main window owns one instance.
#pragma once

#include <QObject>
#include <functional>

class EditHistory;
class QAction;
class QWidget;

class EditActions : public QObject {
    Q_OBJECT
public:
    EditActions(EditHistory& history, QAction* undo, QAction* redo, QObject* parent = nullptr);
    ~EditActions() override;

    // Runs before a step is taken back (undo true) or again (the main window
    // commits a value still being typed, so it is a step of its own first).
    void SetBeforeStep(std::function<void(bool undo)> before) { before_ = std::move(before); }
    // Runs after it (a dialog that is open shows the image again, the status
    // line says what the step did).
    void SetAfterStep(std::function<void(bool undo)> after) { after_ = std::move(after); }

    // The keys also work while this window is the active one, e.g. a modal
    // dialog, which the main window's shortcuts do not reach.
    void AddWindow(QWidget* window);

    void Undo();
    void Redo();

protected:
    // A spin edit would take Ctrl+Z for its own text; in this program the
    // keys mean the history's Undo and Redo there too.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateTexts();

    EditHistory& history_;
    QAction* undo_;
    QAction* redo_;
    std::function<void(bool)> before_;
    std::function<void(bool)> after_;
};
