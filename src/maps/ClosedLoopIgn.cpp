/*
 * Sets up a dialog of three knock settings on top of ParameterDialog: the constructor ties each
 * spin box to its offset, unit, range and step, and Store passes them one by one to DialogStore,
 * the retard period first.
 */
#include "maps/ClosedLoopIgn.h"

#include <QFormLayout>
#include <QSpinBox>

TClosedLoopIgnForm::TClosedLoopIgnForm(BoundControls& bound, QWidget* parent)
    : ParameterDialog(bound, QStringLiteral("Closed Loop Ignition"), parent)
{
    setObjectName(QStringLiteral("ClosedLoopIgnForm"));
    using U = ParamUnit;
    PropKnock = AddParam("PropKnock", "Knock level to retard 1°:", 4136, U::UnsignedByte, 0, 127);
    KnockPersistence =
        AddParam("KnockPersistence", "Retard period (ms):", 4137, U::Time44, 0, 10000, 50);
    MaxRPMKnock = AddParam("MaxRPMKnock", "Max RPM:", 4152, U::Word, 0, 16000, 200);
    SetBody(FormOf({PropKnock, KnockPersistence, MaxRPMKnock}, nullptr));
}

void TClosedLoopIgnForm::Store()
{
    DialogStore(KnockPersistence);
    DialogStore(PropKnock);
    DialogStore(MaxRPMKnock);
}
