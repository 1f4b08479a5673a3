#include "lib/work_in_flight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(WorkInFlight, WaitingEndsOnlyWhenTheLastWorkEnds) {
  WorkInFlight work;
  auto first = work.begin();
  auto second = work.begin();
  EXPECT_EQ(work.count(), 2u);
  EXPECT_FALSE(work.wait_until_idle(1ms));  // the bound ends a wait that would never end

  std::atomic<bool> submission_done = false;
  std::thread submission([&, ticket = std::move(first)]() mutable {
    submission_done = true;
    ticket.finish();
  });
  second.finish();
  EXPECT_TRUE(work.wait_until_idle(10min));
  EXPECT_TRUE(submission_done);
  submission.join();
  EXPECT_EQ(work.count(), 0u);
}

TEST(WorkInFlight, ARestartRequestedDuringASubmissionRunsAfterIt) {
  WorkInFlight work;
  TaskPool pool;
  MainThreadQueue main_thread;
  auto ticket = std::make_shared<WorkInFlight::Ticket>(work.begin());
  std::atomic<bool> submission_done = false;
  bool restarted = false;
  bool submission_done_at_restart = false;

  when_work_settled(work, 10min, pool, main_thread.poster(), [&] {
    restarted = true;
    submission_done_at_restart = submission_done;
  });
  // The submission answers from a worker while the main thread keeps serving.
  pool.spawn([&, ticket] {
    submission_done = true;
    ticket->finish();
  });
  ticket.reset();

  ASSERT_TRUE(main_thread.run_until([&] { return restarted; }, 10s));
  EXPECT_TRUE(submission_done_at_restart);
}

TEST(WorkInFlight, ARestartGoesAheadOnceTheBoundHasPassed) {
  WorkInFlight work;
  TaskPool pool;
  MainThreadQueue main_thread;
  auto stuck = work.begin();  // a call that never answers must not keep the program from restarting
  bool restarted = false;
  when_work_settled(work, 20ms, pool, main_thread.poster(), [&] { restarted = true; });
  ASSERT_TRUE(main_thread.run_until([&] { return restarted; }, 10s));
  EXPECT_EQ(work.count(), 1u);
}

}  // namespace
}  // namespace velmora
