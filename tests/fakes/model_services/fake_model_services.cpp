/*
 * Answers requests for a loopback model service in a fixed order of precedence: a control path
 * first, then a queued script, then a standing script, then the protocol's own answer built from
 * the shared service data. The setters and the control API change the same data, scripts and
 * delay, so a change from either side counts from the next request on. One non-recursive mutex
 * guards that state. Methods that take it must therefore not call each other while holding it,
 * which is why control requests are dispatched before the lock is taken.
 */
#include "fakes/model_services/fake_model_services.h"

#include <algorithm>

namespace velmora::testing {
namespace {

constexpr std::string_view kControlPrefix = "/__fake/";

// Storing and looking up a script both build the key here, with no normalising, so "get" and "GET"
// are different routes and a trailing slash matters.
std::string script_key(std::string_view method, std::string_view path) {
  return std::string(method) + " " + std::string(path);
}

ScriptedResponse control_reply(int status, const Json& body) {
  return ScriptedResponse{status, {{"Content-Type", "application/json"}}, write_json(body)};
}

// The prefix ends in a slash, so a request for "/__fake" alone counts as an ordinary service
// request.
bool is_control(const RecordedRequest& request) { return request.path().starts_with(kControlPrefix); }

}  // namespace

FakeModelServices::FakeModelServices() {
  // The handler keeps this object's address, so the object must stay where it was built; the
  // deleted copy operations see to that.
  server_.set_handler([this](const RecordedRequest& request) { return answer(request); });
}

std::string FakeModelServices::host_and_port() const { return "127.0.0.1:" + std::to_string(server_.port()); }

void FakeModelServices::set_accepted_keys(std::vector<std::string> keys) {
  std::lock_guard guard(mutex_);
  data_.keys = std::move(keys);
}

void FakeModelServices::set_models(std::vector<FakeModel> models) {
  std::lock_guard guard(mutex_);
  data_.models = std::move(models);
}

void FakeModelServices::set_transcript(std::string text) {
  const std::lock_guard lock(mutex_);
  data_.transcript = std::move(text);
}

void FakeModelServices::set_chat_answer(std::string text) {
  std::lock_guard guard(mutex_);
  data_.chat_answer = std::move(text);
}

void FakeModelServices::set_wallet(Json answer) {
  std::lock_guard guard(mutex_);
  data_.wallet = std::move(answer);
}

void FakeModelServices::set_token_usage(Json answer) {
  std::lock_guard guard(mutex_);
  data_.token_usage = std::move(answer);
}

// Takes no lock itself, because add_cost_log_row locks the mutex and a second lock on the same
// thread would deadlock.
void FakeModelServices::add_cost(std::string_view task_id, std::uint64_t quota) {
  add_cost_log_row(fake_cost_log_row(task_id, quota));
}

// Rows are appended, so adding the same task twice leaves two rows in the log.
void FakeModelServices::add_cost_log_row(Json row) {
  std::lock_guard guard(mutex_);
  data_.cost_log_rows.push_back(std::move(row));
}

void FakeModelServices::set_video_task(std::string id, Json answer) {
  std::lock_guard guard(mutex_);
  data_.video_tasks[std::move(id)] = std::move(answer);
}

void FakeModelServices::set_image_task(std::string id, Json answer) {
  std::lock_guard guard(mutex_);
  data_.image_tasks[std::move(id)] = std::move(answer);
}

// Shares ownership of the bytes instead of copying them, so a large file costs one pointer;
// setting the same name again replaces the entry.
void FakeModelServices::set_video_file(std::string name, std::shared_ptr<const std::string> bytes) {
  std::lock_guard guard(mutex_);
  data_.video_files[std::move(name)] = std::move(bytes);
}

// Stores the name without checking that such a file exists; the bytes have to be given through
// set_video_file.
void FakeModelServices::finish_video_tasks_with(std::string name) {
  std::lock_guard guard(mutex_);
  data_.finished_video = std::move(name);
}

// Overwrites these four fields together, defaults included, but leaves the failing prompts and the
// submits gathered so far.
void FakeModelServices::script_seedance_images(FakeImageResultShape shape, std::size_t polls_before_done,
                                               std::optional<double> points, std::string image) {
  std::lock_guard guard(mutex_);
  data_.seedance_images.shape = shape;
  data_.seedance_images.polls_before_done = polls_before_done;
  data_.seedance_images.points = points;
  data_.seedance_images.image = std::move(image);
}

void FakeModelServices::fail_seedance_images_with_prompts(std::vector<std::string> texts) {
  std::lock_guard guard(mutex_);
  data_.seedance_images.failing_prompts = std::move(texts);
}

void FakeModelServices::script_image_protocols(const Json& changes) {
  std::lock_guard guard(mutex_);
  apply_fake_image_protocol_state(changes, data_.image_protocols);
}

void FakeModelServices::set_protocol_image(std::string image) {
  std::lock_guard guard(mutex_);
  data_.image_protocols.image = std::move(image);
}

// Returns copies made under the lock, so a test can inspect them while the server goes on
// answering.
std::vector<Json> FakeModelServices::seedance_image_submits() const {
  std::lock_guard guard(mutex_);
  std::vector<Json> bodies;
  for (const auto& [id, body] : data_.seedance_images.submits) bodies.push_back(body);
  return bodies;
}

void FakeModelServices::set_answer_delay(std::chrono::milliseconds delay) {
  std::lock_guard guard(mutex_);
  delay_ = delay;
}

// Answers for the same key line up in call order, and each is given out once.
void FakeModelServices::enqueue(std::string_view method, std::string_view path, ScriptedResponse response) {
  std::lock_guard guard(mutex_);
  scripts_[script_key(method, path)].queued.push_back(std::move(response));
}

// Replaces an earlier standing answer, but answers already queued for the key stay and still go
// first.
void FakeModelServices::set_route(std::string_view method, std::string_view path, ScriptedResponse response) {
  std::lock_guard guard(mutex_);
  scripts_[script_key(method, path)].standing = std::move(response);
}

// Assigning a fresh value restores the default of each field, including ones added later. The
// request log lives in the server, so it is untouched.
void FakeModelServices::reset() {
  std::lock_guard guard(mutex_);
  data_ = FakeServiceData{};
  delay_ = std::chrono::milliseconds(0);
  scripts_.clear();
}

// Works on a copy of the server's log and does not take the mutex, so control_answer can call it
// freely.
std::vector<RecordedRequest> FakeModelServices::requests() const {
  std::vector<RecordedRequest> all = server_.requests();
  std::erase_if(all, is_control);
  return all;
}

std::vector<RecordedRequest> FakeModelServices::requests_to(std::string_view path) const {
  std::vector<RecordedRequest> matching = requests();
  std::erase_if(matching, [&](const RecordedRequest& request) { return request.path() != path; });
  return matching;
}

// Headers become [name, value] pairs because a JSON object would keep just one value per name. The
// target is given as sent, unlike the path used for matching scripts.
Json FakeModelServices::request_json(const RecordedRequest& request) {
  Json headers = Json::array();
  for (const auto& [name, value] : request.headers) headers.push_back(Json::array({name, value}));
  return Json{{"method", request.method}, {"target", request.target}, {"headers", std::move(headers)},
              {"body", request.body}};
}

ScriptedResponse FakeModelServices::answer(const RecordedRequest& request) {
  // Must come before the lock: the control branch calls reset, enqueue, set_route and
  // apply_control_state, which each lock the mutex.
  if (is_control(request)) return control_answer(request);
  std::lock_guard guard(mutex_);
  const auto scripted = scripts_.find(script_key(request.method, request.path()));
  if (scripted != scripts_.end()) {
    Scripts& scripts = scripted->second;
    // With answers A and B queued and S standing, the first request gets A, the second B, and
    // later ones S.
    if (!scripts.queued.empty()) {
      ScriptedResponse next = std::move(scripts.queued.front());
      scripts.queued.erase(scripts.queued.begin());
      return next;
    }
    // Returned as a copy so that it stays in place. With an empty queue and no standing answer,
    // the request falls through to the protocol's own answer.
    if (scripts.standing) return *scripts.standing;
  }
  ScriptedResponse response = fake_protocol_answer(request, data_);
  // Only records the wait in the response; the lock is released on return, so it is not held
  // during the delay. Scripted answers left above with their own delay.
  response.delay = delay_;
  return response;
}

// ---- control API for other processes (the end-to-end tests) ----

ScriptedResponse FakeModelServices::control_answer(const RecordedRequest& request) {
  // The order of the checks decides the error: a GET other than the request list gets 405, and a
  // POST with a malformed body gets 400 even if its path is unknown.
  const std::string path = request.path();
  if (request.method == "GET" && path == "/__fake/requests") {
    Json list = Json::array();
    for (const RecordedRequest& recorded : requests()) list.push_back(request_json(recorded));
    return control_reply(200, list);
  }
  if (request.method != "POST") return control_reply(405, Json{{"error", "use POST"}});
  // Handled before the body is parsed, so a reset may be posted with an empty body.
  if (path == "/__fake/reset") {
    reset();
    return control_reply(200, Json{{"ok", true}});
  }
  auto body = parse_json(request.body);
  if (!body || !body->is_object()) return control_reply(400, Json{{"error", "body must be a JSON object"}});
  if (path == "/__fake/state") {
    apply_control_state(*body);
    return control_reply(200, Json{{"ok", true}});
  }
  if (path == "/__fake/routes") {
    // {"method", "path", "status", "headers": {name: value}, "body": text or JSON, "delayMs",
    //  "delivery": "whole" | "drop" | "cut-body", "once": bool}
    ScriptedResponse response;
    response.status = body->value("status", 200);
    const Json headers = body->value("headers", Json::object());
    // A value that is not a string is written as JSON, so the number 3 becomes the header text
    // "3".
    for (const auto& [name, value] : headers.items()) {
      response.headers.emplace_back(name, value.is_string() ? value.get<std::string>() : write_json(value));
    }
    // A JSON string is sent as its plain text without quotes, anything else as serialised JSON. A
    // missing body gives an empty one, and no Content-Type is added.
    const Json answer_body = body->value("body", Json(""));
    response.body = answer_body.is_string() ? answer_body.get<std::string>() : write_json(answer_body);
    response.delay = std::chrono::milliseconds(body->value("delayMs", 0));
    const std::string delivery = body->value("delivery", "whole");
    // An unknown delivery word falls back to Whole.
    response.delivery = delivery == "drop"       ? Delivery::DropConnection
                        : delivery == "cut-body" ? Delivery::CutBody
                                                 : Delivery::Whole;
    const std::string method = body->value("method", "GET");
    const std::string route_path = body->value("path", "/");
    // Without "once" the answer becomes the standing one and replaces the previous standing answer
    // for that route.
    if (body->value("once", false)) {
      enqueue(method, route_path, std::move(response));
    } else {
      set_route(method, route_path, std::move(response));
    }
    return control_reply(200, Json{{"ok", true}});
  }
  return control_reply(404, Json{{"error", "unknown control path"}});
}

// Applies the sections that are present and leaves the rest of the state alone. The lock spans the
// whole change, so no request sees half of it; for that reason the fields are written directly and
// not through the locking setters.
void FakeModelServices::apply_control_state(const Json& changes) {
  std::lock_guard guard(mutex_);
  // The given list replaces the old one, so an empty array leaves no keys; elements that are not
  // strings are skipped.
  if (const auto keys = changes.find("keys"); keys != changes.end() && keys->is_array()) {
    data_.keys.clear();
    for (const Json& key : *keys) {
      if (key.is_string()) data_.keys.push_back(key.get<std::string>());
    }
  }
  if (const auto models = changes.find("models"); models != changes.end() && models->is_array()) {
    data_.models.clear();
    for (const Json& model : *models) {
      const std::string kind = model.value("kind", "chat");
      // A missing or unknown kind becomes Chat.
      const FakeModelKind parsed = kind == "image"       ? FakeModelKind::Image
                                   : kind == "video"     ? FakeModelKind::Video
                                   : kind == "embedding" ? FakeModelKind::Embedding
                                                         : FakeModelKind::Chat;
      data_.models.push_back({model.value("id", ""), parsed});
    }
  }
  if (changes.contains("chatAnswer")) data_.chat_answer = changes.value("chatAnswer", "");
  if (changes.contains("transcript")) data_.transcript = changes.value("transcript", "");
  if (changes.contains("wallet")) data_.wallet = changes.at("wallet");
  if (changes.contains("tokenUsage")) data_.token_usage = changes.at("tokenUsage");
  // Adds to the log instead of replacing it. A quota of 500 is taken, while -5, 2.5 or "500" is
  // skipped without an error.
  if (const auto costs = changes.find("costs"); costs != changes.end() && costs->is_object()) {
    for (const auto& [task_id, quota] : costs->items()) {
      if (quota.is_number_unsigned()) data_.cost_log_rows.push_back(fake_cost_log_row(task_id, quota.get<std::uint64_t>()));
    }
  }
  // Merges by id: a task named here is added or overwritten, and the others stay.
  if (const auto tasks = changes.find("videoTasks"); tasks != changes.end() && tasks->is_object()) {
    for (const auto& [id, answer] : tasks->items()) data_.video_tasks[id] = answer;
  }
  if (const auto files = changes.find("videoFiles"); files != changes.end() && files->is_object()) {
    // {name: text} or {name: {"size": n}} for a file of n pattern bytes
    for (const auto& [name, file] : files->items()) {
      // An object without "size" gives a file of zero bytes.
      data_.video_files[name] = file.is_string() ? std::make_shared<const std::string>(file.get<std::string>())
                                                 : fake_video_bytes(file.value("size", std::size_t{0}));
    }
  }
  if (const auto tasks = changes.find("imageTasks"); tasks != changes.end() && tasks->is_object()) {
    for (const auto& [id, answer] : tasks->items()) data_.image_tasks[id] = answer;
  }
  if (const auto images = changes.find("seedanceImages"); images != changes.end() && images->is_object()) {
    apply_fake_image_task_state(*images, data_.seedance_images);
  }
  if (const auto images = changes.find("imageProtocols"); images != changes.end() && images->is_object()) {
    apply_fake_image_protocol_state(*images, data_.image_protocols);
  }
  if (changes.contains("delayMs")) delay_ = std::chrono::milliseconds(changes.value("delayMs", 0));
}

}  // namespace velmora::testing
