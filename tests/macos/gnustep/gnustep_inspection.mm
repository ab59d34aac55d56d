#include "gnustep_inspection.h"

#import <AppKit/AppKit.h>
#import <Foundation/NSDebug.h>
#import <GNUstepGUI/GSDisplayServer.h>

namespace kiv::testing::gnustep {
namespace {

std::string bytesOf(NSData* data) {
    if (data == nil || [data length] == 0) {
        return {};
    }
    return std::string(static_cast<const char*>([data bytes]), [data length]);
}

std::string utf8(NSString* string) {
    return bytesOf([string dataUsingEncoding:NSUTF8StringEncoding allowLossyConversion:NO]);
}

}  // namespace

PasteboardItem readGeneralPasteboard() {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
    PasteboardItem item;
    item.changeCount = static_cast<std::int64_t>([pasteboard changeCount]);
    NSArray* types = [pasteboard types];
    for (NSUInteger index = 0; index < [types count]; ++index) {
        NSString* type = [types objectAtIndex:index];
        Representation representation;
        representation.type = utf8(type);
        representation.data = bytesOf([pasteboard dataForType:type]);
        // GNUstep raises when asked to read no bytes as a string.
        NSString* string =
            representation.data.empty() ? nil : [pasteboard stringForType:type];
        if (string != nil) {
            representation.string = utf8(string);
        }
        item.representations.push_back(representation);
    }
    [pool drain];
    return item;
}

bool connectToDisplay() {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    const bool connected = GSCurrentServer() != nil;
    [pool drain];
    return connected;
}

std::map<std::string, int> liveObjectCounts() {
    GSDebugAllocationActive(YES);
    std::map<std::string, int> counts;
    for (Class* classes = GSDebugAllocationClassList(); *classes != Nil; ++classes) {
        counts[class_getName(*classes)] = GSDebugAllocationCount(*classes);
    }
    return counts;
}

}  // namespace kiv::testing::gnustep
