#include "library_state.h"

#include "library_settings.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace talisk::io {

namespace {

constexpr std::uint32_t kSlotCount = 256;

// Cleared when the state is destroyed at unload, so that the end of a thread that
// outlives it does not touch it.
std::atomic<bool> g_stateAlive{false};

using PortObjects = std::vector<std::unique_ptr<PortObject>>;

class LibraryState {
public:
    LibraryState() { g_stateAlive.store(true); }
    ~LibraryState() {
        g_stateAlive.store(false);
        PortObjects doomed;
        {
            const std::lock_guard guard(lock);
            doomed = TakeAllPorts();
        }
    }
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    // Empties both tables and voids every thread's current port; the caller holds the
    // lock and destroys the returned objects after releasing it.
    PortObjects TakeAllPorts() {
        PortObjects objects;
        for (auto& [id, handle] : handles) {
            if (handle->object) {
                objects.push_back(std::move(handle->object));
            }
        }
        handles.clear();
        for (auto& slot : slots) {
            if (slot.object) {
                objects.push_back(std::move(slot.object));
            }
            slot.ownerCell = nullptr;
            slot.lastResult = 0;
        }
        generation.fetch_add(1);
        return objects;
    }

    std::int32_t NextHandleId() {
        do {
            nextHandleId = nextHandleId >= INT32_MAX ? 1 : nextHandleId + 1;
        } while (handles.count(nextHandleId) != 0);
        return nextHandleId;
    }

    std::mutex lock;
    std::array<PortHandle, kSlotCount> slots{};
    std::map<std::int32_t, std::unique_ptr<PortHandle>> handles; // thread mode
    std::atomic<OwnershipMode> mode{OwnershipMode::Thread};
    // Bumped whenever ports are destroyed wholesale; a cell set under an older
    // generation refers to nothing.
    std::atomic<std::uint64_t> generation{1};
    std::int32_t nextHandleId = 0;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

// Library load builds the state before any export can run; its destructor, registered
// by the same construction, is the unload: it closes every port still open.
__attribute__((constructor)) void OnLibraryLoad() {
    State();
}

} // namespace

// One per thread: the thread's current port. Its destructor is the thread's end.
struct CurrentPortCell {
    PortHandle* handle = nullptr;
    std::uint64_t generation = 0;

    CurrentPortCell() = default;
    CurrentPortCell(const CurrentPortCell&) = delete;
    CurrentPortCell& operator=(const CurrentPortCell&) = delete;
    ~CurrentPortCell();

    PortHandle* Current() {
        if (handle != nullptr && generation != State().generation.load()) {
            handle = nullptr;
        }
        return handle;
    }
    void Set(PortHandle* h) {
        handle = h;
        generation = State().generation.load();
    }
};

namespace {

thread_local CurrentPortCell t_cell;

} // namespace

CurrentPortCell::~CurrentPortCell() {
    if (!g_stateAlive.load() || handle == nullptr) {
        return;
    }
    LibraryState& state = State();
    std::unique_ptr<PortHandle> doomed;
    {
        const std::lock_guard guard(state.lock);
        if (generation != state.generation.load()) {
            return;
        }
        if (state.mode.load() == OwnershipMode::Thread) {
            const auto found = state.handles.find(handle->id);
            if (found != state.handles.end() && found->second.get() == handle) {
                doomed = std::move(found->second);
                state.handles.erase(found);
            }
        } else if (handle->ownerCell == this) {
            handle->ownerCell = nullptr;
        }
        handle = nullptr;
    }
    // doomed closes its line here, outside the lock.
}

OwnershipMode Mode() {
    return State().mode.load();
}

PortHandle* CurrentHandle() {
    return t_cell.Current();
}

SerialPort* CurrentSerialPort() {
    PortHandle* handle = CurrentHandle();
    if (handle == nullptr || handle->Kind() != PortKind::Serial || !handle->object->IsOpen()) {
        return nullptr;
    }
    return static_cast<SerialPort*>(handle->object.get());
}

PortObject* CurrentPortOfKind(PortKind kind) {
    PortHandle* handle = CurrentHandle();
    if (handle == nullptr || handle->Kind() != kind) {
        return nullptr;
    }
    return handle->object.get();
}

std::int32_t StoreResult(std::int32_t result) {
    if (PortHandle* handle = CurrentHandle()) {
        handle->lastResult = result;
    }
    return result;
}

namespace {

// Makes an API-mode slot this thread's current port; the thread's previous slot, if
// another, is no longer owned by it.
void MakeCurrentSlot(PortHandle& slot) {
    PortHandle* previous = t_cell.Current();
    if (previous != nullptr && previous != &slot && previous->ownerCell == &t_cell) {
        previous->ownerCell = nullptr;
    }
    slot.ownerCell = &t_cell;
    t_cell.Set(&slot);
}

// Runs `work` on a slot under the state lock, in API mode only: `outsideApiMode` in thread
// mode, -2 for a port number out of range.
template <typename Work>
std::int32_t WithApiSlot(std::uint32_t portNumber, std::int32_t outsideApiMode, Work work) {
    LibraryState& state = State();
    if (Mode() == OwnershipMode::Thread) {
        return outsideApiMode;
    }
    if (portNumber >= kSlotCount) {
        return -2;
    }
    const std::lock_guard guard(state.lock);
    if (state.mode.load() != OwnershipMode::Api) {
        return outsideApiMode;
    }
    return work(state.slots[portNumber]);
}

} // namespace

std::int32_t OpenAsCurrentPort(std::uint32_t portNumber, const PortOpener& open,
                               const OpenRules& rules) {
    LibraryState& state = State();
    if (Mode() == OwnershipMode::Thread) {
        if (rules.rangeCheckedInThreadMode && portNumber >= kSlotCount) {
            return -1;
        }
        if (CurrentHandle() != nullptr) {
            return -4;
        }
        std::unique_ptr<PortObject> object = open();
        if (!object) {
            return rules.threadModeFailure;
        }
        const std::lock_guard guard(state.lock);
        if (state.mode.load() != OwnershipMode::Thread) {
            // The mode changed while the line was being opened; the port has no home.
            return rules.threadModeFailure;
        }
        auto handle = std::make_unique<PortHandle>();
        handle->object = std::move(object);
        handle->ownerCell = &t_cell;
        handle->id = state.NextHandleId();
        PortHandle* raw = handle.get();
        state.handles.emplace(handle->id, std::move(handle));
        t_cell.Set(raw);
        return 0;
    }

    if (portNumber >= kSlotCount) {
        return -1;
    }
    const std::lock_guard guard(state.lock);
    if (state.mode.load() != OwnershipMode::Api) {
        return rules.apiModeFailure;
    }
    PortHandle& slot = state.slots[portNumber];
    if (slot.object) {
        return -4;
    }
    slot.object = open();
    if (!slot.object) {
        return rules.apiModeFailure;
    }
    slot.lastResult = 0;
    MakeCurrentSlot(slot);
    return 0;
}

std::int32_t CloseCurrentPort(PortKind kind, std::int32_t resultWithoutPort) {
    LibraryState& state = State();
    std::unique_ptr<PortObject> doomed;
    std::unique_ptr<PortHandle> doomedHandle;
    {
        const std::lock_guard guard(state.lock);
        PortHandle* handle = t_cell.Current();
        const bool threadMode = state.mode.load() == OwnershipMode::Thread;
        if (handle == nullptr) {
            return threadMode ? resultWithoutPort : -2;
        }
        if (handle->Kind() != kind) {
            return -2;
        }
        if (threadMode) {
            const auto found = state.handles.find(handle->id);
            if (found != state.handles.end()) {
                doomedHandle = std::move(found->second);
                state.handles.erase(found);
            }
        } else {
            doomed = std::move(handle->object);
            handle->ownerCell = nullptr;
        }
        t_cell.Set(nullptr);
    }
    // The lines close here, outside the lock.
    return 0;
}

std::int32_t SwitchMode(std::int32_t mode) {
    LibraryState& state = State();
    if (mode == static_cast<std::int32_t>(state.mode.load())) {
        return 0;
    }
    if (mode != 0 && mode != 1) {
        return -1;
    }
    PortObjects doomed;
    {
        const std::lock_guard guard(state.lock);
        doomed = state.TakeAllPorts();
        state.mode.store(static_cast<OwnershipMode>(mode));
    }
    t_cell.Set(nullptr);
    return 0;
}

std::int32_t SelectSlot(std::uint32_t portNumber) {
    return WithApiSlot(portNumber, -1, [](PortHandle& slot) {
        MakeCurrentSlot(slot);
        return 0;
    });
}

std::int32_t ReconfigureSlot(std::uint32_t portNumber, const SerialSettings& settings) {
    return WithApiSlot(portNumber, -6, [&](PortHandle& slot) {
        if (slot.Kind() != PortKind::Serial) {
            return -2;
        }
        auto* port = static_cast<SerialPort*>(slot.object.get());
        const bool reopened = port->Reopen(settings);
        slot.lastResult = reopened ? 0 : -1;
        return slot.lastResult;
    });
}

std::int32_t ReleaseFromThread() {
    if (Mode() != OwnershipMode::Thread) {
        return 0;
    }
    PortHandle* handle = CurrentHandle();
    if (handle == nullptr) {
        return 0;
    }
    handle->ownerCell = nullptr;
    t_cell.Set(nullptr);
    return handle->id;
}

std::int32_t AttachToThread(std::int32_t handleValue) {
    LibraryState& state = State();
    if (Mode() != OwnershipMode::Thread) {
        return -6;
    }
    if (CurrentHandle() != nullptr) {
        return -1;
    }
    if (handleValue == 0) {
        return 0;
    }
    // The value is checked against the handle list rather than trusted: a stale or
    // foreign value must not make two threads share a port.
    const std::lock_guard guard(state.lock);
    const auto found = state.handles.find(handleValue);
    if (found == state.handles.end() || found->second->ownerCell != nullptr) {
        return -1;
    }
    PortHandle* handle = found->second.get();
    handle->ownerCell = &t_cell;
    t_cell.Set(handle);
    return 0;
}

void ResetLibraryForTesting() {
    LibraryState& state = State();
    PortObjects doomed;
    {
        const std::lock_guard guard(state.lock);
        doomed = state.TakeAllPorts();
        state.mode.store(OwnershipMode::Thread);
    }
    t_cell.Set(nullptr);
    ResetSettings();
}

} // namespace talisk::io
