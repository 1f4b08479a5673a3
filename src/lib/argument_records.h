#pragma once

// The argument and result records that belong to the command surface itself and that several commands share.

#include <cstdint>
#include <string>

#include "core/record.h"
#include "image_library/expansion_layout.h"  // ImageExpansionOptions
#include "image_library/layer_ai.h"          // LayerAiAction
#include "text/reverse_analysis.h"  // ReverseFrameInput, ReverseFrameAnalysisResult

namespace velmora {

// The arguments of the commands that name one stored item by its id.
struct IdArguments {
  std::string id;
};

template <>
struct RecordSchema<IdArguments> {
  static constexpr std::string_view name = "IdArguments";
  static inline const auto fields = std::make_tuple(required("id", &IdArguments::id));
};

// The arguments of the account-scoped commands that need nothing else.
struct AccountArguments {
  std::string expectedAccountId;
};

template <>
struct RecordSchema<AccountArguments> {
  static constexpr std::string_view name = "AccountArguments";
  static inline const auto fields = std::make_tuple(required("expectedAccountId", &AccountArguments::expectedAccountId));
};


}  // namespace velmora
