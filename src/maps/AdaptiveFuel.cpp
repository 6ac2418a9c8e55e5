/*
 * Builds the dialog's controls with AddParam and AddFlag, which tie each one to a numbered
 * parameter or a flag bit, and arranges them as two groups above a short form. The controls must
 * exist before GroupOf and FormOf receive their pointers. Store then hands the same controls back
 * to the base class, so a control added in the constructor must be added to Store as well.
 */
#include "maps/AdaptiveFuel.h"

#include "maps/ClosedLoopSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

TFuelAdaptiveForm::TFuelAdaptiveForm(BoundControls& bound, QWidget* parent)
    : ParameterDialog(bound, QStringLiteral("Adaptive Fuel Parameters"), parent)
{
    setObjectName(QStringLiteral("FuelAdaptiveForm"));
    using U = ParamUnit;
    // The minimum water temperature of slow convergence is the closed-loop
    // minimum water temperature: one byte, 4135.
    MinTempConverge =
        AddParam("MinTempConverge", "Minimum water temp (°C):", 4135, U::SignedByte, -128, 127);
    // The maximum has the lower number of the pair, 4134 against 4135, and the rapid pair below
    // follows the same order with 4132 and 4133.
    MaxTempConverge =
        AddParam("MaxTempConverge", "Maximum water temp (°C):", 4134, U::SignedByte, -128, 127);
    // Steps of 20 from 0 to 240 give 13 settings.
    RPMTolSlowFuel =
        AddParam("RPMTolSlowFuel", "RPM Tolerance (RPM):", 4126, U::RpmTolerance, 0, 240, 20);
    LoadTolSlowFuel =
        AddParam("LoadTolSlowFuel", "Load Tolerance:", 4127, U::LoadTolerance, 0, 127);
    SlowDelayFuel =
        AddParam("SlowDelayFuel", "Stabilise time (ms):", 4129, U::Time44, 0, 10000, 50);
    SlowIntFuel = AddParam("SlowIntFuel", "Update period (ms):", 4128, U::Time44, 0, 10000, 50);
    MinTempRapid =
        AddParam("MinTempRapid", "Minimum water temp (°C):", 4133, U::SignedByte, -128, 127);
    MaxTempRapid =
        AddParam("MaxTempRapid", "Maximum water temp (°C):", 4132, U::SignedByte, -128, 127);
    RPMTolRapidFuel =
        AddParam("RPMTolRapidFuel", "RPM Tolerance (RPM):", 4122, U::RpmTolerance, 0, 240, 20);
    LoadTolRapidFuel =
        AddParam("LoadTolRapidFuel", "Load Tolerance:", 4123, U::LoadTolerance, 0, 127);
    RapidDelayFuel =
        AddParam("RapidDelayFuel", "Stabilise time (ms):", 4125, U::Time44, 0, 10000, 50);
    RapidIntFuel = AddParam("RapidIntFuel", "Update period (ms):", 4124, U::Time44, 0, 10000, 50);
    // A word takes two bytes, 4130 and 4131, which is why the next parameter in use is 4132.
    MinLearnRPM =
        AddParam("MinLearnRPM", "Minimum engine speed (RPM):", 4130, U::Word, 0, 16000, 100);
    UpdateOtherParts =
        AddFlag("UpdateOtherParts", "Update other parts of the map", kFuelUpdateOtherParts);
    Monotonic = AddFlag("Monotonic", "Ensure higher loads have more fuel", kFuelMonotonic);

    // The order inside each braced list is separate from the order of creation above.
    auto* groups = new QHBoxLayout;
    groups->addWidget(
        GroupOf("Slow Converge Parameters ", {MinTempConverge, MaxTempConverge, RPMTolSlowFuel,
                                              LoadTolSlowFuel, SlowDelayFuel, SlowIntFuel}));
    groups->addWidget(
        GroupOf("Rapid Learn Parameters ", {MinTempRapid, MaxTempRapid, RPMTolRapidFuel,
                                            LoadTolRapidFuel, RapidDelayFuel, RapidIntFuel}));
    auto* body = new QVBoxLayout;
    body->addLayout(groups);
    body->addLayout(FormOf({MinLearnRPM, UpdateOtherParts, Monotonic}, nullptr));
    SetBody(body);
}

void TFuelAdaptiveForm::Store()
{
    for (const QSpinBox* spin : {MinTempConverge, MaxTempConverge, RPMTolSlowFuel, LoadTolSlowFuel,
                                 SlowDelayFuel, SlowIntFuel, MinTempRapid, MaxTempRapid,
                                 RPMTolRapidFuel, LoadTolRapidFuel, RapidDelayFuel, RapidIntFuel})
        DialogStore(spin);
    // The mask has every bit set except this dialog's two. With bits 4 and 5 that is 0x30
    // inverted, 0xCF; the cast is needed because ~ works on an int and sets the higher bits too.
    DialogStoreFlags(static_cast<std::uint8_t>(~(kFuelUpdateOtherParts | kFuelMonotonic)));
    DialogStore(MinLearnRPM);
}
