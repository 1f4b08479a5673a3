#pragma once

// The layer editor's composites as the raw bytes of POSTs to the page's own scheme
// ("velmora://app/composites?name=<wished name>&upload=<id>&offset=<n>&total=<n>", Content-Type image/png). A
// data URL of tens of MiB through the command bridge is serialised, copied and parsed on the main threads of both
// processes and stops the window for seconds. A request body reaches the program as bytes, but WebKit hands it
// over on the window's main thread at about 15 ms per MiB before the handler runs, so the page sends a composite
// in parts of a few MiB, one after another; each part is read on a worker and joined to the ones before, and the
// last one is checked and written whole on the worker. The answer to the last part is the composite command's:
// the new file's reference as JSON, or the refusal's text with an error status; earlier parts get 202.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "lib/app_state.h"
#include "shell/media_server.h"

namespace velmora {

inline constexpr std::string_view kCompositeUploadPath = "/composites";

// What the request's head says, before any byte of its body is read.
struct CompositeUploadHead {
  std::string path;
  std::string origin;        // the Origin header; empty when there is none
  std::string content_type;  // the Content-Type header, as sent
  std::string referer;       // the Referer header; WebKit sends no Origin to its own scheme's same-origin requests
};

struct UploadRefusal {
  unsigned status;
  std::string text;
};

// A refusal of the head: another path, a request of another origin than the page's own, a type other than PNG.
std::optional<UploadRefusal> judge_composite_upload(const CompositeUploadHead& head);

// Which part of which composite a request carries, from its address's query.
struct CompositePart {
  std::string upload;  // the page's id of the composite, the same for all its parts
  std::string name;    // the wished file name
  std::uint64_t offset = 0;
  std::uint64_t total = 0;
};

// None when a field is missing or not a number.
std::optional<CompositePart> composite_part_of(std::string_view uri);

// The parts of composites on their way in, joined in order. Safe from any thread.
class CompositeAssembly {
 public:
  // The whole composite once its last part is in; none while parts are missing; a refusal (which drops the
  // composite) when the part does not follow the one before or the composite would pass the cap.
  Result<std::optional<std::string>> add(const CompositePart& part, std::string bytes);

  // A page that stops half-way leaves its parts behind; only this many composites are kept, the oldest dropped.
  static constexpr std::size_t kKeptUploads = 4;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> received_;
  std::deque<std::string> order_;
};

class CompositeUploads {
 public:
  CompositeUploads(std::shared_ptr<TaskPool> pool, MediaAllowList& shown);

  // Uploads are taken from here on; before it (the program still starting) they are refused.
  void serve(std::shared_ptr<AppState> state);

  // A POST to the page's scheme, on the main thread; the answer comes later, from the main thread too.
  void handle(WebKitURISchemeRequest* request);

 private:
  std::shared_ptr<TaskPool> pool_;
  MediaAllowList& shown_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<CompositeAssembly> parts_ = std::make_shared<CompositeAssembly>();
};

}  // namespace velmora
