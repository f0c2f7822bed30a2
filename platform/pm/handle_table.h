// Handles are numbers looked up in tables. Numbers are never reused, so a stale handle finds
// nothing; records are shared pointers, so a record in use outlives its removal from the table.
#pragma once

#include "platform/os2def.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace pm {

// One counter for every kind of handle, so a handle of one kind is never valid as another.
// Numbers start above the reserved window handles (HWND_DESKTOP, HWND_TOP, HWND_BOTTOM).
LHANDLE NextHandle();

template <typename T> class HandleTable {
  public:
    LHANDLE Add(std::shared_ptr<T> record) {
        LHANDLE h = NextHandle();
        std::lock_guard<std::mutex> lock(mutex_);
        records_[h] = std::move(record);
        return h;
    }
    void Put(LHANDLE h, std::shared_ptr<T> record) {
        std::lock_guard<std::mutex> lock(mutex_);
        records_[h] = std::move(record);
    }
    std::shared_ptr<T> Find(LHANDLE h) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = records_.find(h);
        return it == records_.end() ? nullptr : it->second;
    }
    std::shared_ptr<T> Remove(LHANDLE h) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = records_.find(h);
        if (it == records_.end())
            return nullptr;
        auto record = std::move(it->second);
        records_.erase(it);
        return record;
    }
    std::vector<std::shared_ptr<T>> Snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::shared_ptr<T>> all;
        all.reserve(records_.size());
        for (const auto& [h, record] : records_)
            all.push_back(record);
        return all;
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<LHANDLE, std::shared_ptr<T>> records_;
};

} // namespace pm
