#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

#include "core/shell.h"

namespace velmaro::inline core {

// The application handle that command entries hand to bodies as `app`.
using AppHandle = std::shared_ptr<DesktopShell>;

// The objects registered at setup and looked up by type for the rest of the run
// (`AppState`, `TailscaleBridgeManager`, `RelayStreamManager`), plus the
// application handle. Written during setup, read by every command entry from
// any thread.
class ManagedState {
 public:
  void set_app(AppHandle app) {
    std::unique_lock lock(mutex_);
    app_ = std::move(app);
  }

  AppHandle app() const {
    std::shared_lock lock(mutex_);
    return app_;
  }

  // Registers `object` under its type. A type registered before keeps its first
  // object; returns whether `object` was taken.
  template <class T>
  bool manage(std::shared_ptr<T> object) {
    std::unique_lock lock(mutex_);
    return objects_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
  }

  // The object registered under `T`, or null before it is registered.
  template <class T>
  std::shared_ptr<T> find() const {
    std::shared_lock lock(mutex_);
    auto it = objects_.find(std::type_index(typeid(T)));
    if (it == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // Forgets the handle and every object, as at the start of a run. Tasks that
  // already took an object keep their own reference.
  void clear() {
    std::unique_lock lock(mutex_);
    app_.reset();
    objects_.clear();
  }

 private:
  mutable std::shared_mutex mutex_;
  AppHandle app_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

// The one registry of the process, the one the dispatcher reads.
ManagedState& managed_state();

}  // namespace velmaro::core
