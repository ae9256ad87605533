// Ends a model reset when the scope is left, also when an exception leaves it, so that a view is
// never left between beginResetModel and endResetModel. A model creates one right after its
// beginResetModel with a function that calls its endResetModel.
#pragma once

#include <functional>
#include <utility>

namespace qcl {

class ModelResetGuard {
public:
    explicit ModelResetGuard(std::function<void()> end) : _end(std::move(end)) {}
    ModelResetGuard(const ModelResetGuard&) = delete;
    ModelResetGuard& operator=(const ModelResetGuard&) = delete;
    ~ModelResetGuard() { _end(); }

private:
    std::function<void()> _end;
};

}  // namespace qcl
