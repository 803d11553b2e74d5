// One undoable step of the editor: what a command changed in the stored parts
// of the model (ports, objects, texts, references, zones), kept so that undo
// puts back exactly the records and indices that were there and redo brings
// the change again.
//
// A command is recorded by taking a snapshot, changing the model, and
// comparing: a list whose length stayed keeps only its changed records, a
// list that grew or shrank is kept whole. The dialogs' scratch slot 0 is no
// part of an edit.
#pragma once

#include <project/project_model.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace ksv::editor {

// The change of one list.
template <typename T> class ListChange {
public:
    static ListChange Between(const SlotList<T>& before, const SlotList<T>& after) {
        ListChange change;
        if (before.count() != after.count()) {
            change.wholeBefore_ = before;
            change.wholeAfter_ = after;
            return change;
        }
        for (int i = 1; i <= after.count(); ++i) {
            if (!(before[i] == after[i])) {
                change.records_.push_back({i, before[i], after[i]});
            }
        }
        return change;
    }

    bool isEmpty() const { return !wholeBefore_ && records_.empty(); }

    // Puts the list into its state before (forward false) or after the change.
    void apply(SlotList<T>& list, bool forward) const {
        if (wholeBefore_) {
            const T scratch = list.scratch();
            list = forward ? *wholeAfter_ : *wholeBefore_;
            list.scratch() = scratch;
            return;
        }
        for (const Record& record : records_) {
            if (record.index <= list.count()) {
                list[record.index] = forward ? record.after : record.before;
            }
        }
    }

private:
    struct Record {
        int index;
        T before;
        T after;
    };
    std::optional<SlotList<T>> wholeBefore_;
    std::optional<SlotList<T>> wholeAfter_;
    std::vector<Record> records_;
};

class ModelEdit {
public:
    // The stored parts of a model at one moment.
    struct Snapshot {
        SlotList<PortRecord> Ports;
        SlotList<ObjectRecord> Objects;
        SlotList<TextRecord> Texts;
        SlotList<ReferenceRecord> References;
        std::array<ZoneSettings, kZoneCount> Zones;
    };

    static Snapshot Take(const ProjectModel& model);
    // What changed from `before` to the model as it is now.
    static ModelEdit Between(const Snapshot& before, const ProjectModel& after);

    // Runs change on the model and records what it did.
    template <typename Change> static ModelEdit Record(ProjectModel& model, Change&& change) {
        const Snapshot before = Take(model);
        std::forward<Change>(change)(model);
        return Between(before, model);
    }

    bool isEmpty() const;
    void undo(ProjectModel& model) const;
    void redo(ProjectModel& model) const;

private:
    void apply(ProjectModel& model, bool forward) const;

    ListChange<PortRecord> ports_;
    ListChange<ObjectRecord> objects_;
    ListChange<TextRecord> texts_;
    ListChange<ReferenceRecord> references_;
    std::vector<std::pair<int, std::pair<ZoneSettings, ZoneSettings>>> zones_;
};

} // namespace ksv::editor
