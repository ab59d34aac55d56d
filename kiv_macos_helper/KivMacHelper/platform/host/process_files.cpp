/*
 * Reads whole files with plain system calls, and takes a process's name from its comm file.
 */
#include "KivMacHelper/platform/host/process_files.h"

#include <fcntl.h>

#include <algorithm>
#include <array>

#include "KivMacHelper/platform/host/file_descriptor.h"

namespace kiv::platform::host {

std::optional<std::string> readFile(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return std::nullopt;
    }
    std::string contents;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        // 0 is the end of the file; a read error also stops here and returns what was gathered.
        if (got <= 0) {
            return contents;
        }
        contents.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

std::optional<std::string> executableName(ProcessId pid) {
    auto name = readFile("/proc/" + std::to_string(pid) + "/comm");
    if (!name) {
        return std::nullopt;
    }
    // Without a line feed, find() gives npos and min() keeps the full length; "bash\n" becomes
    // "bash".
    name->resize(std::min(name->find('\n'), name->size()));
    return name->empty() ? std::nullopt : name;
}

}  // namespace kiv::platform::host
