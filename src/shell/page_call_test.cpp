/*
 * Drives CallRouter through a real dispatcher and a small table of test commands, then looks at
 * what each call left behind: the answer, the writable paths, the showable files and the count of
 * running work. The fixture's route() blocks until the answer arrives, so most tests read as plain
 * sequences; the work-counting test calls the router directly where a call has to stay open. The
 * last two tests need no router and check the reply encoding and the cutting of a call's text.
 */
#include "shell/page_call.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include "lib/app_state.h"
#include "lib/command_table.h"

namespace velmora {
namespace {

// Hands back its "value" argument unchanged, so a test can see what the router made of the
// arguments. Its table entry declares no grant.
Result<Json> echo_value(CommandContext&, const Arguments& args) { return args.get<Json>("value"); }

Result<Json> export_path(CommandContext&, const Arguments& args) {
  auto name = VL_TRY(args.get<std::string>("projectName"));
  if (name.empty()) return fail_message("no name");
  if (name == "relative") return Json("relative.mp4");  // names no one file: it cannot be granted
  return Json((std::filesystem::temp_directory_path() / (name + ".mp4")).string());
}

// Saves nothing; answers a key frame at the path it was given, or fails for an empty one.
Result<Json> saved_frame(CommandContext&, const Arguments& args) {
  auto path = VL_TRY(args.get<std::string>("path"));
  if (path.empty()) return fail_message("no frame");
  return Json{{"id", "f1"}, {"path", path}, {"kind", "image"}};
}

// The edit projects as a store would answer them: the ones the test gave.
Result<Json> stored_edit_projects(CommandContext&, const Arguments& args) { return args.get<Json>("projects"); }

// A submission that runs until the test lets it finish.
std::promise<void> submission_may_finish;
Result<Json> slow_submission(CommandContext&, const Arguments&) {
  // A promise hands out its future only once, and a second get_future throws, so this command can
  // run only once per process.
  submission_may_finish.get_future().wait();
  return Json("submitted");
}

// The grants are the ones the program's own entries declare; the names are free.
const CommandEntry kTable[] = {
    {"echo_value", CommandPath::Sync, echo_value},
    {"export_path", CommandPath::Sync, export_path, nullptr, CommandGrant::WriteAnsweredPath},
    {"slow_submission", CommandPath::Async, slow_submission},
    {"saved_frame", CommandPath::Sync, saved_frame, nullptr, CommandGrant::ShowAnsweredFile},
    // The layer editor's composites and processed images answer with the file they wrote, as a key frame does.
    {"saved_composite", CommandPath::Sync, saved_frame, nullptr, CommandGrant::ShowAnsweredFile},
    {"processed_image", CommandPath::Sync, saved_frame, nullptr, CommandGrant::ShowAnsweredFile},
    {"edit_projects", CommandPath::Sync, stored_edit_projects, nullptr, CommandGrant::ShowProjectAssets},
    {"canvas_projects", CommandPath::Sync, stored_edit_projects, nullptr, CommandGrant::ShowCanvasNodeMedia},
    {"image_works", CommandPath::Sync, stored_edit_projects, nullptr, CommandGrant::ShowImageWorkReferences},
};

// Each test gets its own dispatcher, scope and router. Work tracking and the media list stay unset
// until a test sets them, and the router then skips those steps.
class Routing : public ::testing::Test {
 protected:
  Routing() {
    operations.add("plugin:test|hello", [this](const PageCall& call, AnswerSink answer) {
      shell_calls.push_back(call.name);
      answer(resolved_answer("hi"));
    });
  }

  // Routes one call and waits for its answer. The promise is shared because an AnswerSink has to
  // be copyable and a promise is not, and because a sink that answers after the timeout still
  // needs a live promise. A second answer to the same call would make set_value throw.
  CommandAnswer route(std::string name, Json arguments, Attachments attachments = {}) {
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto answer = answered->get_future();
    router.route(PageCall{std::move(name), std::move(arguments), std::move(attachments)},
                 [answered](CommandAnswer result) { answered->set_value(std::move(result)); });
    // The limit turns a lost answer into a failed test instead of a hang. The rejection returned
    // below is valid JSON text, so the caller's checks can go on.
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the call was never answered";
      return CommandAnswer{CommandAnswer::Outcome::Rejected, "\"unanswered\""};
    }
    return answer.get();
  }

  // The order of these members matters: the dispatcher is built from pool, and the router keeps
  // references to the dispatcher, operations and scope, so it comes after them and is destroyed
  // before them.
  std::shared_ptr<TaskPool> pool = std::make_shared<TaskPool>();
  CommandDispatcher dispatcher{std::make_shared<AppState>(), pool, [](std::string_view, const Json&) {}, kTable};
  ShellOperations operations;
  PageWriteScope scope;
  CallRouter router{dispatcher, operations, scope};
  std::vector<std::string> shell_calls;
};

TEST_F(Routing, ShellOperationsAnswerByTheirOwnNamesAndUnknownNamesGetTheNotFoundText) {
  EXPECT_EQ(route("plugin:test|hello", Json::object()).json, "\"hi\"");
  EXPECT_EQ(shell_calls, std::vector<std::string>{"plugin:test|hello"});

  // Both lookups are exact, so a trailing space or a capital letter makes an unknown name. The two
  // "plugin:" names fail in the shell's own lookup and the other two in the dispatcher, yet all
  // get the same text.
  for (const char* name : {"plugin:test|other", "plugin:test|hello ", "nope", "Echo_value"}) {
    const auto answer = route(name, Json::object());
    EXPECT_FALSE(answer.resolved()) << name;
    EXPECT_EQ(answer.json, write_json(Json("Command " + std::string(name) + " not found")));
  }
  // Still the one call from the start: no failed lookup ran the hello operation.
  EXPECT_EQ(shell_calls.size(), 1u);
}

TEST_F(Routing, ProgramCommandsGetTheirArgumentsAndBinaryMembersAsByteArrays) {
  EXPECT_EQ(route("echo_value", {{"value", {{"a", 1}}}}).json, R"({"a":1})");

  // The arguments must be an object, even an empty one, because attachments are merged only into
  // an object. The bytes then arrive as numbers from 0 to 255.
  Attachments attachments;
  attachments.emplace("value", std::vector<unsigned char>{0, 7, 255});
  EXPECT_EQ(route("echo_value", Json::object(), std::move(attachments)).json, "[0,7,255]");
}

TEST_F(Routing, TheProposedExportPathBecomesWritableOnlyWhenTheCommandSucceeds) {
  const std::string film = (std::filesystem::temp_directory_path() / "cut.mp4").string();
  EXPECT_FALSE(scope.allows(film));

  // A rejected answer passes through the router without touching the scope.
  EXPECT_FALSE(route("export_path", {{"projectName", ""}}).resolved());
  EXPECT_FALSE(scope.allows(film));

  const auto answer = route("export_path", {{"projectName", "cut"}});
  ASSERT_TRUE(answer.resolved());
  EXPECT_EQ(answer.json, write_json(Json(film)));
  EXPECT_TRUE(scope.allows(film));
  // The grant covers the one file, not other paths that begin with its name.
  EXPECT_FALSE(scope.allows(film + ".other"));

  // The command itself succeeds here; the router replaces its answer with a rejection because the
  // scope would not take the path. The page therefore never receives a path it may not write.
  const auto refused = route("export_path", {{"projectName", "relative"}});
  EXPECT_FALSE(refused.resolved());
  EXPECT_EQ(refused.json, write_json(Json("无法授权写入剪辑成片：the path cannot be resolved to one file")));
}

TEST_F(Routing, AReopenedEditProjectMayShowItsOwnRegularFilesOnly) {
  MediaAllowList shown;
  // The router keeps only a pointer to the list, so nothing may be routed once shown has gone out
  // of scope.
  router.show_saved_media(shown);
  const auto folder = std::filesystem::temp_directory_path() / "velmora-edit-assets";
  // Makes album.mp4 a folder: its name looks like a film, but it is no regular file. The parent
  // folder is created along with it.
  std::filesystem::create_directories(folder / "album.mp4");
  { std::ofstream(folder / "clip.mp4") << "film"; }
  // A link left by an interrupted run would make create_symlink throw.
  std::filesystem::remove(folder / "shortcut.mp4");
  std::filesystem::create_symlink(folder / "clip.mp4", folder / "shortcut.mp4");
  const auto asset = [](const std::filesystem::path& path) { return Json{{"reference", {{"path", path.string()}}}}; };
  // The first project mixes a real file with a folder, a missing file and a null reference; the
  // second names a link to the real file and a device; the third has no list at all. Odd entries
  // are skipped one by one and do not stop the entries around them.
  const Json projects = Json::array(
      {Json{{"id", "p1"}, {"assets", Json::array({asset(folder / "clip.mp4"), asset(folder / "album.mp4"),
                                                   asset(folder / "gone.mp4"), Json{{"reference", nullptr}}})}},
       Json{{"id", "p2"}, {"assets", Json::array({asset(folder / "shortcut.mp4"), asset("/dev/null")})}},
       Json{{"id", "p3"}, {"assets", "not a list"}}});

  EXPECT_FALSE(shown.allows(std::filesystem::weakly_canonical(folder / "clip.mp4")));  // not before the projects load
  // The grants are made before the answer is passed on, so the list is complete when route()
  // returns.
  ASSERT_TRUE(route("edit_projects", {{"projects", projects}}).resolved());
  EXPECT_TRUE(shown.allows(std::filesystem::weakly_canonical(folder / "clip.mp4")));
  EXPECT_FALSE(shown.allows(std::filesystem::weakly_canonical(folder / "album.mp4")));
  // weakly_canonical accepts a path whose last part does not exist, where canonical would throw.
  EXPECT_FALSE(shown.allows(std::filesystem::weakly_canonical(folder / "gone.mp4")));
  EXPECT_FALSE(shown.allows("/dev/null"));
  std::filesystem::remove_all(folder);
}

TEST_F(Routing, AReopenedCanvasAndAReusedWorkMayShowTheRegularFilesTheyHold) {
  MediaAllowList shown;
  router.show_saved_media(shown);
  const auto folder = std::filesystem::temp_directory_path() / "velmora-canvas-media";
  std::filesystem::create_directories(folder / "album.png");
  // Each stream is a temporary that closes at the end of its statement, so the files exist before
  // the call is routed.
  for (const char* name : {"picked.png", "result.png", "second.png", "history.png"}) std::ofstream(folder / name) << "picture";
  const auto reference = [&](const char* name) { return Json{{"id", name}, {"path", (folder / name).string()}}; };
  // The bare 7 and the text in place of a list stand for malformed entries, which are passed over.
  const Json projects = Json::array(
      {Json{{"id", "p1"},
            {"nodes", Json::array({Json{{"id", "media"}, {"references", Json::array({reference("picked.png"), reference("album.png"), 7})}},
                                   Json{{"id", "result"}, {"resultOutput", reference("result.png")},
                                        {"resultOutputs", Json::array({reference("second.png"), reference("gone.png")})}},
                                   Json{{"id", "odd"}, {"references", "not a list"}, {"resultOutput", nullptr}}})},
            // The history is drawn from the works the program keeps; a project's list of it grants nothing.
            {"history", Json::array({Json{{"reference", reference("history.png")}}})}},
       Json{{"id", "p2"}, {"nodes", Json::array({Json{{"references", Json::array({Json{{"path", "/dev/null"}}})}}})}}});

  EXPECT_FALSE(shown.allows(std::filesystem::weakly_canonical(folder / "picked.png")));  // not before the projects load
  ASSERT_TRUE(route("canvas_projects", {{"projects", projects}}).resolved());
  // One file for each place a node is searched: "references", "resultOutput" and "resultOutputs".
  for (const char* name : {"picked.png", "result.png", "second.png"}) {
    EXPECT_TRUE(shown.allows(std::filesystem::weakly_canonical(folder / name))) << name;
  }
  // A folder, a file that was never written, and a regular file named only under "history", which
  // the search does not enter.
  for (const char* name : {"album.png", "gone.png", "history.png"}) {
    EXPECT_FALSE(shown.allows(std::filesystem::weakly_canonical(folder / name))) << name;
  }
  EXPECT_FALSE(shown.allows("/dev/null"));

  // A work's references come back on the board that reuses it; its own output lies in the output folder.
  std::ofstream(folder / "work-reference.png") << "picture";
  const Json works = Json::array({Json{{"id", "w1"}, {"output", reference("output.png")},
                                       {"references", Json::array({reference("work-reference.png")})}}});
  EXPECT_FALSE(shown.allows(std::filesystem::weakly_canonical(folder / "work-reference.png")));
  // The argument is still called "projects" because this command shares its handler with the two
  // project commands; only the grant differs, and it decides which members are searched.
  ASSERT_TRUE(route("image_works", {{"projects", works}}).resolved());
  EXPECT_TRUE(shown.allows(std::filesystem::weakly_canonical(folder / "work-reference.png")));
  std::filesystem::remove_all(folder);
}

TEST_F(Routing, AFileSavedForThePageMayBeShownOnlyOnceItsCommandSucceeded) {
  MediaAllowList shown;
  router.show_saved_media(shown);
  const auto folder = std::filesystem::temp_directory_path();
  for (const std::string command : {"saved_frame", "saved_composite", "processed_image"}) {
    // The name differs per command, so a grant left by an earlier turn cannot satisfy this one. No
    // file is written there: the router grants an answered path without the regular-file check it
    // makes for stored references.
    const auto saved = folder / ("velmora-shown-" + command + ".png");
    EXPECT_FALSE(route(command, {{"path", ""}}).resolved()) << command;
    EXPECT_TRUE(route(command, {{"path", saved.string()}}).resolved()) << command;
    EXPECT_TRUE(shown.allows(std::filesystem::weakly_canonical(saved))) << command;
  }
  // Another command's answer naming a path grants nothing, nor does a path no command answered with.
  const auto echoed = folder / "velmora-echoed.png";
  // The answer has the same "path" member as a saved frame; the grant declared in the table
  // decides, not the shape of the answer.
  EXPECT_TRUE(route("echo_value", {{"value", {{"path", echoed.string()}}}}).resolved());
  EXPECT_FALSE(shown.allows(std::filesystem::weakly_canonical(echoed)));
  EXPECT_FALSE(shown.allows(std::filesystem::weakly_canonical(folder / "velmora-frame-other.jpg")));
}

TEST_F(Routing, RunningCommandsAndFileWritesCountAsWorkUntilTheyAnswer) {
  WorkInFlight work;
  router.track_work(work);
  AnswerSink held_write;
  // Added after the router was built, which works because the router refers to operations rather
  // than copying it. Keeping the sink leaves the write unanswered until the test calls it.
  operations.add("plugin:fs|write_file", [&](const PageCall&, AnswerSink answer) { held_write = std::move(answer); });
  route("echo_value", {{"value", 1}});
  route("plugin:test|hello", Json::object());
  // A ticket finishes only after the answer has been passed on, so route() can return a moment
  // before the count drops. Waiting for idle avoids that race, where checking for a count of zero
  // would not.
  EXPECT_TRUE(work.wait_until_idle(std::chrono::minutes(10)));

  std::promise<CommandAnswer> submitted;
  // Called on the router directly, since the fixture's route() would block on an answer that
  // cannot come yet.
  router.route(PageCall{"slow_submission", Json::object(), {}}, [&](CommandAnswer answer) { submitted.set_value(answer); });
  router.route(PageCall{"plugin:fs|write_file", Json::object(), {}}, [](CommandAnswer) {});
  // Work is counted before the call is handed on, so both calls show at once, whether or not the
  // submission has started.
  EXPECT_EQ(work.count(), 2u);
  // The sink runs on this thread and finishes its ticket before returning, so the count can be
  // read directly.
  held_write(resolved_answer(nullptr));
  EXPECT_EQ(work.count(), 1u);
  submission_may_finish.set_value();
  EXPECT_EQ(submitted.get_future().get().json, "\"submitted\"");
  EXPECT_TRUE(work.wait_until_idle(std::chrono::minutes(10)));
}

TEST(Replies, CarryTheOutcomeBeforeTheJson) {
  EXPECT_EQ(encode_reply(resolved_answer(Json{{"x", nullptr}})), R"(r{"x":null})");
  // The text is escaped once, as a JSON string, and the outcome letter stays outside the quotes.
  EXPECT_EQ(encode_reply(rejected_answer("文件操作失败：\"x\"")), R"(e"文件操作失败：\"x\"")");
  EXPECT_EQ(encode_reply(resolved_answer(nullptr)), "rnull");
}

TEST(CallText, IsCutAtItsArgumentsWithoutParsingThem) {
  struct Case {
    std::string_view text;
    // Empty when the text must be refused.
    std::optional<std::string_view> name;
    std::string_view arguments;
  };
  const Case cases[] = {
      {R"(["import_clipboard_images",{"files":[]}])", "import_clipboard_images", R"({"files":[]})"},
      {" [ \"a\\\"b\" ,\n {\"x\": [1, 2]} ] ", "a\"b", R"({"x": [1, 2]})"},
      {R"(["\u0061"])", "a", ""},
      {R"(["a", not json at all])", "a", "not json at all"},  // left for the arguments' reader to refuse
      {R"(["a"] x)", std::nullopt, ""},
      {R"(["a",{})", std::nullopt, ""},
      {R"([5,{}])", std::nullopt, ""},
      {R"(["a)", std::nullopt, ""},
      {R"({"a":1})", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto parts = split_call_text(c.text);
    ASSERT_EQ(parts.has_value(), c.name.has_value()) << c.text;
    if (!parts) continue;
    EXPECT_EQ(parts->name, *c.name);
    // The offsets count from the start of the whole text, so surrounding spaces are left out of
    // the span but not out of the count.
    EXPECT_EQ(c.text.substr(parts->arguments_begin, parts->arguments_end - parts->arguments_begin), c.arguments);
  }
}

}  // namespace
}  // namespace velmora
