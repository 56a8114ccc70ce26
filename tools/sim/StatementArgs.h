#pragma once

// What every family of statements shares: checking a statement's arguments and
// writing the files it makes.

#include <cstddef>
#include <string>

#include "Script.h"

namespace tvout {
namespace sim {

std::string lower(std::string s);
// "1 post", "2 posts".
std::string plural(size_t n, const char* word);
// The argument as the C++ call receives it, written as a C literal.
std::string literal(const Arg& a);

bool wantCount(const Statement& s, size_t min, size_t max, const char* usage, std::string* error);
bool wantInt(const Statement& s, size_t i, int* value, std::string* error);
// A path or name: a bare word or a quoted string.
bool wantName(const Statement& s, size_t i, std::string* value, std::string* error);

bool writeBytes(const std::string& path, const std::string& bytes, std::string* error);
bool makeParent(const std::string& path, std::string* error);

}  // namespace sim
}  // namespace tvout
