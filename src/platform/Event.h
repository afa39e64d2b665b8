// Ordered multi-subscriber events. Subscribers run in the order they subscribed. A Subscription
// unsubscribes when it is released or destroyed; it may outlive the event. A handler may
// subscribe or unsubscribe (itself or others) while the event is being raised: a handler
// removed during a raise is not called afterwards, one added during a raise waits for the next.
// By-reference argument types (bool&) pass through to every handler. A handler that destroys
// the event (its owner) ends the raise: no later subscriber is called.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept : unsubscribe_(std::exchange(other.unsubscribe_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Release();
      unsubscribe_ = std::exchange(other.unsubscribe_, {});
    }
    return *this;
  }
  ~Subscription() { Release(); }

  void Release() {
    if (unsubscribe_) std::exchange(unsubscribe_, {})();
  }
  bool Active() const { return static_cast<bool>(unsubscribe_); }

 private:
  std::function<void()> unsubscribe_;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  // A handler may destroy the event's owner while it is being raised: switching every entry
  // off here makes the raise's snapshot skip the subscribers still to come.
  ~Event() {
    for (const auto& entry : *entries_) entry->active = false;
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  [[nodiscard]] Subscription Subscribe(Handler handler) {
    auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
    entries_->push_back(entry);
    std::weak_ptr<List> list = entries_;
    std::weak_ptr<Entry> weakEntry = entry;
    return Subscription([list, weakEntry] {
      auto target = weakEntry.lock();
      if (!target) return;
      target->active = false;
      if (auto owner = list.lock()) {
        std::erase(*owner, target);
      }
    });
  }

  // Calls every subscriber in order. Entries are held by a snapshot so that a handler that
  // releases subscriptions (even its own) does not pull the running handler from under itself.
  // For the usual few subscribers the snapshot lives on the stack: the serial poll raises an
  // event on every tick and must not allocate.
  void Raise(Args... args) const {
    constexpr std::size_t kInlineSnapshot = 8;
    const std::size_t count = entries_->size();
    if (count <= kInlineSnapshot) {
      std::array<std::shared_ptr<Entry>, kInlineSnapshot> snapshot;
      std::copy(entries_->begin(), entries_->end(), snapshot.begin());
      for (std::size_t i = 0; i < count; ++i) {
        if (snapshot[i]->active) snapshot[i]->handler(args...);
      }
      return;
    }
    const List snapshot = *entries_;
    for (const auto& entry : snapshot) {
      if (entry->active) entry->handler(args...);
    }
  }

  std::size_t SubscriberCount() const { return entries_->size(); }

 private:
  struct Entry {
    Handler handler;
    bool active;
  };
  using List = std::vector<std::shared_ptr<Entry>>;
  std::shared_ptr<List> entries_ = std::make_shared<List>();
};

}  // namespace platform
