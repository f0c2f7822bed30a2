// DiveOpen, DiveClose: instances are numbers in a table, never reused within a run.
#include "platform/dive/dive_instance.h"

namespace vortexa::dive {

namespace {

struct InstanceTable {
    std::mutex lock;
    std::map<HDIVE, std::shared_ptr<Instance>> open;
    HDIVE next = 1;
};

InstanceTable& Table() {
    static InstanceTable table;
    return table;
}

} // namespace

std::shared_ptr<Instance> FindInstance(HDIVE handle) {
    InstanceTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.open.find(handle);
    return it == table.open.end() ? nullptr : it->second;
}

} // namespace vortexa::dive

using namespace vortexa::dive;

// Supported: screen and non-screen instances alike (both blit through the target provider);
// no direct frame-buffer access, so *ppFrameBuffer is set to null.
ULONG DiveOpen(HDIVE* phDiveInst, BOOL fNonScreenInstance, PVOID* ppFrameBuffer) {
    if (ppFrameBuffer != nullptr) {
        *ppFrameBuffer = nullptr;
    }
    if (phDiveInst == nullptr) {
        return DIVE_ERR_INVALID_PARAMETER;
    }
    *phDiveInst = 0;
    InstanceTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.open.size() >= DIVE_MAX_INSTANCES || table.next == 0) {
        return DIVE_ERR_TOO_MANY_INSTANCES;
    }
    HDIVE handle = table.next++;
    table.open.emplace(handle, std::make_shared<Instance>());
    *phDiveInst = handle;
    return DIVE_SUCCESS;
}

// Supported fully. Returns after any blit still running on the instance has finished, so the
// caller may free the memory its buffers wrap.
ULONG DiveClose(HDIVE hDiveInst) {
    std::shared_ptr<Instance> instance;
    {
        InstanceTable& table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.open.find(hDiveInst);
        if (it == table.open.end()) {
            return DIVE_ERR_INVALID_INSTANCE;
        }
        instance = std::move(it->second);
        table.open.erase(it);
    }
    std::lock_guard<std::mutex> wait(instance->lock);
    instance->buffers.clear();
    instance->blitter = Blitter{};
    return DIVE_SUCCESS;
}
