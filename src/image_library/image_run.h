#pragma once

// What every image command does before its own work: the signed-in session, the settings, the image model and
// the service it resolves to, that service's key and the protocol's requester. Canvas images, storyboards and
// reference processing all start here, and file their images through the archive the run hands out.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "image_library/canvas_image_generation.h"
#include "image_library/image_archive.h"
#include "image_library/image_requesters.h"
#include "records/media_reference.h"
#include "records/settings.h"
#include "services/model_resolution.h"
#include "services/platform_session.h"

namespace velmora {

// What a blank model choice means: the canvas's image node must name its model, while a storyboard or a
// reference edit falls back to the settings' image model.
enum class BlankImageModel { ChooseOnNode, TakeSettingsModel };

struct ImageModelChoice {
  std::string_view feature;
  std::optional<std::string_view> model;
  std::optional<std::string> model_record_id;
  BlankImageModel when_blank = BlankImageModel::TakeSettingsModel;
};

// Resolves the choice for its feature; refuses an empty resolved model id with the sentence that sends the user
// where the model is chosen.
Result<ResolvedModelService> resolve_image_model(const AppSettings& settings, const ImageModelChoice& choice);

// The command's own refusals of its arguments: they run once the session is known and the settings are read,
// before any model is resolved or key looked up.
using ImageRunArgumentChecks = std::function<Status(const AppSettings&)>;

struct ImageRun {
  const ImageGenerationServices& services;
  PlatformSession session;
  AppSettings settings;
  std::optional<std::string> model_record_id;
  ResolvedModelService service;
  std::string key;
  const ImageRequester& requester;

  // A call of this run's requester; the members after `upload_mode` keep their defaults.
  ImageCall call(const std::string& prompt, const std::vector<MediaReference>& references, const std::string& size,
                 const std::string& resolution, const std::string& upload_mode) const;

  // Every refusal that could come later, each call's protocol rules and then the archive's parameters (for the
  // size and resolution the work will record), comes now: before a reference is uploaded or a request paid for.
  Status refuse_early(std::span<const ImageCall> calls, std::string_view size, std::string_view resolution) const;

  // The archive that files this run's images as works made from `references`.
  ImageArchiveContext archive(std::vector<MediaReference> references) const;
};

Result<ImageRun> prepare_image_run(const ImageGenerationServices& services, const ImageModelChoice& choice,
                                   const ImageRunArgumentChecks& check_arguments);

}  // namespace velmora
