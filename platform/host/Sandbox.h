#pragma once

// The folders behind the device paths, for the system calls' mapping
// (system/Syscalls.cpp): the host's own sandbox, and the device's standing
// folders in any sandbox.

#include <string>

namespace tvout {
namespace host {

// The host's own sandbox: a private folder of this process, made on the first
// call, told once on standard error, and removed when the process exits. "" with
// the reason in *error when it cannot be made.
std::string ownSandbox(std::string* error);
// A fresh process's state: no such folder yet (the one made is removed), and
// its making told again.
void resetOwnSandbox();

// Makes the folders a device always has (data/log) under `root`, and `root`
// itself, when they are missing; nothing for "" or "/". When it cannot, says so
// on standard error if `say`.
void makeStandingFolders(const std::string& root, bool say);

}  // namespace host
}  // namespace tvout
