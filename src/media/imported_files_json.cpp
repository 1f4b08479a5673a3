#include "media/imported_files_json.h"

#include <optional>
#include <set>

namespace velmora {
namespace {

constexpr std::string_view kFilesKey = "files";
constexpr std::string_view kRecordName = "struct ImportedMediaFile";
// The arguments object sits inside the call's own array, one level down.
constexpr int kEnclosingContainers = 1;

std::string invalid_type(std::string_view described, std::string_view expected) {
  return "invalid type: " + std::string(described) + ", expected " + std::string(expected);
}

std::string byte_out_of_range(std::string_view number) {
  return "invalid value: integer `" + std::string(number) + "`, expected u8";
}

// Where the value about to be read belongs.
enum class Slot {
  Ignored,       // an unknown member, or anything inside a value already judged
  Files,         // the `files` member of the arguments
  FileElement,   // one element of `files`
  Name,          // a file's name
  Bytes,         // a file's byte list
  Byte,          // one element of a byte list
};

enum class Frame {
  Arguments,
  Files,
  FileObject,
  FileArray,
  ByteList,
  Skipped,
};

struct OpenContainer {
  Frame frame;
  std::set<std::string, std::less<>> keys;  // objects only: a repeated key is refused
  Slot next = Slot::Ignored;                // the slot of the next value inside this container
};

// One file being read, in object or array form.
struct FileInProgress {
  std::optional<std::string> name;
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<std::string> name_refusal;
  std::optional<std::string> bytes_refusal;
  std::size_t values = 0;  // array form: how many values it held
};

class FilesReader : public StrictSaxReader {
 public:
  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) {
    if (slot() == Slot::Byte) return refuse_byte(byte_out_of_range(std::to_string(v)));
    return scalar(Json(v));
  }
  bool number_unsigned(number_unsigned_t v) {
    if (slot() == Slot::Byte) {
      if (v > 0xFF) return refuse_byte(byte_out_of_range(std::to_string(v)));
      if (!file_.bytes_refusal) file_.bytes->push_back(static_cast<std::uint8_t>(v));
      return advance();
    }
    return scalar(Json(v));
  }
  bool number_float(number_float_t v, const string_t&) { return refuse_non_finite(v) && scalar(Json(v)); }
  bool string(string_t& v) {
    if (slot() == Slot::Name) {
      file_.name = std::move(v);
      return advance();
    }
    return scalar(Json(std::move(v)));
  }

  bool start_object(std::size_t) { return open(/*object=*/true); }
  bool start_array(std::size_t) { return open(/*object=*/false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    OpenContainer& container = stack_.back();
    if (!container.keys.insert(k).second) return refuse("duplicate field `" + k + "`");
    container.next = Slot::Ignored;
    if (container.frame == Frame::Arguments && k == kFilesKey) container.next = Slot::Files;
    if (container.frame == Frame::FileObject) {
      if (k == "name") container.next = Slot::Name;
      if (k == "bytes") container.next = Slot::Bytes;
    }
    return true;
  }

  ImportedFilesArgument take() {
    ImportedFilesArgument argument;
    if (refusal_) {
      argument.outcome = ImportedFilesArgument::Outcome::Refused;
      argument.refusal = std::move(*refusal_);
    } else if (files_read_) {
      argument.outcome = ImportedFilesArgument::Outcome::Read;
      argument.files = std::move(files_);
    }
    return argument;
  }

 private:
  Slot slot() const { return stack_.empty() ? Slot::Ignored : stack_.back().next; }

  // The first refusal decides; once there is one, later files are only parsed, never kept.
  bool judged() const { return refusal_.has_value(); }

  // Moves to the slot of the container's next value after one was read.
  bool advance() {
    if (stack_.empty()) return true;
    OpenContainer& container = stack_.back();
    switch (container.frame) {
      case Frame::Files: container.next = judged() ? Slot::Ignored : Slot::FileElement; break;
      case Frame::FileArray:
        ++file_.values;
        container.next = file_.values == 1 ? Slot::Bytes : Slot::Ignored;
        break;
      case Frame::ByteList: break;  // every element is a byte
      default: container.next = Slot::Ignored; break;
    }
    return true;
  }

  bool refuse_byte(std::string reason) {
    if (!file_.bytes_refusal) file_.bytes_refusal = std::move(reason);
    return advance();
  }

  // A scalar where a slot expected something else, or an ignored value.
  bool scalar(const Json& value) {
    const std::string described = describe_json_value(value);
    switch (slot()) {
      case Slot::Files: refusal_ = invalid_type(described, "a sequence"); break;
      case Slot::FileElement: refusal_ = invalid_type(described, kRecordName); break;
      case Slot::Name: file_.name_refusal = invalid_type(described, "a string"); break;
      case Slot::Bytes: file_.bytes_refusal = invalid_type(described, "a sequence"); break;
      case Slot::Byte: return refuse_byte(invalid_type(described, "u8"));
      case Slot::Ignored: break;
    }
    return advance();
  }

  bool open(bool object) {
    if (static_cast<int>(stack_.size()) + kEnclosingContainers >= kMaxJsonDepth) {
      return refuse("recursion limit exceeded");
    }
    const std::string_view described = object ? "map" : "sequence";
    Frame frame = Frame::Skipped;
    if (stack_.empty()) {
      frame = object ? Frame::Arguments : Frame::Skipped;
    } else {
      switch (slot()) {
        case Slot::Files:
          if (object) refusal_ = invalid_type(described, "a sequence");
          else frame = Frame::Files;
          files_read_ = !object;
          break;
        case Slot::FileElement:
          file_ = FileInProgress{};
          frame = object ? Frame::FileObject : Frame::FileArray;
          break;
        case Slot::Name: file_.name_refusal = invalid_type(described, "a string"); break;
        case Slot::Bytes:
          if (object) file_.bytes_refusal = invalid_type(described, "a sequence");
          else {
            frame = Frame::ByteList;
            file_.bytes.emplace();
          }
          break;
        case Slot::Byte:
          if (!file_.bytes_refusal) file_.bytes_refusal = invalid_type(described, "u8");
          break;
        case Slot::Ignored: break;
      }
    }
    OpenContainer container{frame, {}, Slot::Ignored};
    if (frame == Frame::Files) container.next = Slot::FileElement;
    if (frame == Frame::FileArray) container.next = Slot::Name;
    if (frame == Frame::ByteList) container.next = Slot::Byte;
    stack_.push_back(std::move(container));
    return true;
  }

  bool close() {
    const Frame frame = stack_.back().frame;
    stack_.pop_back();
    if (frame == Frame::FileObject || frame == Frame::FileArray) finish_file(frame == Frame::FileArray);
    return advance();
  }

  // Judges one file the way the record reader does: the length of the array form first, then each field in
  // declaration order (`name` before `bytes`), whatever order the text had.
  void finish_file(bool array_form) {
    const auto judge = [&](std::string reason) { refusal_ = std::move(reason); };
    const auto missing = [&](std::string_view key, std::size_t position) {
      judge(array_form ? "invalid length " + std::to_string(position) + ", expected " + std::string(kRecordName) +
                              " with 2 elements"
                        : "missing field `" + std::string(key) + "`");
    };
    if (array_form && file_.values > 2) {
      judge("invalid length " + std::to_string(file_.values) + ", expected fewer elements in array");
    } else if (file_.name_refusal) {
      judge(std::move(*file_.name_refusal));
    } else if (!file_.name) {
      missing("name", 0);
    } else if (file_.bytes_refusal) {
      judge(std::move(*file_.bytes_refusal));
    } else if (!file_.bytes) {
      missing("bytes", 1);
    } else {
      files_.push_back({std::move(*file_.name), std::move(*file_.bytes)});
    }
    file_ = FileInProgress{};
  }

  std::vector<OpenContainer> stack_;
  FileInProgress file_;
  std::vector<ImportedMediaFile> files_;
  bool files_read_ = false;
  std::optional<std::string> refusal_;
};

}  // namespace

Result<ImportedFilesArgument> read_imported_files_argument(std::string_view arguments_text) {
  FilesReader reader;
  VL_TRY_STATUS(strict_sax_parse(arguments_text, reader));
  return reader.take();
}

}  // namespace velmora
