/*
 * Stands in for the simulator: sets the error text, starts nothing.
 */
#include "app/DemoEcu.h"

std::unique_ptr<DemoEcu> StartDemoEcu(QString* error, std::uint32_t fuelError)
{
    if (error)
        *error = QStringLiteral("The simulated ECU is not part of this build.");
    return nullptr;
}
