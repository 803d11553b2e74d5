/*
 * Places a reference's graph, builds the list of ports that can be opened, and keeps ports,
 * interfaces, devices and references linked as objects are deleted. Lists count from 1 and records
 * are linked by index: a negative Num on an object ties an interface to a port, a positive one
 * ties a device to its interface, and Num on a reference names an object. Removing an object
 * shifts the later ones down, so DeleteObjectAt must rewrite these indexes.
 */
#include "project/project_model.h"

namespace ksv {

namespace {

bool IsInterfaceAt(const ProjectModel& model, int index) {
    return index >= 1 && index <= model.Objects.count() && model.Objects[index].isInterface();
}

} // namespace

// The graph box has the reference's own size and lies over it (1), below (2), above (3), left (4)
// or right (5). With Left 100, Top 50, Width 80 and Height 20, case 3 gives Top 30 and case 5
// gives Left 180.
std::optional<SchemeBox> ReferenceGraphBox(const ReferenceRecord& r) {
    switch (r.Graph) {
    case 1:
        return SchemeBox{r.Left, r.Top, r.Width, r.Height};
    case 2:
        return SchemeBox{r.Left, r.Top + r.Height, r.Width, r.Height};
    case 3:
        return SchemeBox{r.Left, r.Top - r.Height, r.Width, r.Height};
    case 4:
        return SchemeBox{r.Left - r.Width, r.Top, r.Width, r.Height};
    case 5:
        return SchemeBox{r.Left + r.Width, r.Top, r.Width, r.Height};
    default:
        return std::nullopt;
    }
}

// Spans the reference and its graph together, so the corner moves only for a graph above or to the
// left.
SchemeBox ReferenceArea(const ReferenceRecord& r) {
    switch (r.Graph) {
    case 2:
        return {r.Left, r.Top, r.Width, 2 * r.Height};
    case 3:
        return {r.Left, r.Top - r.Height, r.Width, 2 * r.Height};
    case 4:
        return {r.Left - r.Width, r.Top, 2 * r.Width, r.Height};
    case 5:
        return {r.Left, r.Top, 2 * r.Width, r.Height};
    default:
        return {r.Left, r.Top, r.Width, r.Height};
    }
}

SlotList<PortRecord> DetectPorts(PortProbe& probe, const TextMeasurer& measurer) {
    const TextExtent label = MeasureText(measurer, QStringLiteral("Com0"));
    SlotList<PortRecord> ports;
    for (int number = kPortNumberMin; number <= kPortNumberMax; ++number) {
        if (!probe.canOpen(number)) {
            continue;
        }
        PortRecord port;
        port.Num = static_cast<std::int16_t>(number);
        port.Visible = true;
        port.Left = 10;
        port.Width = label.Width;
        port.Height = label.Height;
        const int k = ports.count() + 1;
        // Rows follow the position in the list, not the port number, and lie two label heights
        // apart: with Height 16 the Tops are 10, 42, 74.
        port.Top = static_cast<std::int16_t>((2 * k - 2) * label.Height + 10);
        ports.append(port);
    }
    return ports;
}

void ProjectModel::CheckPort(PortProbe& probe, const TextMeasurer& measurer) {
    Ports = DetectPorts(probe, measurer);
}

void ProjectModel::MkNewProcess(PortProbe& probe, const TextMeasurer& measurer) {
    Texts.clear();
    References.clear();
    Objects.clear();
    CheckPort(probe, measurer);
    for (ZoneSettings& zone : Zones) {
        zone = ZoneSettings{};
    }
    AlarmHorn = kHornOff;
    ProjectChanged = false;
}

void ProjectModel::DeleteObjectAt(int p) {
    if (p < 1 || p > Objects.count()) {
        return;
    }
    // Hide these before the shift: afterwards slot p holds the next object, and a visible
    // reference would silently attach to it.
    for (int r = 1; r <= References.count(); ++r) {
        if (References[r].Visible && References[r].Num == p) {
            References[r].Visible = false;
        }
    }
    const int count = Objects.count();
    // Going upward keeps a rewritten index from being changed twice: a reference moved from 4 to 3
    // is not matched again when a is 5.
    for (int a = p + 1; a <= count; ++a) {
        Objects[a - 1] = Objects[a];
        if (Objects[a - 1].Num < 0) {
            // An interface moved down: its devices follow it.
            for (int d = a + 1; d <= count; ++d) {
                if (Objects[d].Num == a) {
                    Objects[d].Num = static_cast<std::int16_t>(a - 1);
                }
            }
        } else {
            // A device moved down; hidden references keep their old Num.
            for (int r = 1; r <= References.count(); ++r) {
                if (References[r].Visible && References[r].Num == a) {
                    References[r].Num = static_cast<std::int16_t>(a - 1);
                }
            }
        }
    }
    Objects.resize(count - 1);
}

void ProjectModel::DeleteDevicesOf(int interfaceIndex) {
    if (!IsInterfaceAt(*this, interfaceIndex)) {
        return;
    }
    for (;;) {
        int device = 0;
        // Each deletion lies above interfaceIndex, so the interface keeps its slot and the index
        // stays valid for the next scan.
        for (int d = Objects.count(); d > interfaceIndex; --d) {
            if (Objects[d].Num == interfaceIndex) {
                device = d;
                break;
            }
        }
        if (device == 0) {
            break;
        }
        DeleteObjectAt(device);
    }
}

void ProjectModel::DeleteInterfaceWithDevices(int interfaceIndex) {
    if (!IsInterfaceAt(*this, interfaceIndex)) {
        return;
    }
    // Devices go first, while their Num still names this interface; once it is gone, the next
    // object takes over its index.
    DeleteDevicesOf(interfaceIndex);
    DeleteObjectAt(interfaceIndex);
}

int ProjectModel::InterfaceOfPort(int portIndex) const {
    // Zero or less must be refused, since negating -2 would match devices of interface 2.
    if (portIndex < 1) {
        return 0;
    }
    for (int i = 1; i <= Objects.count(); ++i) {
        if (Objects[i].Num == -portIndex) {
            return i;
        }
    }
    return 0;
}

std::vector<int> ProjectModel::DevicesOfInterface(int interfaceIndex) const {
    std::vector<int> devices;
    if (interfaceIndex < 1) {
        return devices;
    }
    for (int i = 1; i <= Objects.count(); ++i) {
        if (Objects[i].Num == interfaceIndex) {
            devices.push_back(i);
        }
    }
    return devices;
}

std::vector<int> ProjectModel::ReferencesOfDevice(int deviceIndex) const {
    std::vector<int> references;
    if (deviceIndex < 1) {
        return references;
    }
    for (int r = 1; r <= References.count(); ++r) {
        // Hidden references are skipped because their Num is not updated by deletions and may name
        // another object.
        if (References[r].Visible && References[r].Num == deviceIndex) {
            references.push_back(r);
        }
    }
    return references;
}

int ProjectModel::FindPortByNum(int portNumber) const {
    for (int i = 1; i <= Ports.count(); ++i) {
        if (Ports[i].Num == portNumber) {
            return i;
        }
    }
    return 0;
}

} // namespace ksv
