#pragma once

// The page's way to local images, videos and audio. WebKitGTK's media player cannot read a custom scheme, so
// local media goes over a small HTTP server on 127.0.0.1 instead. Only this run's page can use it: the port is
// random and every URL starts with a random token of the run. It serves single files the program registered as
// showable, whole or in byte ranges, and nothing else: no listings, no other types than images, video and audio,
// and every refusal is the same plain 404.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace velmora {

// Asked with the canonical path (links and ".." resolved) of an existing file; true when the page may show it.
using MediaAccessCheck = std::function<bool(const std::filesystem::path& canonical_file)>;

// The files and folders the page may show, registered as the program learns of them. Safe from any thread.
class MediaAllowList {
 public:
  void allow_file(const std::filesystem::path& file);
  void allow_folder(const std::filesystem::path& folder);  // everything below it, at any depth
  // A folder that may move while the program runs (the output folder the settings name), asked for anew on every
  // check; nullopt allows nothing.
  void allow_moving_folder(std::function<std::optional<std::filesystem::path>()> folder);
  bool allows(const std::filesystem::path& canonical_file) const;
  MediaAccessCheck as_check() const;  // the list must outlive the check

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
  std::vector<std::filesystem::path> folders_;
  std::vector<std::function<std::optional<std::filesystem::path>()>> moving_folders_;
};

struct MediaServerOptions {
  MediaAccessCheck may_serve;
  // The page's own origin. Requests from it get a CORS answer, so the page can also read media bytes (drawing
  // a frame to a canvas, say); other origins get none.
  std::string page_origin;
  // How long a client has to send a whole request head, counted from when the server starts waiting for it.
  std::chrono::milliseconds head_deadline = std::chrono::seconds(30);
  // Every `window` of a body must move at least `bytes` (or finish it). A reader that takes a trickle (16 KiB
  // every 20 s never trips an idle time-out) would keep its slot for hours, and a few dozen of them every slot;
  // the floor sits far below what playing even low-rate audio reads, so only such readers are cut off.
  struct TransferFloor {
    std::uint64_t bytes;
    std::chrono::milliseconds window;
  };
  TransferFloor minimum_transfer{128 * 1024, std::chrono::seconds(30)};
};

// The content type the server sends for a file name, or empty when the name is not a media file it serves.
std::string_view media_content_type(const std::filesystem::path& file);

class MediaServer {
 public:
  // Listens on 127.0.0.1 at a port the system picks and serves from threads of its own until destroyed.
  static Result<std::unique_ptr<MediaServer>> start(MediaServerOptions options);
  ~MediaServer();  // stops listening, ends open connections and waits for them
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>", what the page's content security policy lets through.
  std::string origin() const;
  // "http://127.0.0.1:<port>/<token>": an absolute path with each name percent-encoded, appended to this,
  // is the file's URL.
  std::string base_url() const;
  // The URL of a local file. A relative path is taken from the current folder.
  std::string media_url_for(const std::filesystem::path& file) const;

 private:
  struct Core;
  explicit MediaServer(std::unique_ptr<Core> core);
  std::unique_ptr<Core> core_;
};

}  // namespace velmora
