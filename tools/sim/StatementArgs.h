#pragma once

// What every family of statements shares: checking a statement's arguments and
// writing the files it makes.

#include <cstddef>
#include <string>

#include "Script.h"
#include "host/System.h"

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

// A device path, through the sandbox's mapping, to the host file it names for
// `use`; refused with "NAME: device path "..." why".
bool wantDevicePath(const Statement& s, size_t i, host::PathUse use, std::string* hostPath,
                    std::string* error);

// Most that copy, cat and video read of one file.
constexpr size_t kMaxReadBytes = size_t(64) << 20;
constexpr const char* kMaxReadText = "64 MiB";

// A descriptor of the regular host file at `path` of at most maxBytes, opened
// without waiting; -1 with the reason for a failed open (its strerror), a folder,
// any other file that is not regular (a FIFO or a device might never end), or a
// larger file. The caller closes it.
int openRegularFile(const std::string& path, size_t maxBytes, std::string* why);
// The bytes of such a file, every read checked.
bool readRegularFile(const std::string& path, size_t maxBytes, std::string* bytes,
                     std::string* why);

// Writes a whole regular file, its folders made: a FIFO or a device in its place
// is refused rather than waited on. False with "cannot write SHOWN: reason".
bool writeBytes(const std::string& path, const std::string& shown, const std::string& bytes,
                std::string* error);
bool makeParent(const std::string& path, std::string* error);
bool endsInPng(const std::string& name);
// The name ends in ".png" and its file name has something before it.
bool hasPngName(const std::string& name);

}  // namespace sim
}  // namespace tvout
