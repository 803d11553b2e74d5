/*
 * Records an edit of the project as the difference between a snapshot and the later model. Between
 * keeps a change per list and both states of each zone that differs; undo and redo go through
 * apply, which writes back the earlier or the later side. The snapshot has to be taken before the
 * model is edited, or there is no difference to find.
 */
#include "editor/model_edit.h"

namespace ksv::editor {

ModelEdit::Snapshot ModelEdit::Take(const ProjectModel& model) {
    return {model.Ports, model.Objects, model.Texts, model.References, model.Zones};
}

ModelEdit ModelEdit::Between(const Snapshot& before, const ProjectModel& after) {
    ModelEdit edit;
    edit.ports_ = ListChange<PortRecord>::Between(before.Ports, after.Ports);
    edit.objects_ = ListChange<ObjectRecord>::Between(before.Objects, after.Objects);
    edit.texts_ = ListChange<TextRecord>::Between(before.Texts, after.Texts);
    edit.references_ = ListChange<ReferenceRecord>::Between(before.References, after.References);
    // Only differing zones are stored, so each entry carries its own index: if zone 2 alone
    // changed, zones_ holds one entry {2, {before, after}}.
    for (int zone = 0; zone < kZoneCount; ++zone) {
        const auto z = static_cast<std::size_t>(zone);
        if (!(before.Zones[z] == after.Zones[z])) {
            edit.zones_.push_back({zone, {before.Zones[z], after.Zones[z]}});
        }
    }
    return edit;
}

bool ModelEdit::isEmpty() const {
    return ports_.isEmpty() && objects_.isEmpty() && texts_.isEmpty() && references_.isEmpty() &&
           zones_.empty();
}

void ModelEdit::undo(ProjectModel& model) const {
    apply(model, false);
}

void ModelEdit::redo(ProjectModel& model) const {
    apply(model, true);
}

void ModelEdit::apply(ProjectModel& model, bool forward) const {
    ports_.apply(model.Ports, forward);
    objects_.apply(model.Objects, forward);
    texts_.apply(model.Texts, forward);
    references_.apply(model.References, forward);
    for (const auto& [zone, states] : zones_) {
        model.Zones[static_cast<std::size_t>(zone)] = forward ? states.second : states.first;
    }
}

} // namespace ksv::editor
