/*
 * Creates the ignition learning controls, each tied to its parameter number or flag bit, and lays
 * them out as a slow and a rapid group side by side with the common limits below. Store passes the
 * twelve spin boxes and then the flags to the base class, so the constructor and Store must name
 * the same controls.
 */
#include "maps/AdaptiveIgn.h"

#include "maps/ClosedLoopSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

TAdaptiveIgnForm::TAdaptiveIgnForm(BoundControls& bound, QWidget* parent)
    : ParameterDialog(bound, QStringLiteral("Adaptive Ignition Parameters"), parent)
{
    setObjectName(QStringLiteral("AdaptiveIgnForm"));
    using U = ParamUnit;
    // No step is passed here, so the default of AddParam applies.
    RPMTolSlowIgn =
        AddParam("RPMTolSlowIgn", "RPM Tolerance (RPM):", 4140, U::RpmTolerance, 0, 250);
    LoadTolSlowIgn = AddParam("LoadTolSlowIgn", "Load Tolerance:", 4141, U::LoadTolerance, 0, 127);
    // As with the rapid pair below, the minimum has the higher number: 4145 against 4144, and 4143
    // against 4142. Swapping them would exchange the two limits.
    MinSlowConvIgnTemp =
        AddParam("MinSlowConvIgnTemp", "Min Temp (°C):", 4145, U::SignedByte, -128, 127);
    MaxSlowConvIgnTemp =
        AddParam("MaxSlowConvIgnTemp", "Max Temp (°C):", 4144, U::SignedByte, -128, 127);
    RPMTolRapidIgn =
        AddParam("RPMTolRapidIgn", "RPM Tolerance (RPM):", 4138, U::RpmTolerance, 0, 250);
    LoadTolRapidIgn =
        AddParam("LoadTolRapidIgn", "Load Tolerance:", 4139, U::LoadTolerance, 0, 127);
    MinRapidIgnTemp = AddParam("MinRapidIgnTemp", "Min Temp (°C):", 4143, U::SignedByte, -128, 127);
    MaxRapidIgnTemp = AddParam("MaxRapidIgnTemp", "Max Temp (°C):", 4142, U::SignedByte, -128, 127);
    ThresholdIgn = AddParam("ThresholdIgn", "Knock threshold:", 4147, U::UnsignedByte, 0, 127);
    MaxAdvance = AddParam("MaxAdvance", "Max advance angle (°):", 4146, U::DegreesX5, 0, 51);
    // Each of these two speeds is a word of two bytes, so the minimum fills 4148 and 4149 and the
    // maximum starts at 4150.
    MinRPMLearnIgn = AddParam("MinRPMLearnIgn", "Minimum RPM:", 4148, U::Word, 0, 16000, 200);
    MaxRPMLearnIgn = AddParam("MaxRPMLearnIgn", "Maximum RPM:", 4150, U::Word, 0, 16000, 200);
    AlwaysOn = AddFlag("AlwaysOn", "Always sense torque", kIgnAlwaysSenseTorque);
    // Go by the flag and the label, not the member's name: this box controls kIgnUpdateOtherParts.
    IgnMonotonic = AddFlag("IgnMonotonic", "Update other parts of the map", kIgnUpdateOtherParts);

    auto* groups = new QHBoxLayout;
    groups->addWidget(
        GroupOf("Slow Converge Parameters ",
                {RPMTolSlowIgn, LoadTolSlowIgn, MinSlowConvIgnTemp, MaxSlowConvIgnTemp}));
    groups->addWidget(GroupOf("Rapid Learn Parameters ",
                              {RPMTolRapidIgn, LoadTolRapidIgn, MinRapidIgnTemp, MaxRapidIgnTemp}));
    auto* body = new QVBoxLayout;
    body->addLayout(groups);
    body->addLayout(
        FormOf({ThresholdIgn, MaxAdvance, MinRPMLearnIgn, MaxRPMLearnIgn, AlwaysOn, IgnMonotonic},
               nullptr));
    SetBody(body);
}

void TAdaptiveIgnForm::Store()
{
    for (const QSpinBox* spin :
         {RPMTolSlowIgn, LoadTolSlowIgn, MinSlowConvIgnTemp, MaxSlowConvIgnTemp, RPMTolRapidIgn,
          LoadTolRapidIgn, MinRapidIgnTemp, MaxRapidIgnTemp, ThresholdIgn, MaxAdvance,
          MinRPMLearnIgn, MaxRPMLearnIgn})
        DialogStore(spin);
    // The inverted mask leaves out just the two bits shown in this dialog; all other bits in it
    // are set. The cast brings the int that ~ yields back to one byte.
    DialogStoreFlags(static_cast<std::uint8_t>(~(kIgnAlwaysSenseTorque | kIgnUpdateOtherParts)));
}
