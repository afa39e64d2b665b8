#include "platform/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace platform {
namespace {

struct Owner {
  Event<int> Changed;
};

// Up to eight subscribers the raise copies onto the stack, beyond that onto the heap: both
// snapshots must see that the event has gone.
class EventOwnerDestroyedMidRaise : public ::testing::TestWithParam<int> {};

TEST_P(EventOwnerDestroyedMidRaise, LaterSubscribersAreNotCalled) {
  const int subscribers = GetParam();
  const int destroyer = (subscribers - 1) / 2;  // always with subscribers after it
  auto owner = std::make_unique<Owner>();
  std::vector<int> called;
  std::vector<Subscription> subscriptions;
  for (int i = 0; i < subscribers; ++i) {
    subscriptions.push_back(owner->Changed.Subscribe([&, i](int value) {
      called.push_back(i * 100 + value);
      if (i == destroyer) owner.reset();
    }));
  }

  owner->Changed.Raise(7);

  std::vector<int> expected;
  for (int i = 0; i <= destroyer; ++i) expected.push_back(i * 100 + 7);
  EXPECT_EQ(called, expected);
  EXPECT_EQ(owner, nullptr);
  subscriptions.clear();  // releasing after the event has gone is harmless
}

INSTANTIATE_TEST_SUITE_P(Counts, EventOwnerDestroyedMidRaise, ::testing::Values(2, 3, 8, 9, 20));

TEST(Event, SubscribersRunInOrderAndAReleasedOneIsSkippedInTheSameRaise) {
  Event<int&> event;
  std::vector<int> order;
  Subscription second;
  auto first = event.Subscribe([&](int& value) {
    order.push_back(1);
    ++value;
    second.Release();
  });
  second = event.Subscribe([&](int&) { order.push_back(2); });
  auto third = event.Subscribe([&](int& value) {
    order.push_back(3);
    ++value;
  });
  int value = 0;
  event.Raise(value);
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_EQ(value, 2);
  EXPECT_EQ(event.SubscriberCount(), 2u);
}

}  // namespace
}  // namespace platform
