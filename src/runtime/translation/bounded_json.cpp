/*
 * Parses host JSON in two passes under JsonLimits. A byte-length check comes first. Then a SAX
 * pass through LimitCheck counts every value and tracks container depth, stopping at the first
 * bound exceeded or reader fault and keeping a text for it. Only after that is the tree built, by
 * a parse that does not throw.
 */
#include "runtime/translation/bounded_json.h"

#include <cstdint>

namespace quorel {
namespace {

using nlohmann::json;

// A first pass that builds nothing: it counts depth and values and keeps the
// reader's fault description, so the tree is built only for text that fits.
class LimitCheck {
 public:
  explicit LimitCheck(const JsonLimits& limits) : limits_(limits) {}

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(); }
  bool string(json::string_t&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool start_object(std::size_t) { return open(); }
  bool key(json::string_t&) { return true; }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  // Returning false stops sax_parse, which then returns false; the stored text becomes the error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    if (!what.empty() && what.front() == '[') {
      const auto end = what.find("] ");
      if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    error_ = what;
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool value() {
    // Containers count as values but keys do not: {"a":[1,2]} holds four values, namely the
    // object, the array and two numbers.
    if (++entries_ <= limits_.max_entries) return true;
    error_ = "more than " + std::to_string(limits_.max_entries) + " values";
    return false;
  }
  bool open() {
    if (!value()) return false;
    // Each container is one value and one level, so [[]] needs max_depth 2.
    if (++depth_ <= limits_.max_depth) return true;
    error_ = "nested deeper than " + std::to_string(limits_.max_depth);
    return false;
  }
  bool close() {
    // Depth falls on every close, so sibling containers do not add up.
    --depth_;
    return true;
  }

  const JsonLimits& limits_;
  std::size_t entries_ = 0;
  std::size_t depth_ = 0;
  std::string error_;
};

}  // namespace

Result<json, std::string> parse_bounded_json(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return Err("text of " + std::to_string(text.size()) + " bytes is larger than " +
               std::to_string(limits.max_bytes));
  }
  LimitCheck check(limits);
  if (!json::sax_parse(text.begin(), text.end(), &check)) {
    // Falls back to "unreadable" if no description was stored.
    return Err(check.error().empty() ? std::string("unreadable") : check.error());
  }
  // The text already passed the same reader, so this parse only builds the tree; a discarded
  // result still maps to "unreadable".
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return Err(std::string("unreadable"));
  return value;
}

}  // namespace quorel
