/*
 * Registers the page's file writing operation. A call passes through the path argument, the write
 * scope and the contents in that order, and the first failure is answered at once. What passes is
 * handed to the task pool, which writes the file and sends the answer from there.
 */
#include "shell/file_operations.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/fs.h"
#include "lib/arguments.h"

namespace velmora {
namespace {

// An attachment named "contents" wins over an argument of that name. Either way the bytes are
// copied, so the result does not depend on the call living on.
Result<std::string> contents_of(const PageCall& call, const Arguments& args) {
  if (auto attached = call.attachments.find("contents"); attached != call.attachments.end()) {
    return std::string(attached->second.begin(), attached->second.end());
  }
  auto bytes = VL_TRY(args.get<std::vector<std::uint8_t>>("contents"));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void add_file_operations(ShellOperations& operations, const PageWriteScope& write_scope,
                         std::shared_ptr<TaskPool> pool) {
  // The scope is captured by reference and must outlive the registered operation, whereas the pool
  // is kept alive by the shared pointer.
  operations.add("plugin:fs|write_file", [&write_scope, pool](const PageCall& call, AnswerSink answer) {
    Arguments args(call.name, call.arguments);
    auto path = args.get<std::string>("path");
    if (!path) return answer_with(answer, fail(path.error()));
    if (!write_scope.allows(*path)) return answer(rejected_answer(kWriteOutsideScopeText));
    auto contents = contents_of(call, args);
    if (!contents) return answer_with(answer, fail(contents.error()));
    // Films run to hundreds of megabytes: the window must not wait for the disk.
    pool->spawn([target = std::filesystem::path(*path), bytes = std::move(*contents), answer = std::move(answer)] {
      auto written = write_file_atomically(target, bytes);
      answer_with(answer, written ? Result<Json>(nullptr) : fail(written.error()));
    });
  });
}

}  // namespace velmora
