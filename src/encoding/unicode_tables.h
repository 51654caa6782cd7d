// Unicode property tables, generated into unicode_tables.cpp by
// tools/gen_unicode_tables.py. Every table is sorted by code point.
#pragma once

#include <cstddef>

namespace quorel::unicode_tables {

struct CodeRange {
  char32_t first;
  char32_t last;  // inclusive
};

struct SimpleMapping {
  char32_t from;
  char32_t to;
};

// A mapping to several code points; unused slots of `to` are 0.
struct MultiMapping {
  char32_t from;
  char32_t to[3];
};

extern const CodeRange kWhiteSpace[];
extern const std::size_t kWhiteSpaceCount;
extern const CodeRange kAlphabetic[];
extern const std::size_t kAlphabeticCount;
extern const SimpleMapping kLowercase[];
extern const std::size_t kLowercaseCount;
extern const MultiMapping kLowercaseMulti[];
extern const std::size_t kLowercaseMultiCount;

}  // namespace quorel::unicode_tables
