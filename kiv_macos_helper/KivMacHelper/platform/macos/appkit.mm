// appkit.h over AppKit. The one Objective-C++ file of the program: it builds with Apple's compiler
// against the system's AppKit, and with GCC against GNUstep's, where the tests run it. Hence
// manual reference counting and a pool object rather than ARC and @autoreleasepool, which GCC's
// Objective-C++ lacks: every object here is either autoreleased into the call's own pool or
// released by the call that made it. Hence too no @try: GCC's Objective-C++ cannot catch an
// Objective-C exception with GNUstep's runtime. None is needed: no message here raises for what
// it is sent (no nil argument, no index out of range).

#include "KivMacHelper/platform/macos/appkit.h"

#include "KivMacHelper/text/utf16.h"
#include "KivMacHelper/text/utf8.h"

#import <AppKit/AppKit.h>

#if defined(GNUSTEP)
#import <GNUstepGUI/GSDisplayServer.h>
#endif

namespace kiv::platform::macos::appkit {
namespace {

// A helper runs no event loop whose turns would drain what AppKit autoreleases: each call drains
// its own pool before it answers.
class AutoreleasePool {
public:
    AutoreleasePool() : pool_([[NSAutoreleasePool alloc] init]) {}
    ~AutoreleasePool() { [pool_ drain]; }
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

private:
    NSAutoreleasePool* pool_;
};

// Every character of the text, U+0000 included; nothing for bytes that are not UTF-8.
// Autoreleased. Both AppKits may take a leading U+FEFF for a byte-order mark and drop it, from
// UTF-8 bytes as from UTF-16 units (GNUstep's drops every one), but not from inside a string: so
// the string is made with one character more in front, and taken without it.
NSString* makeString(std::string_view utf8) {
    if (!text::isValidUtf8(utf8)) {
        return nil;
    }
    const std::u16string units = u"_" + text::toUtf16(utf8);
    const std::vector<unichar> characters(units.begin(), units.end());
    NSString* guarded = [[[NSString alloc] initWithCharacters:characters.data()
                                                       length:characters.size()] autorelease];
    return [guarded substringFromIndex:1];
}

// Every character of `string` as UTF-8, U+0000 included (UTF8String would stop at the first);
// nothing for no string, or for one that UTF-8 cannot hold (a lone surrogate).
std::optional<std::string> utf8(NSString* string) {
    if (string == nil) {
        return std::nullopt;
    }
    NSData* bytes = [string dataUsingEncoding:NSUTF8StringEncoding allowLossyConversion:NO];
    if (bytes == nil) {
        return std::nullopt;
    }
    if ([bytes length] == 0) {
        return std::string();
    }
    return std::string(static_cast<const char*>([bytes bytes]), [bytes length]);
}

RunningApplication describe(NSRunningApplication* application) {
    const pid_t pid = [application processIdentifier];
    RunningApplication described;
    // AppKit answers -1 for an application it cannot tie to a process.
    described.pid = pid > 0 ? static_cast<ProcessId>(pid) : 0;
    described.localizedName = utf8([application localizedName]);
    described.bundleIdentifier = utf8([application bundleIdentifier]);
    return described;
}

std::optional<RunningApplication> describeIfAny(NSRunningApplication* application) {
    if (application == nil) {
        return std::nullopt;
    }
    return describe(application);
}

// AppKit keeps what it tells of the running applications (which is in front, which runs) until
// the main run loop's next turn, and a helper runs no loop of its own: without a turn, a run that
// activated an application and asks again would hear the old answer. One turn that waits for
// nothing lets the workspace's news in before each question. The helper's only sources on the
// loop are the monitors' taps, and no monitor asks these questions.
void takeWorkspaceNews() {
    [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:[NSDate distantPast]];
}

// The general pasteboard's current item gains `type`, so that a representation of that type can
// be written; replacing one already there is allowed. AppKit answers 0 for a refusal.
bool addType(NSPasteboard* pasteboard, NSString* type) {
    return [pasteboard addTypes:[NSArray arrayWithObject:type] owner:nil] != 0;
}

}  // namespace

std::optional<RunningApplication> frontmostApplication() {
    AutoreleasePool pool;
    takeWorkspaceNews();
    return describeIfAny([[NSWorkspace sharedWorkspace] frontmostApplication]);
}

std::vector<RunningApplication> runningApplications() {
    AutoreleasePool pool;
    takeWorkspaceNews();
    std::vector<RunningApplication> regular;
    NSArray* applications = [[NSWorkspace sharedWorkspace] runningApplications];
    const NSUInteger count = [applications count];
    for (NSUInteger index = 0; index < count; ++index) {
        NSRunningApplication* application = [applications objectAtIndex:index];
        if ([application activationPolicy] == NSApplicationActivationPolicyRegular) {
            regular.push_back(describe(application));
        }
    }
    return regular;
}

std::optional<RunningApplication> runningApplication(ProcessId pid) {
    AutoreleasePool pool;
    takeWorkspaceNews();
    return describeIfAny(
        [NSRunningApplication runningApplicationWithProcessIdentifier:static_cast<pid_t>(pid)]);
}

bool activate(ProcessId pid, ActivationOptions options) {
    AutoreleasePool pool;
    NSRunningApplication* application =
        [NSRunningApplication runningApplicationWithProcessIdentifier:static_cast<pid_t>(pid)];
    // The flags are AppKit's own values (workspace.h), passed through as they are.
    return application != nil &&
           [application activateWithOptions:static_cast<NSApplicationActivationOptions>(options)] ==
               YES;
}

std::optional<std::string> mainBundleIdentifier() {
    AutoreleasePool pool;
    return utf8([[NSBundle mainBundle] bundleIdentifier]);
}

Point mouseLocation() {
    AutoreleasePool pool;
#if defined(GNUSTEP)
    // GNUstep asks its display server, which a process has only once it has connected to a
    // display; without one the answer would be whatever a message to nil leaves behind.
    if (GSCurrentServer() == nil) {
        return Point{};
    }
#endif
    const NSPoint location = [NSEvent mouseLocation];
    return Point{static_cast<double>(location.x), static_cast<double>(location.y)};
}

// Both AppKits start an item with -declareTypes:owner: and add representations with
// -addTypes:owner: and -setString:forType: / -setData:forType:; GNUstep has no -clearContents.
// With no owner, each representation is handed over at once rather than asked for later.
std::int64_t clearPasteboard() {
    AutoreleasePool pool;
    return static_cast<std::int64_t>(
        [[NSPasteboard generalPasteboard] declareTypes:[NSArray array] owner:nil]);
}

bool setPasteboardString(std::string_view utf8Text, std::string_view type) {
    AutoreleasePool pool;
    NSString* string = makeString(utf8Text);
    NSString* typeName = makeString(type);
    NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
    return string != nil && typeName != nil && addType(pasteboard, typeName) &&
           [pasteboard setString:string forType:typeName] == YES;
}

bool setPasteboardData(std::string_view bytes, std::string_view type) {
    AutoreleasePool pool;
    NSData* data = [NSData dataWithBytes:bytes.data() length:bytes.size()];
    NSString* typeName = makeString(type);
    NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
    return typeName != nil && addType(pasteboard, typeName) &&
           [pasteboard setData:data forType:typeName] == YES;
}

}  // namespace kiv::platform::macos::appkit
