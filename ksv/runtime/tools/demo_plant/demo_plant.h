#pragma once

// The demo plant: a simulator configuration (sim/README.md) and a matching project with a
// device of every family (RS-485 buses with 8- and 11-bit addresses, two LN7 converters, a
// silent device) and references whose ranges the simulated values cross.

#include <project/device_catalogue.h>
#include <project/project_model.h>

#include <QString>

namespace ksv::demo {

struct DemoPlantOptions {
    // 0: the simulator answers at once; otherwise COM1 and COM2 run at this speed, with the
    // simulator pacing every character as a real line would.
    int baud = 0;
    // Constant readings (for checks of the exact texts) instead of moving ones.
    bool steadyValues = false;
};

struct DemoPlant {
    ProjectModel model;
    QString simulatorConfig; // its port map is "ports.conf" beside the configuration
};

// The device indices of the demo project, in object-table order.
namespace device {
inline constexpr int kBoilerGl70 = 2; // COM1, references with range and warning bands
inline constexpr int kFl42 = 3;
inline constexpr int kGl61 = 4;
inline constexpr int kGl80 = 5;
inline constexpr int kGl50 = 6;
inline constexpr int kWf9 = 7;
inline constexpr int kWf3 = 8;
inline constexpr int kJe5 = 9;
inline constexpr int kNk1 = 10;
inline constexpr int kJe5a = 11;
inline constexpr int kSilentGl70 = 12; // no instrument at its address
inline constexpr int kQj32 = 14;       // COM2, 11-bit addresses
inline constexpr int kHd70Ln7b = 15;
inline constexpr int kBd2 = 16;
inline constexpr int kQj31 = 17;
inline constexpr int kQj33 = 18;
inline constexpr int kFl45 = 19;
inline constexpr int kQj39 = 20;
inline constexpr int kGl41Ln7b = 21;
inline constexpr int kGl41Ln7 = 23;  // COM3, LN7 converter
inline constexpr int kZn20aLn7 = 25; // COM4, LN7 converter
} // namespace device

DemoPlant MakeDemoPlant(const DeviceCatalogue& catalogue, const InterfaceTypeTable& interfaces,
                        const DemoPlantOptions& options = {});

// Writes `folder`/plant.conf and `folder`/plant.ksv (creating the folder); returns an empty
// text or the reason it failed.
QString WriteDemoPlant(const QString& folder, const DemoPlantOptions& options = {});

} // namespace ksv::demo
