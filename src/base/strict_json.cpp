#include "base/strict_json.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_text.h"

namespace wisp {
namespace {

using Json = nlohmann::ordered_json;

// Walks the text for the parser and remembers how far it has read, so that the
// builder can say where in the text a refused member stands.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* at, const char** read_to) : at_(at), read_to_(read_to) {}
  reference operator*() const { return *at_; }
  TrackingIterator& operator++() {
    ++at_;
    *read_to_ = at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** read_to_;
};

// "line L, column C" of the last character the parser has read.
std::string position_of_last_read(std::string_view text, const char* read_to) {
  if (read_to == text.data()) return "line 1, column 1";
  const std::size_t last = static_cast<std::size_t>(read_to - text.data()) - 1;
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < last; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format("line {}, column {}", line, last - line_start + 1);
}

// Field names and parser excerpts come from the file; a huge one must not
// become a huge log line.
std::string shortened(std::string_view text) {
  constexpr std::size_t kShown = 40;
  if (count_scalars(text) <= kShown) return std::string(text);
  return take_scalars(text, kShown) + "\u2026";
}

// Keeps one '...'-quoted excerpt of the text short; `marker` ends just before its quote.
std::string shorten_excerpt(std::string message, std::string_view marker) {
  const std::size_t start = message.find(marker);
  if (start == std::string::npos) return message;
  const std::size_t token_start = start + marker.size();
  std::size_t token_end = message.rfind("'; expected ");
  if (token_end == std::string::npos || token_end < token_start) {
    token_end = message.ends_with('\'') ? message.size() - 1 : message.size();
  }
  const std::string token = message.substr(token_start, token_end - token_start);
  if (token.size() <= 40) return message;
  return message.substr(0, token_start) + shortened(token) + message.substr(token_end);
}

// The library's message without its "[json.exception.parse_error.101] " tag, with
// the excerpt of the text it quotes kept short, and as valid UTF-8 whatever bytes
// the excerpt held: the message goes to the log and to the user.
std::string readable_parse_error(std::string_view what) {
  std::string message(what);
  if (message.starts_with("[json.exception.")) {
    const std::size_t end = message.find("] ");
    if (end != std::string::npos) message.erase(0, end + 2);
  }
  // "...; last read: '{token}'" is sometimes followed by "; expected {what}";
  // a number too large for a double is "number overflow parsing '{token}'".
  message = shorten_excerpt(std::move(message), "; last read: '");
  message = shorten_excerpt(std::move(message), "number overflow parsing '");
  return valid_utf8(message);
}

// "~" and "/" inside a member name, escaped as a JSON Pointer needs them.
std::string pointer_segment(std::string_view name) {
  std::string segment;
  for (char c : name) {
    if (c == '~') {
      segment += "~0";
    } else if (c == '/') {
      segment += "~1";
    } else {
      segment += c;
    }
  }
  return segment;
}

// Builds the document like the library's own builder, refusing nesting beyond
// kMaxJsonDepth and a member that its object already has where that object is
// a record. Elsewhere the later value replaces the earlier one.
class StrictBuilder {
 public:
  StrictBuilder(std::string_view text, const char* const* read_to, const RecordObjects& is_record)
      : text_(text), read_to_(read_to), is_record_(is_record) {}

  bool null() { return add(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return add(Json(value)) != nullptr; }
  bool number_integer(Json::number_integer_t value) { return add(Json(value)) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)) != nullptr; }
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    return add(Json(value)) != nullptr;
  }
  bool string(Json::string_t& value) { return add(Json(std::move(value))) != nullptr; }
  bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) {
    if (!enter()) return false;
    open_container(Json::object());
    keys_.emplace_back();
    return true;
  }
  bool key(Json::string_t& name) {
    replacing_ = !keys_.back().insert(name).second;
    if (replacing_ && is_record_(object_path())) {
      error_ = fmt::format("duplicate field `{}` at {}", shortened(name),
                           position_of_last_read(text_, *read_to_));
      return false;
    }
    pending_key_ = std::move(name);
    return true;
  }
  bool end_object() {
    close_container();
    keys_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (!enter()) return false;
    open_container(Json::array());
    return true;
  }
  bool end_array() {
    close_container();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = readable_parse_error(error.what());
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  bool enter() {
    if (open_.size() < kMaxJsonDepth) return true;
    error_ = fmt::format("JSON nested deeper than {} levels at {}", kMaxJsonDepth,
                         position_of_last_read(text_, *read_to_));
    return false;
  }

  // The JSON Pointer of the innermost open object: "" for the document itself.
  std::string object_path() const {
    std::string path;
    for (std::size_t i = 1; i < segments_.size(); ++i) path += "/" + segments_[i];
    return path;
  }

  void open_container(Json container) {
    std::string segment;
    if (!open_.empty()) {
      const Json* parent = open_.back();
      segment = parent->is_array() ? std::to_string(parent->size()) : pointer_segment(pending_key_);
    }
    open_.push_back(add(std::move(container)));
    segments_.push_back(std::move(segment));
  }

  void close_container() {
    open_.pop_back();
    segments_.pop_back();
  }

  // Places a value in the innermost open container (or as the document) and
  // returns where it now lives.
  Json* add(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json* parent = open_.back();
    if (parent->is_array()) {
      parent->push_back(std::move(value));
      return &parent->back();
    }
    auto& members = parent->get_ref<Json::object_t&>();
    if (replacing_) {
      replacing_ = false;
      Json& member = (*parent)[pending_key_];
      member = std::move(value);
      return &member;
    }
    // The key is known to be new, so skip the ordered map's linear search.
    members.Container::emplace_back(std::move(pending_key_), std::move(value));
    return &members.back().second;
  }

  std::string_view text_;
  const char* const* read_to_;
  const RecordObjects& is_record_;
  std::vector<std::string> segments_;  // each open container's place in its parent
  bool replacing_ = false;              // the pending key names a member already read
  Json root_;
  std::vector<Json*> open_;
  std::vector<std::unordered_set<std::string>> keys_;
  std::string pending_key_;
  std::string error_;
};

}  // namespace

bool only_the_document_is_a_record(std::string_view object_path) { return object_path.empty(); }

Result<nlohmann::ordered_json> parse_strict_json(std::string_view text,
                                                 const RecordObjects& is_record) {
  // Every pointer below stays inside `text` or one past its end.
  const char* begin = text.data();
  const char* read_to = begin;
  StrictBuilder builder(text, &read_to, is_record);
  const bool parsed = Json::sax_parse(TrackingIterator(begin, &read_to),
                                      TrackingIterator(begin + text.size(), &read_to), &builder);
  if (!parsed) return fail(builder.error().empty() ? "invalid JSON" : builder.error());
  return std::move(builder.root());
}

}  // namespace wisp
