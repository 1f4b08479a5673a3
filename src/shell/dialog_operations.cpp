/*
 * Turns the page's open and save calls into requests for a dialog provider and its chosen paths
 * into answers. Each call is read into a request, the provider asks the user, and the callback
 * first grants access to what was chosen and then answers the page. The provider is either the GTK
 * chooser, which answers later from a signal, or in test builds a scripted one that answers before
 * `ask` returns, so callers must cope with both.
 */
#include "shell/dialog_operations.h"

#include <cstdlib>
#include <filesystem>

#include "core/fs.h"
#include "core/record.h"
#include "lib/arguments.h"

namespace velmora {

// Describes a filter's JSON form to the argument reader. It stands before `read_request`, because
// a specialisation must be declared before the first use that would instantiate the template.
template <>
struct RecordSchema<DialogFilter> {
  static constexpr std::string_view name = "DialogFilter";
  static inline const auto fields =
      std::make_tuple(required("name", &DialogFilter::name), required("extensions", &DialogFilter::extensions));
};

namespace {

// The first argument that cannot be read ends the function with its error, so no dialog is shown
// for a malformed call.
Result<DialogRequest> read_request(DialogKind kind, const PageCall& call) {
  Arguments args(call.name, call.arguments);
  DialogRequest request;
  request.kind = kind;
  request.title = VL_TRY(args.get_optional<std::string>("title"));
  request.default_path = VL_TRY(args.get_optional<std::string>("defaultPath"));
  request.start_folder = VL_TRY(args.get_optional<std::string>("startFolder"));
  request.filters = VL_TRY(args.get_optional<std::vector<DialogFilter>>("filters")).value_or(std::vector<DialogFilter>{});
  // A save request keeps both flags false, whatever the page sent.
  if (kind == DialogKind::Open) {
    request.directory = VL_TRY(args.get_optional<bool>("directory")).value_or(false);
    request.multiple = VL_TRY(args.get_optional<bool>("multiple")).value_or(false);
  }
  return request;
}

// Keeps a plain pointer to the parent window and takes no reference, so the window must outlive
// the use of this object.
class SystemDialogs final : public DialogProvider {
 public:
  explicit SystemDialogs(GtkWindow* parent) : parent_(parent) {}

  void ask(const DialogRequest& request, DialogDone done) override {
    const bool save = request.kind == DialogKind::Save;
    // Save is tested first, so it wins even if a request also has `directory` set.
    const GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    // The caller owns the reference returned here; the response handler releases it. Null labels
    // leave the button texts to GTK.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        request.title ? request.title->c_str() : nullptr, parent_, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple && !save);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const auto& filter : request.filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const auto& extension : filter.extensions) {
        // Extensions come without the dot: "png" becomes the pattern "*.png".
        gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
      }
      gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the filter
    }
    if (const auto folder = dialog_start_folder(request)) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
    // Only the last component is offered as the name, since the folder was set separately:
    // "/home/mei/a.mp4" gives the folder "/home/mei" and the name "a.mp4". An open dialog uses
    // only the folder part.
    if (save && request.default_path && !request.default_path->empty()) {
      gtk_file_chooser_set_current_name(chooser, std::filesystem::path(*request.default_path).filename().c_str());
    }

    // The callback must outlive this function, as the user answers later. The dialog owns it
    // through its object data and deletes it when it is finalised; the signal handler only borrows
    // the pointer.
    auto* held = new DialogDone(std::move(done));
    g_object_set_data_full(G_OBJECT(dialog), "velmora-done", held,
                           [](gpointer data) { delete static_cast<DialogDone*>(data); });
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                       std::vector<std::string> chosen;
                       // Any other response, such as cancelling or closing, leaves the list empty,
                       // which callers read as cancelled.
                       if (response == GTK_RESPONSE_ACCEPT) {
                         // The list and its strings belong to the caller, so the paths are copied
                         // before both are freed.
                         GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
                         for (GSList* item = files; item; item = item->next) {
                           chosen.emplace_back(static_cast<char*>(item->data));
                         }
                         g_slist_free_full(files, g_free);
                       }
                       (*static_cast<DialogDone*>(data))(std::move(chosen));
                       // Comes after the callback has run, because letting go of the dialog can
                       // also delete the callback.
                       g_object_unref(native);
                     }),
                     held);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

 private:
  GtkWindow* parent_;
};

#ifdef VELMORA_TEST_HOOKS
// Unset optional fields are written as null, so a test can tell a missing title from an empty one.
Json request_json(const DialogRequest& request) {
  Json filters = Json::array();
  for (const auto& filter : request.filters) filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
  return {{"kind", request.kind == DialogKind::Save ? "save" : "open"},
          {"title", request.title ? Json(*request.title) : Json()},
          {"defaultPath", request.default_path ? Json(*request.default_path) : Json()},
          {"startFolder", request.start_folder ? Json(*request.start_folder) : Json()},
          {"directory", request.directory},
          {"multiple", request.multiple},
          {"filters", filters}};
}

class ScriptedDialogs final : public DialogProvider {
 public:
  explicit ScriptedDialogs(std::filesystem::path answers) : answers_(std::move(answers)) {}

  // The answers file is read afresh for each dialog, so a test can change it between two of them.
  // A file that is missing, unparsable or holds neither a string nor a list counts as a cancelled
  // dialog.
  void ask(const DialogRequest& request, DialogDone done) override {
    (void)write_file_atomically(answers_.string() + ".request", write_json(request_json(request)));
    std::vector<std::string> chosen;
    auto text = read_file(answers_);
    auto answer = text ? parse_json(*text) : Result<Json>(nullptr);
    if (answer && answer->is_string()) chosen.push_back(answer->get<std::string>());
    if (answer && answer->is_array()) {
      for (const auto& path : *answer) {
        // Entries that are not strings are skipped: ["/a", 3, "/b"] yields two paths.
        if (path.is_string()) chosen.push_back(path.get<std::string>());
      }
    }
    done(std::move(chosen));
  }

 private:
  std::filesystem::path answers_;
};
#endif

}  // namespace

// `default_path` is read as the path of a file, so its last component is cut off:
// "/home/mei/a.mp4" gives "/home/mei", while a bare "a.mp4" has no parent and falls through to the
// start folder. Nothing checks that the folder exists.
std::optional<std::string> dialog_start_folder(const DialogRequest& request) {
  const std::filesystem::path proposed(request.default_path.value_or(""));
  if (proposed.has_parent_path()) return proposed.parent_path().string();
  if (request.start_folder && !request.start_folder->empty()) return *request.start_folder;
  return std::nullopt;
}

std::unique_ptr<DialogProvider> system_dialogs(GtkWindow* parent) { return std::make_unique<SystemDialogs>(parent); }

std::unique_ptr<DialogProvider> scripted_dialogs_from_environment() {
#ifdef VELMORA_TEST_HOOKS
  // A variable that is set but empty counts as unset.
  if (const char* answers = std::getenv("VELMORA_TEST_DIALOG_ANSWERS"); answers && *answers) {
    return std::make_unique<ScriptedDialogs>(answers);
  }
#endif
  return nullptr;
}

// Both operations share ownership of the provider but hold the write scope and the allow list by
// reference, so those two must outlive the registered operations and any dialog still open.
void add_dialog_operations(ShellOperations& operations, std::shared_ptr<DialogProvider> provider,
                           PageWriteScope& write_scope, MediaAllowList& media_allowed) {
  operations.add("plugin:dialog|open", [provider, &media_allowed](const PageCall& call, AnswerSink answer) {
    auto request = read_request(DialogKind::Open, call);
    if (!request) return answer_with(answer, fail(request.error()));
    // Copied out because the request is local and may be gone by the time the user answers.
    const bool multiple = request->multiple;
    provider->ask(*request, [answer = std::move(answer), multiple, &media_allowed](std::vector<std::string> chosen) {
      // Cancelling is a normal outcome, answered with null and not an error. It also guards the
      // `front()` below, which needs at least one path.
      if (chosen.empty()) return answer(resolved_answer(nullptr));
      // Only single files the user chose; a chosen folder (the output folder, say) is not opened up whole.
      for (const auto& path : chosen) {
        std::error_code error;
        // The error-code overload does not throw; a path that cannot be examined is simply not
        // allowed. This happens before the answer, so the page can load a file as soon as it
        // learns the path.
        if (std::filesystem::is_regular_file(path, error)) media_allowed.allow_file(path);
      }
      // The shape follows the request, not the number chosen: with `multiple`, a single file is
      // still answered as a list of one.
      answer(resolved_answer(multiple ? Json(chosen) : Json(chosen.front())));
    });
  }, ShellGrant::ShowChosenFiles);
  operations.add("plugin:dialog|save", [provider, &write_scope](const PageCall& call, AnswerSink answer) {
    auto request = read_request(DialogKind::Save, call);
    if (!request) return answer_with(answer, fail(request.error()));
    provider->ask(*request, [answer = std::move(answer), &write_scope](std::vector<std::string> chosen) {
      if (chosen.empty()) return answer(resolved_answer(nullptr));
      // The grant precedes the answer, so the page's first write cannot arrive ahead of it.
      write_scope.allow(chosen.front());
      answer(resolved_answer(chosen.front()));
    });
  }, ShellGrant::WriteChosenPath);
}

}  // namespace velmora
