// TECUData: the "ECU Data" window, a diagnostic view for installers. It shows
// the ECU's internal values, sensor voltages, status lamps, inputs, serial
// number and firmware version from the bridge's ECU data blocks, runs the
// injector test and draws its curves, and overrides the ECU's outputs. While
// it is visible the bridge reads the ECU data registers instead of the cam
// registers. Owned by the main window; UI thread only.
#pragma once

#include "monitor/EcuDataText.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>
#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TBigECU;

class TECUData : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureWidth = 249;
    static constexpr int kPictureHeight = 193;

    explicit TECUData(TBigECU& ecu, QWidget* parent = nullptr);

    // After every poll, shown or not: unticks "Override" while the ECU is
    // silent (which sends the words) and sends words the ECU missed once it
    // answers again, then fills the window while it is visible.
    void RefreshEcuData();
    // Windows menu "ECU Data" (F11).
    void ShowEcuData();

    // Both return at once; the button (the override group) is disabled
    // until the transfer ended.
    void InjectorTestClick();
    // A click of one of the "Injector 1" … "Injector 4" boxes.
    void InjectorShowClick();
    // Any click in the override group, or a choice in "Current".
    void OutputOverrideClick();
    // True while the injector test or an override transfer runs.
    bool TransferRunning() const { return transfers_ > 0; }
    // Unticks "Override" (which sends the words): on closing this window
    // and before the program closes the port, so no output stays forced
    // once nobody sees the window that forces it.
    void ReleaseOutputs();
    // The group's ticks and choice as the two words are built from them.
    OutputOverride OverrideChoice() const;

    const QImage& InjectorImage() const { return picture_; }
    // True once an injector test succeeded; its results are what the
    // picture shows.
    bool HasInjectorResults() const { return hasResults_; }
    const InjectorResults& Results() const { return results_; }
    // True while the last output words sent got no answer from the ECU;
    // they go again once, at the first refresh at which it answers after
    // being silent. Words it refused are not sent again.
    bool OutputWordsUnconfirmed() const { return wordsUnconfirmed_; }

    QPushButton* InjectorTestButton = nullptr;
    std::array<QCheckBox*, 4> InjectorShow{};
    QLabel* InjectorPicture = nullptr;

    QGroupBox* OverrideGroup = nullptr;
    QCheckBox* Override = nullptr;
    QCheckBox* Enable = nullptr;
    std::array<QCheckBox*, 8> Aux{};
    std::array<QCheckBox*, 4> Inj{};
    std::array<QCheckBox*, 3> Ign{};
    std::array<QCheckBox*, 3> Led{};
    QCheckBox* Peak = nullptr;
    QComboBox* Current = nullptr;
    // Says when the ECU refused the words or never answered them.
    QLabel* OverrideStatus = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* BuildValues();
    QWidget* BuildVoltages();
    QWidget* BuildLamps();
    QWidget* BuildInjectorTest();
    QWidget* BuildOverride();
    QLabel* MakeLamp(const char* caption, const char* name, const char* hint);
    void SetLampColour(QLabel* lamp, const QColor& colour);
    void DrawInjectorResults();
    void ShowPicture();

    TBigECU& ecu_;
    std::vector<QLabel*> values_;              // in the order of EcuValueRows()
    std::vector<QLabel*> voltages_;            // in the order of EcuVoltageRows()
    std::vector<std::vector<QLabel*>> lamps_;  // per row of EcuLampRows()
    std::vector<QLabel*> realtime_;            // in the order of EcuRealtimeInputs()
    QImage picture_;
    InjectorResults results_{};
    bool hasResults_ = false;
    QCoro::Task<> InjectorTestAsync();
    QCoro::Task<> OutputOverrideAsync();
    bool wordsUnconfirmed_ = false;
    int transfers_ = 0;
    int overrideTransfers_ = 0;
    // The ECU was silent at or since the last send of the words.
    bool silentSinceSent_ = false;
};
