/*
 * Checks the command surface from the caller's side: a name and JSON arguments go in, and the
 * tests compare the answer's text and whether it resolved. The first tests run the real table over
 * a default-built AppState, where even a well-formed call ends in a rejection, so the text of the
 * refusal shows how far the call got. The boundary tests swap in a small table whose bodies
 * resolve, fail, throw or block, to pin down threads, lanes and call order. The blocking bodies
 * share a global log and a promise, which must be reset before each round and only while no body
 * is running.
 */
#include "lib/commands.h"

#include <future>
#include <mutex>
#include <thread>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "lib/headless.h"
#include "records/settings.h"
#include "support/settings_text.h"

namespace velmora {
namespace {

// A rejection arrives as a JSON string, so the expected text goes through the same writer to gain
// its quotes and escapes. The bare word gone, for instance, is compared with its surrounding
// quotation marks.
std::string rejection(std::string text) { return write_json(Json(std::move(text))); }

// GoogleTest builds a new fixture object for each test, so each one gets its own AppState and
// caller and no state carries over between them.
class CommandSurface : public ::testing::Test {
 protected:
  HeadlessCaller caller{std::make_shared<AppState>()};
};

// Order is pinned as well as size: indexes 0, 13, 47 and 63 are checked by name, so an entry
// inserted or moved ahead of one of them shows up here. Adding a command means raising both 64s,
// and the 31 too if it takes the Async path.
TEST_F(CommandSurface, TableHasSixtyFourUniqueNamesInRegistrationOrder) {
  const auto& names = command_names();
  ASSERT_EQ(names.size(), 64u);
  EXPECT_EQ(names.front(), "bootstrap_app");
  EXPECT_EQ(names[13], "test_seedance_connection");
  EXPECT_EQ(names[47], "submit_video");
  EXPECT_EQ(names.back(), "list_image_works");
  // The set drops duplicates, so it keeps 64 elements only if no name occurs twice.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 64u);
  std::size_t async_count = 0;
  for (const auto& entry : command_table()) async_count += entry.path == CommandPath::Async;
  EXPECT_EQ(async_count, 31u);
}

TEST_F(CommandSurface, NamesMatchExactly) {
  // Near misses: a changed capital, a trailing or leading space, a mere prefix and nothing at all.
  // Lookup must not trim, fold case or complete a name. The refusal quotes the name untouched, so
  // the empty one leaves two spaces between "Command" and "not".
  for (std::string name : {"Bootstrap_app", "bootstrap_app ", "bootstrap", " bootstrap_app", ""}) {
    auto answer = caller.call(name);
    EXPECT_FALSE(answer.resolved());
    EXPECT_EQ(answer.json, rejection("Command " + name + " not found"));
  }
}

// Each row ends in a rejection, so the wording tells the stage: text starting with "invalid args"
// comes from decoding, and other text comes from a body that ran because decoding had succeeded.
TEST_F(CommandSurface, ArgumentDecodingFollowsTheKindRules) {
  struct Case {
    const char* command;
    const char* arguments;
    std::string answer;
  };
  // Null is judged per argument: maxVideoSizeMb may be absent or null and project may be null, but
  // id may not, and a missing project is refused although a null one passes. Numbers fail in two
  // ways: -1 is an integer outside u64 and so an invalid value, while 2.5 is not an integer and so
  // an invalid type. 256 is one past the largest u8.
  const std::vector<Case> cases = {
      {"delete_task", R"({"id":"t1"})",
       rejection("invalid args `deleteFiles` for command `delete_task`: command delete_task missing required key deleteFiles")},
      {"delete_task", R"({"id":null,"deleteFiles":true})",
       rejection("invalid args `id` for command `delete_task`: invalid type: null, expected a string")},
      // Decoded, unknown keys ignored: the body runs and asks for the signed-in account.
      {"favorite_image_work", R"({"id":"t1","favorite":true,"ignored":[1,2]})", rejection("请先登录 Velmora 账号。")},
      // Decoded: the body runs and looks for the file.
      {"inspect_media", R"({"paths":["/a"]})", rejection("文件操作失败：No such file or directory")},
      {"inspect_media", R"({"paths":["/a"],"maxVideoSizeMb":null})", rejection("文件操作失败：No such file or directory")},
      {"inspect_media", R"({"paths":["/a"],"maxVideoSizeMb":-1})",
       rejection("invalid args `maxVideoSizeMb` for command `inspect_media`: invalid value: integer `-1`, expected u64")},
      {"inspect_media", R"({"paths":["/a"],"maxVideoSizeMb":2.5})",
       rejection("invalid args `maxVideoSizeMb` for command `inspect_media`: invalid type: floating point `2.5`, expected u64")},
      {"inspect_media", R"({"paths":["/a",3]})",
       rejection("invalid args `paths` for command `inspect_media`: invalid type: integer `3`, expected a string")},
      {"import_clipboard_images", R"({"files":[{"name":"x","bytes":[256]}]})",
       rejection("invalid args `files` for command `import_clipboard_images`: invalid value: integer `256`, expected u8")},
      // Decoded: the body runs and asks for the settings, which this caller has no database for.
      {"save_canvas_project", R"({"project":null})", rejection("数据库错误：the database is not open")},
      {"save_canvas_project", R"({})",
       rejection("invalid args `project` for command `save_canvas_project`: command save_canvas_project missing required key project")},
      // The first failing argument ends the call; later ones are not read.
      {"service_secret_statuses", R"({"serviceIds":"x"})",
       rejection("invalid args `serviceIds` for command `service_secret_statuses`: invalid type: string \"x\", expected a sequence")},
  };
  for (const auto& c : cases) {
    auto answer = caller.call(c.command, c.arguments);
    EXPECT_FALSE(answer.resolved());
    EXPECT_EQ(answer.json, c.answer) << c.command << " " << c.arguments;
  }
}

// A state built without set-up still holds a keychain and an HTTP client: the keychain refuses every call, and
// the commands that reach the shared services answer an error instead of following a missing one.
TEST_F(CommandSurface, AStateWithoutSetUpAnswersErrorsInsteadOfReachingMissingServices) {
  AppState bare;
  // Generic, so that it takes outcomes with different success types. A success becomes "answered",
  // which cannot equal the expected refusal, so an unexpected success fails the comparison instead
  // of reading an error that is not there.
  const auto answer_text = [](const auto& outcome) {
    return outcome ? std::string("answered") : app_error_text(outcome.error());
  };
  for (const auto& [operation, answer] : std::vector<std::pair<const char*, std::string>>{
           {"set", answer_text(bare.secrets->set_secret("a", "s"))},
           {"get", answer_text(bare.secrets->get_secret("a"))},
           {"delete", answer_text(bare.secrets->delete_secret("a"))},
       }) {
    EXPECT_EQ(answer, "系统凭据错误：the keychain is not available") << operation;
  }

  // Only the rejection counts for these rows, not its wording, so the services may reword their
  // errors without touching this test.
  for (const auto& [command, arguments] : std::vector<std::pair<const char*, const char*>>{
           {"search_felo", R"({"query":"q"})"},
           {"query_wallet_balance", R"({"expectedAccountId":"u-1"})"},
           {"refresh_image_work_costs", "{}"},
           {"store_service_secret", R"({"serviceId":"s","value":"k","expectedAccountId":"u-1"})"},
       }) {
    EXPECT_FALSE(caller.call(command, arguments).resolved()) << command;
  }
}

TEST_F(CommandSurface, SurfaceRecordsAcceptTheirSpellings) {
  // Both strings are object members without the outer braces, so a row can append one more member,
  // with its own leading comma, and then close the object.
  const std::string base =
      R"("reference":{"id":"r","name":"a.png","path":"/a.png","kind":"image","size":1},"prompt":"p","size":"1:1","resolution":"1k")";
  const std::string storyboard = R"("references":[],"prompt":"p","size":"1:1","resolution":"1k")";
  struct Case {
    std::string command;
    std::string arguments;
    bool accepted;
  };
  // A record may be an object, whose extra keys are ignored, or an array with one element per
  // field: expansion takes [1,2,3,4] but not three or five elements, and an object lacking imageY
  // is refused. layerAiAction takes a bare name or a one-key object holding null, so "erase" and
  // {"erase":null} pass, while a payload of 1, two keys, no key, an unknown name or an array do
  // not. The count may be 255 but not 300.
  const std::vector<Case> cases = {
      {"generate_storyboard_images", "{" + storyboard + R"(,"count":255})", true},
      {"generate_storyboard_images", "{" + storyboard + R"(,"count":300})", false},
      {"process_reference_image", R"({"reference":{},"prompt":"p","size":"1:1","resolution":"1k"})", false},
      {"process_reference_image", "{" + base + R"(,"expansion":[1,2,3]})", false},
      {"process_reference_image", "{" + base + R"(,"expansion":[1,2,3,4]})", true},
      {"process_reference_image", "{" + base + R"(,"expansion":[1,2,3,4,5]})", false},
      {"process_reference_image",
       "{" + base + R"(,"expansion":{"canvasWidth":1,"canvasHeight":2,"imageX":3,"imageY":4,"more":5}})", true},
      {"process_reference_image", "{" + base + R"(,"expansion":{"canvasWidth":1,"canvasHeight":2,"imageX":3}})", false},
      {"process_reference_image", "{" + base + R"(,"expansion":[1,2,3,-4]})", false},
      {"process_reference_image", "{" + base + R"(,"layerAiAction":"erase"})", true},
      {"process_reference_image", "{" + base + R"(,"layerAiAction":{"erase":null}})", true},
      {"process_reference_image", "{" + base + R"(,"layerAiAction":null})", true},
      {"process_reference_image", "{" + base + "}", true},
      {"process_reference_image", "{" + base + R"(,"layerAiAction":{"erase":1}})", false},
      {"process_reference_image", "{" + base + R"(,"layerAiAction":{"erase":null,"modify":null}})", false},
      {"process_reference_image", "{" + base + R"(,"layerAiAction":{}})", false},
      {"process_reference_image", "{" + base + R"(,"layerAiAction":"blur"})", false},
      {"process_reference_image", "{" + base + R"(,"layerAiAction":["erase"]})", false},
      {"analyze_image_reverse", R"({"frame":["/f.png",2],"frameIndex":0,"visualModel":"m","promptTemplate":"t"})", true},
      {"analyze_image_reverse", R"({"frame":{"path":"/f.png","timestamp":1.5,"x":0},"frameIndex":0,"visualModel":"m","promptTemplate":"t"})", true},
      {"analyze_image_reverse", R"({"frame":["/f.png"],"frameIndex":0,"visualModel":"m","promptTemplate":"t"})", false},
      {"analyze_image_reverse", R"({"frame":{"path":"/f.png"},"frameIndex":0,"visualModel":"m","promptTemplate":"t"})", false},
  };
  for (const auto& c : cases) {
    auto answer = caller.call(c.command, c.arguments);
    EXPECT_FALSE(answer.resolved());
    // A built command gets past decoding and fails later for its own reasons (here: no keychain).
    const bool decoded = answer.json.find("invalid args `") == std::string::npos;
    // This checks both directions: a refused row must carry the decoding prefix and an accepted
    // row must not. The printed answer shows which refusal came back.
    EXPECT_EQ(decoded, c.accepted) << c.command << " " << c.arguments << " -> " << answer.json;
  }
}

TEST(ArgumentRecords, FrameTimestampBecomesAFloat) {
  // The array form fills path first and timestamp second. The timestamp is written as the integer
  // 2 on purpose, to show that a whole number is accepted for a floating-point field.
  auto frame = decode_json<ReverseFrameInput>(*parse_json(R"(["/f.png",2])"));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->path, "/f.png");
  EXPECT_EQ(frame->timestamp, 2.0);
  // JSON cannot express infinity, so the writer is expected to put null. The exact text also pins
  // the order of the keys.
  ReverseFrameAnalysisResult result{3, std::numeric_limits<double>::infinity(), "p"};
  EXPECT_EQ(write_record(result), R"({"frameIndex":3,"timestamp":null,"prompt":"p"})");
}

// Command arguments are read by the command surface's argument reader with the record's own reader; its
// refusals name the key and the command.
TEST(SettingsArgument, RefusalsNameTheKeyAndTheCommand) {
  const CallArguments missing = *parse_json(R"({"expectedAccountId":"u"})");
  EXPECT_EQ(Arguments("save_settings", missing).get<AppSettings>("settings").error().message(),
            "invalid args `settings` for command `save_settings`: command save_settings missing required key settings");

  // The bad value sits inside the record, at concurrency, yet the refusal names the outer
  // argument, settings. Callers see which argument failed and why, but not the inner key.
  const CallArguments bad = *parse_json(R"({"settings":)" + testing::required_only_with("concurrency", "256") + "}");
  EXPECT_EQ(Arguments("save_settings", bad).get<AppSettings>("settings").error().message(),
            "invalid args `settings` for command `save_settings`: invalid value: integer `256`, expected u8");

  // The same record decodes under a different command name, so reading it is not tied to
  // save_settings.
  const CallArguments good = *parse_json(R"({"settings":)" + std::string(testing::kRequiredOnly) + "}");
  EXPECT_TRUE(Arguments("optimize_prompt", good).get<AppSettings>("settings"));
}

// A table of our own, to reach the boundary rules with bodies that resolve, fail and throw.
Result<Json> answers_null(CommandContext&, const Arguments&) { return Json(nullptr); }
// Throws instead of returning a failure, to show that the boundary itself turns an exception into
// an answer.
Result<Json> throws(CommandContext&, const Arguments&) { throw std::runtime_error("boom"); }
// VL_TRY leaves the body with the decoding error when count is missing or outside 0 to 255, so 7
// is echoed and 300 becomes a refusal.
Result<Json> echoes_count(CommandContext&, const Arguments& args) {
  auto count = VL_TRY(args.get<std::uint8_t>("count"));
  return Json(count);
}
Result<Json> fails_with_file_error(CommandContext&, const Arguments&) { return fail(AppError::File("gone")); }
// The event goes out before the body returns, so a caller that already holds the answer can look
// for it.
Result<Json> emits(CommandContext& context, const Arguments&) {
  context.emit("image-library-changed", Json("acct"));
  return Json(true);
}

// Ordered bodies note when they start and end; the first waits until the test lets it go.
std::mutex g_ordered_mutex;
// Written by the lane's thread and read by the test's thread, so each access holds
// g_ordered_mutex.
std::vector<std::string> g_ordered_log;
// A promise hands out its future once and can be set once, so the test puts a new one here for
// each round.
std::promise<void> g_release_first;
Result<Json> logs_in_order(CommandContext&, const Arguments& args) {
  const auto count = VL_TRY(args.get<std::uint8_t>("count"));
  {
    std::lock_guard lock(g_ordered_mutex);
    g_ordered_log.push_back("start " + std::to_string(count));
  }
  // The lock has been released by now. Waiting with it held would block the test thread when it
  // reads the log, and the release would never come. Only count 1 waits, so get_future is called
  // once per promise; a second call would throw.
  if (count == 1) g_release_first.get_future().wait();
  std::lock_guard lock(g_ordered_mutex);
  g_ordered_log.push_back("end " + std::to_string(count));
  return Json(count);
}

// One logging body is registered under three paths, so the same log can judge each lane.
// ordered_quick runs on the Ordered path without touching that log, and throws appears under both
// Sync and Async because each path has to contain exceptions.
const CommandEntry kTestTable[] = {
    {"ordered", CommandPath::Ordered, &logs_in_order},
    {"sync_in_order", CommandPath::Sync, &logs_in_order},
    {"keychain_in_order", CommandPath::Keychain, &logs_in_order},
    {"ordered_quick", CommandPath::Ordered, &echoes_count},
    {"answers_null", CommandPath::Sync, &answers_null},
    {"throws_sync", CommandPath::Sync, &throws},
    {"throws_async", CommandPath::Async, &throws},
    {"echo_async", CommandPath::Async, &echoes_count},
    {"file_error", CommandPath::Sync, &fails_with_file_error},
    {"emits", CommandPath::Async, &emits},
};

TEST(CommandBoundary, AnswersValuesFailuresAndStrayExceptions) {
  HeadlessCaller caller(std::make_shared<AppState>(), kTestTable);
  // Null is a proper value here: the call resolves with the text null and is not taken for a
  // failure or a missing answer.
  auto null_answer = caller.call("answers_null");
  EXPECT_TRUE(null_answer.resolved());
  EXPECT_EQ(null_answer.json, "null");

  // The text "boom" must not reach the user; both paths answer with the same general message
  // instead.
  for (const char* name : {"throws_sync", "throws_async"}) {
    auto answer = caller.call(name);
    EXPECT_FALSE(answer.resolved());
    EXPECT_EQ(answer.json, rejection("程序内部错误，请重试。")) << name;
  }
  EXPECT_EQ(caller.call("file_error").json, rejection("文件操作失败：gone"));
  EXPECT_EQ(caller.call("echo_async", R"({"count":7})").json, "7");
  EXPECT_EQ(caller.call("emits").json, "true");
  // ASSERT rather than EXPECT, because the next check indexes the list and must not run on an
  // empty one.
  ASSERT_EQ(caller.events().size(), 1u);
  EXPECT_EQ(caller.events()[0].first, "image-library-changed");
}

TEST(CommandBoundary, NoCommandIsAnsweredOnTheCallingThread) {
  auto state = std::make_shared<AppState>();
  CommandDispatcher dispatcher(state, std::make_shared<TaskPool>(), nullptr, kTestTable);
  const auto caller_thread = std::this_thread::get_id();

  // A bad argument is reported from the command's task too, after dispatch has returned.
  for (const auto& [name, arguments, expected] :
       {std::tuple{"answers_null", Json::object(), std::string("null")},
        std::tuple{"echo_async", Json{{"count", 300}},
                   rejection("invalid args `count` for command `echo_async`: invalid value: integer `300`, expected u8")}}) {
    // The callback holds this local promise by reference. The get() below waits until the callback
    // has set it, and the recorded thread id is the one the answer was delivered on.
    std::promise<std::pair<std::thread::id, CommandAnswer>> answered;
    ASSERT_TRUE(dispatcher.dispatch_command(name, arguments, [&](CommandAnswer answer) {
      answered.set_value({std::this_thread::get_id(), std::move(answer)});
    }));
    const auto [thread, answer] = answered.get_future().get();
    EXPECT_NE(thread, caller_thread) << name;
    EXPECT_EQ(answer.json, expected) << name;
  }

  // An unknown name is reported by the return value alone: dispatch answers false and must not
  // call the callback, which would fail the test.
  EXPECT_FALSE(dispatcher.dispatch_command("missing", Json::object(), [](CommandAnswer) { FAIL(); }));
}

// Every lane keeps call order; a body held on one holds up neither another lane nor the pool. A keychain call
// that does not answer leaves the Sync lane (the settings save) free.
TEST(CommandBoundary, EachLaneRunsOffTheCallingThreadOneAtATimeInCallOrder) {
  // Each pair names a command to hold and one from a different lane that must still finish
  // meanwhile: Sync runs beside a held Ordered or Keychain body, and Ordered beside a held Sync
  // body.
  for (const auto& [held, other] : {std::pair{"ordered", "answers_null"}, std::pair{"sync_in_order", "ordered_quick"},
                                    std::pair{"keychain_in_order", "answers_null"}}) {
    SCOPED_TRACE(held);
    {
      std::lock_guard lock(g_ordered_mutex);
      g_ordered_log.clear();
    }
    // Must come before the first dispatch, since the held body takes its future from this global.
    // The earlier round has collected all its answers by then, so no body still uses the old
    // promise.
    g_release_first = std::promise<void>();
    CommandDispatcher dispatcher(std::make_shared<AppState>(), std::make_shared<TaskPool>(), nullptr, kTestTable);
    std::vector<std::promise<CommandAnswer>> answers(3);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(dispatcher.dispatch_command(held, Json{{"count", static_cast<unsigned>(i + 1)}},
                                              [&answers, i](CommandAnswer a) { answers[i].set_value(std::move(a)); }));
    }
    // All three calls returned while the first body is still held: the caller's thread never waits on them.
    const auto started = [] {
      std::lock_guard lock(g_ordered_mutex);
      return !g_ordered_log.empty();
    };
    // Polls every 5 ms, for about 5 seconds at most. If the first body never starts, the loop just
    // ends and the log comparison further down reports it.
    for (int waited = 0; !started() && waited < 5000; waited += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::promise<CommandAnswer> other_answer;
    ASSERT_TRUE(dispatcher.dispatch_command(other, Json{{"count", 9u}},
                                            [&](CommandAnswer a) { other_answer.set_value(std::move(a)); }));
    auto other_future = other_answer.get_future();
    EXPECT_EQ(other_future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(other_future.get().resolved());
    ASSERT_TRUE(dispatcher.dispatch_command("echo_async", Json{{"count", 9u}}, [](CommandAnswer) {}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a second body to start, were it allowed
    {
      std::lock_guard lock(g_ordered_mutex);
      // Three calls were dispatched, yet only the first has started; 2 and 3 must still be queued
      // behind it.
      EXPECT_EQ(g_ordered_log, std::vector<std::string>{"start 1"});
    }
    // A held Sync or Keychain body makes finish_sync_commands run out of its 50 ms and return
    // false. No such expectation is made for the Ordered lane.
    if (std::string_view(held) != "ordered") {
      EXPECT_FALSE(dispatcher.finish_sync_commands(std::chrono::milliseconds(50)));
    }
    g_release_first.set_value();
    // Waiting for all three answers comes before the final log check, so each body has written its
    // end line by then.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(answers[i].get_future().get().json, std::to_string(i + 1));
    EXPECT_TRUE(dispatcher.finish_sync_commands(std::chrono::seconds(30)));
    // Declared after the dispatcher, so it is destroyed first and the mutex is free again when the
    // dispatcher goes away.
    std::lock_guard lock(g_ordered_mutex);
    // Each end stands before the next start, which shows that bodies never overlapped, and the
    // rising counts show call order.
    EXPECT_EQ(g_ordered_log,
              (std::vector<std::string>{"start 1", "end 1", "start 2", "end 2", "start 3", "end 3"}));
  }
}

TEST(CommandBoundary, RawBytesPayloadIsRefusedForTheFirstArgument) {
  auto state = std::make_shared<AppState>();
  CommandDispatcher dispatcher(state, std::make_shared<TaskPool>(), nullptr, kTestTable);
  std::promise<CommandAnswer> answer;
  // Dispatch takes the bytes payload, and the refusal arises when the body asks for its first
  // argument. That is why the message can name count, and why it arrives through the callback.
  dispatcher.dispatch_command("echo_async", RawBytes{{1, 2}}, [&](CommandAnswer a) { answer.set_value(std::move(a)); });
  EXPECT_EQ(answer.get_future().get().json,
            rejection("command echo_async expected a value for key count but the IPC call used a bytes payload"));
}

}  // namespace
}  // namespace velmora
