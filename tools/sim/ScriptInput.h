#pragma once

// Where a script comes from: a file named on the command line or standard
// input, taken only as what a script can be (a regular file, a pipe or socket,
// a terminal, or the null device for an empty script) and read a line at a
// time as it runs, so that the run's memory does not grow with the script.

#include <istream>
#include <streambuf>
#include <string>

namespace tvout {
namespace sim {

// The longest line a script may have; a longer one stops the run.
constexpr size_t kMaxLineBytes = size_t(1) << 20;
constexpr const char* kMaxLineText = "1 MiB";

// Why the descriptor cannot be a script ("" when it can): a folder, a device
// such as /dev/zero, a block device.
std::string notAScript(int fd);

// Opens the script at `path` as standard input, so that the run holds no
// descriptor of its own while the library opens its files. A FIFO's open
// waits for its writer, as a reader of a named pipe does; any other file's
// does not. False with the reason.
bool openScriptAsInput(const std::string& path, std::string* why);

// Reads a descriptor through a buffer of its own, as an istream's buffer.
class FdReader : public std::streambuf {
public:
    explicit FdReader(int fd) : mFd(fd) {}

protected:
    int underflow() override;

private:
    int mFd;
    char mBuffer[1 << 16];
};

// The next line of `in` without its newline; false at the end of input. A
// line longer than kMaxLineBytes returns false with *tooLong set.
bool readScriptLine(std::istream& in, std::string* line, bool* tooLong);

}  // namespace sim
}  // namespace tvout
