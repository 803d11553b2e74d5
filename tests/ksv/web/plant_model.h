// The demo plant's project, made in memory as ksv reads it.
#pragma once

#include <demo_plant.h>
#include <project/device_catalogue.h>
#include <project/project_model.h>

namespace ksv::web {

class FixedMeasurer final : public TextMeasurer {
public:
    TextExtent lineExtent(const QString& line) const override {
        return {static_cast<std::int16_t>(line.size() * 7), static_cast<std::int16_t>(13)};
    }
};

inline ProjectModel DemoProject(const DeviceCatalogue& catalogue) {
    const FixedMeasurer measurer;
    const InterfaceTypeTable interfaces(measurer);
    ProjectModel model = demo::MakeDemoPlant(catalogue, interfaces).model;
    model.ProjectFileName = QStringLiteral("/srv/talisk/<i>plant&co.ksv");
    return model;
}

} // namespace ksv::web
