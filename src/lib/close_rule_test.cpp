/*
 * Checks the close decision with plain callbacks, needing neither a window nor a database. One
 * test walks a table of outcomes, failed answers included; the other records which callbacks run
 * and in what order, since the outcome alone cannot show that.
 */
#include "lib/close_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// An empty optional becomes an error result, so one value can stand for yes, no or failure.
Result<bool> answer(std::optional<bool> value) {
  if (value) return *value;
  return fail_message("无法访问历史记录数据库。");
}

TEST(DecideClose, FollowsTasksSettingAndTrayHost) {
  struct Case {
    const char* name;
    std::optional<bool> active;    // nullopt: the question fails
    std::optional<bool> minimize;  // nullopt: the settings cannot be read
    TrayHost tray;
    CloseOutcome expected;
  };
  // The two failures lean opposite ways: a failed task query closes the window although the
  // setting is on, while unreadable settings keep the program running, as Hide with a tray host
  // and Iconify without.
  const std::vector<Case> cases = {
      {"no task, setting on", false, true, TrayHost::Present, CloseOutcome::Close},
      {"no task, settings unreadable", false, std::nullopt, TrayHost::Present, CloseOutcome::Close},
      {"task query fails", std::nullopt, true, TrayHost::Present, CloseOutcome::Close},
      {"task, setting on", true, true, TrayHost::Present, CloseOutcome::Hide},
      {"task, setting off", true, false, TrayHost::Present, CloseOutcome::Close},
      {"task, settings unreadable", true, std::nullopt, TrayHost::Present, CloseOutcome::Hide},
      {"task, setting on, no tray host", true, true, TrayHost::Absent, CloseOutcome::Iconify},
      {"task, settings unreadable, no tray host", true, std::nullopt, TrayHost::Absent, CloseOutcome::Iconify},
      {"task, setting off, no tray host", true, false, TrayHost::Absent, CloseOutcome::Close},
  };
  for (const auto& c : cases) {
    const CloseRuleInputs inputs{[&] { return answer(c.active); }, [&] { return answer(c.minimize); }};
    EXPECT_EQ(decide_close(inputs, c.tray), c.expected) << c.name;
  }
}

TEST(DecideClose, ReadsSettingsOnlyAfterFindingAnActiveTask) {
  std::vector<std::string> calls;
  const auto inputs_with = [&](bool active) {
    // The flag is copied because the parameter is gone once this lambda returns; the call list is
    // shared by reference so both callbacks append to it.
    return CloseRuleInputs{[&calls, active] {
                             calls.push_back("tasks");
                             return Result<bool>(active);
                           },
                           [&calls] {
                             calls.push_back("settings");
                             return Result<bool>(true);
                           }};
  };
  decide_close(inputs_with(false), TrayHost::Present);
  EXPECT_EQ(calls, (std::vector<std::string>{"tasks"}));
  // Emptied so the second run's order is judged alone.
  calls.clear();
  decide_close(inputs_with(true), TrayHost::Present);
  EXPECT_EQ(calls, (std::vector<std::string>{"tasks", "settings"}));
}

}  // namespace
}  // namespace velmora
