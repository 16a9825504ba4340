// Lets a start that fails midway give back what it had taken. It lives in one function, on one thread.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "support/thread.h"

namespace morvik {

// Releases everything it was given, last first, unless commit was called.
class Rollback : thread::Pinned {
public:
    ~Rollback() {
        for (auto step = undo.rbegin(); step != undo.rend(); ++step) (*step)();
    }

    // For a resource that is already initialised.
    template <class Resource>
    void adopt(Resource& resource) {
        undo.emplace_back([&resource] { resource.release(); });
    }

    template <class Resource>
    [[nodiscard]] bool initialize(Resource& resource) {
        if (resource.initialize() != 0) return false;
        adopt(resource);
        return true;
    }

    template <class T>
    [[nodiscard]] bool initialize(thread::RW_lock_varable<T>& variable, T value) {
        if (variable.initialize(std::move(value)) != 0) return false;
        adopt(variable.rw_lock);
        return true;
    }

    void commit() { undo.clear(); }

private:
    std::vector<std::function<void()>> undo;
};

}  // namespace morvik
