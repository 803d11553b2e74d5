// The demo plant's project, made in memory as ksv reads it.
#pragma once

#include <demo_plant.h>
#include <project/device_catalogue.h>
#include <project/project_model.h>
#include <project/text_measurer.h>

namespace ksv::web {

inline ProjectModel DemoProject(const DeviceCatalogue& catalogue) {
    const FixedTextMeasurer measurer(7, 13);
    const InterfaceTypeTable interfaces(measurer);
    ProjectModel model = demo::MakeDemoPlant(catalogue, interfaces).model;
    model.ProjectFileName = QStringLiteral("/srv/talisk/<i>plant&co.ksv");
    return model;
}

} // namespace ksv::web
