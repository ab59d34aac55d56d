#include "KivMacHelper/platform/atspi/process_toolkit.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace kiv::platform::atspi {
namespace {

// A path of the process's map names the toolkit when it holds one of these.
struct Marker {
    std::string_view pathPart;
    std::string_view toolkit;
};
constexpr std::array markers = {
    Marker{"/libmergedlo.so", "LibreOffice"},
    Marker{"/soffice.bin", "LibreOffice"},
    Marker{"/libKF5TextEditor.so", "KTextEditor"},
    Marker{"/libKF6TextEditor.so", "KTextEditor"},
    Marker{"/libgeany.so", "Scintilla"},
    Marker{"/libscintilla", "Scintilla"},
    Marker{"/libxul.so", "Gecko"},
    Marker{"/chromium/chromium", "Chromium"},
    Marker{"/libQt5Core.so", "Qt"},
    Marker{"/libQt6Core.so", "Qt"},
    Marker{"/libgtk-3.so", "GTK"},
    Marker{"/libgtk-4.so", "GTK"},
};

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {}
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    std::string readAll() const {
        std::string contents;
        std::array<char, 65536> buffer{};
        for (;;) {
            const ssize_t got = fd_ >= 0 ? ::read(fd_, buffer.data(), buffer.size()) : -1;
            if (got <= 0) {
                return contents;
            }
            contents.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }

private:
    int fd_;
};

}  // namespace

std::string toolkitOfMaps(std::string_view maps) {
    for (const Marker& marker : markers) {
        if (maps.find(marker.pathPart) != std::string_view::npos) {
            return std::string(marker.toolkit);
        }
    }
    return {};
}

std::string processToolkit(ProcessId pid) {
    if (pid <= 0) {
        return {};
    }
    return toolkitOfMaps(ReadOnlyFile("/proc/" + std::to_string(pid) + "/maps").readAll());
}

}  // namespace kiv::platform::atspi
