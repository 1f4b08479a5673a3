#pragma once

// The image protocols that answer at once or through the VizuVO relay's runtime, as the fake serves them:
// OpenAI-style generations (also the Seedance JSON services' endpoint) and edits, Gemini generateContent for
// image models, and the relay's runtime invoke with its task look-ups. Each answer carries the scripted image in
// the scripted shape; result addresses are served keyless under their own prefix. Unless an image is scripted,
// the fake answers either its one small picture or, "as asked", a picture of the size the request names that
// shows the edit (see fake_painted_picture.h).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "support/loopback_http_server.h"

namespace velmora::testing {

// How a synchronous answer gives the image.
enum class FakeImageAnswer {
  Base64,   // inline Base64 text ("b64_json", Gemini's "inlineData")
  Url,      // an address on the fake that serves the image
  DataUrl,  // a data URL of the image
};

// How a finished runtime task says it is finished.
enum class FakeRuntimeFinish {
  StatusWord,  // "status": "succeeded" with "output_url"
  FinalFlag,   // "is_final": true and the image only under "data/0/url", where image tasks put it
};

// What an answer shows.
enum class FakeImagePicture {
  Fixed,    // the one small picture, whatever was asked
  AsAsked,  // the request's size, painted from the sent pictures
};

struct FakeImageProtocols {
  FakeImageAnswer answer = FakeImageAnswer::Base64;
  FakeRuntimeFinish finish = FakeRuntimeFinish::StatusWord;
  std::size_t polls_before_done = 1;
  std::optional<std::string> failure;  // a runtime task ends failed with this text
  FakeImagePicture picture = FakeImagePicture::Fixed;
  std::string image;                   // the bytes served; a small PNG unless scripted
  std::map<std::string, std::string> painted;  // result name -> a picture painted as asked, served by address
  std::size_t submitted = 0;
  std::map<std::string, std::size_t> polls;  // runtime task id -> status answers given

  const std::string& served_image() const;
};

// The path prefix of result addresses (no key needed: results are public addresses).
inline constexpr std::string_view kFakeImageProtocolResults = "/fake-image-protocol-results/";

bool is_fake_gemini_image_path(std::string_view path);

ScriptedResponse fake_openai_image_generation(const RecordedRequest& request, FakeImageProtocols& state);
ScriptedResponse fake_openai_image_edit(const RecordedRequest& request, FakeImageProtocols& state);
ScriptedResponse fake_gemini_image(const RecordedRequest& request, FakeImageProtocols& state);
ScriptedResponse fake_runtime_image_invoke(const RecordedRequest& request, FakeImageProtocols& state);
// A runtime task the fake made itself; none when the id is not one of them.
std::optional<ScriptedResponse> fake_runtime_image_status(const RecordedRequest& request, std::string_view task_id,
                                                          FakeImageProtocols& state);
ScriptedResponse fake_image_protocol_result(const RecordedRequest& request, const FakeImageProtocols& state);

// Applies {"answer": "base64"|"url"|"data-url", "finish": "status"|"final-flag", "pollsBeforeDone": n,
// "failure": text or null, "picture": "fixed"|"as-asked"}.
void apply_fake_image_protocol_state(const Json& changes, FakeImageProtocols& state);

}  // namespace velmora::testing
