// Runs the calls of appkit.h named on its command line and prints what they answer, one line
// each, every text in hex so that its bytes are exact ("=" and the hex digits; "none" for
// nothing):
//   bundle                    mainBundleIdentifier
//   frontmost | running       frontmostApplication, runningApplications ("app PID NAME BUNDLE")
//   lookup PID                runningApplication
//   activate PID OPTIONS      activate
//   mouse                     mouseLocation
//   mouse-on-display          mouseLocation once the process is an application on $DISPLAY
//   write KIND:TYPE:VALUE...  clearPasteboard, then setPasteboardString (KIND string) or
//                             setPasteboardData (KIND data) for each; TYPE and VALUE in hex
//   read                      the general pasteboard's item as GNUstep reads it back
//   balance                   every call above, then again twice: "live CLASS CHANGE" for each
//                             class whose count of live objects the repeats changed, then
//                             "balanced"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/platform/macos/appkit.h"
#include "gnustep_inspection.h"

namespace appkit = kiv::platform::macos::appkit;

namespace {

std::string hexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "=";
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += digits[value >> 4];
        text += digits[value & 0xf];
    }
    return text;
}

std::string hexOrNone(const std::optional<std::string>& bytes) {
    return bytes ? hexOf(*bytes) : "none";
}

std::string unhex(std::string_view digits) {
    std::string bytes;
    for (std::size_t index = 0; index + 1 < digits.size(); index += 2) {
        bytes += static_cast<char>(std::stoi(std::string(digits.substr(index, 2)), nullptr, 16));
    }
    return bytes;
}

void printApplication(const kiv::platform::RunningApplication& application) {
    std::cout << "app " << application.pid << ' ' << hexOrNone(application.localizedName) << ' '
              << hexOrNone(application.bundleIdentifier) << '\n';
}

void printMouse() {
    const kiv::platform::Point location = appkit::mouseLocation();
    std::cout << "mouse " << location.x << ' ' << location.y << '\n';
}

void write(const std::vector<std::string>& items) {
    std::cout << "cleared " << appkit::clearPasteboard() << '\n';
    for (const std::string& item : items) {
        const std::size_t kindEnd = item.find(':');
        const std::size_t typeEnd = item.find(':', kindEnd + 1);
        const std::string kind = item.substr(0, kindEnd);
        const std::string type = unhex(item.substr(kindEnd + 1, typeEnd - kindEnd - 1));
        const std::string value = unhex(item.substr(typeEnd + 1));
        const bool accepted = kind == "string" ? appkit::setPasteboardString(value, type)
                                               : appkit::setPasteboardData(value, type);
        std::cout << "set " << accepted << '\n';
    }
}

void read() {
    const kiv::testing::gnustep::PasteboardItem item = kiv::testing::gnustep::readGeneralPasteboard();
    std::cout << "changes " << item.changeCount << '\n';
    for (const auto& representation : item.representations) {
        std::cout << "type " << hexOf(representation.type) << " data " << hexOf(representation.data)
                  << " string " << hexOrNone(representation.string) << '\n';
    }
}

void everyCall() {
    (void)appkit::mainBundleIdentifier();
    (void)appkit::frontmostApplication();
    (void)appkit::runningApplications();
    (void)appkit::runningApplication(1);
    (void)appkit::activate(1, 0);
    (void)appkit::mouseLocation();
    (void)appkit::clearPasteboard();
    (void)appkit::setPasteboardString("é日👍🏽", "public.utf8-plain-text");
    (void)appkit::setPasteboardData(std::string_view("\0\xff", 2), "org.example.bytes");
    (void)appkit::setPasteboardString("\xff", "public.utf8-plain-text");
}

// The first round fills what GNUstep keeps for good (the shared workspace, the pasteboard's
// connection); the second must leave as many live objects of every class as it found.
void balance() {
    everyCall();
    const auto before = kiv::testing::gnustep::liveObjectCounts();
    everyCall();
    everyCall();
    const auto after = kiv::testing::gnustep::liveObjectCounts();
    for (const auto& [name, count] : after) {
        const auto found = before.find(name);
        const int change = count - (found == before.end() ? 0 : found->second);
        if (change != 0) {
            std::cout << "live " << name << ' ' << change << '\n';
        }
    }
    std::cout << "balanced\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::cerr << "usage: appkit_probe COMMAND [ARGS...]\n";
        return 2;
    }
    const std::string& command = arguments[0];
    if (command == "bundle") {
        std::cout << "bundle " << hexOrNone(appkit::mainBundleIdentifier()) << '\n';
    } else if (command == "frontmost") {
        if (const auto application = appkit::frontmostApplication()) {
            printApplication(*application);
        } else {
            std::cout << "frontmost none\n";
        }
    } else if (command == "running") {
        const auto applications = appkit::runningApplications();
        std::cout << "running " << applications.size() << '\n';
        for (const auto& application : applications) {
            printApplication(application);
        }
    } else if (command == "lookup" && arguments.size() == 2) {
        if (const auto application = appkit::runningApplication(std::stoi(arguments[1]))) {
            printApplication(*application);
        } else {
            std::cout << "lookup none\n";
        }
    } else if (command == "activate" && arguments.size() == 3) {
        std::cout << "activated "
                  << appkit::activate(std::stoi(arguments[1]), std::stoull(arguments[2])) << '\n';
    } else if (command == "mouse") {
        printMouse();
    } else if (command == "mouse-on-display") {
        if (!kiv::testing::gnustep::connectToDisplay()) {
            std::cout << "no display\n";
            return 1;
        }
        printMouse();
    } else if (command == "write") {
        write({arguments.begin() + 1, arguments.end()});
    } else if (command == "read") {
        read();
    } else if (command == "balance") {
        balance();
    } else {
        std::cerr << "unknown command: " << command << '\n';
        return 2;
    }
    return 0;
}
