#pragma once
// Core Foundation as the macOS backend uses it, declared from Apple's published documentation for
// building where the framework is absent. Only what the backend calls is here; the values of the
// constants are the framework's.

#include <cstdint>

extern "C" {

typedef unsigned char Boolean;
typedef std::uint8_t UInt8;
typedef std::uint16_t UniChar;
typedef std::uint32_t UInt32;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;

typedef const void* CFTypeRef;
typedef const struct KivCFAllocator* CFAllocatorRef;
typedef const struct KivCFString* CFStringRef;
typedef const struct KivCFBoolean* CFBooleanRef;
typedef const struct KivCFNumber* CFNumberRef;
typedef const struct KivCFDictionary* CFDictionaryRef;
typedef struct KivCFMachPort* CFMachPortRef;
typedef struct KivCFRunLoop* CFRunLoopRef;
typedef struct KivCFRunLoopSource* CFRunLoopSourceRef;
typedef CFStringRef CFRunLoopMode;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
typedef struct CFRange CFRange;

extern const CFAllocatorRef kCFAllocatorDefault;

typedef UInt32 CFStringEncoding;
enum : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };

enum CFNumberType : CFIndex { kCFNumberSInt64Type = 4, kCFNumberDoubleType = 13 };

// Reference counting and identity: every object a Create or Copy call returns is its caller's to
// release.
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
Boolean CFEqual(CFTypeRef first, CFTypeRef second);

// Strings hold UTF-16 units; a length counts them.
CFTypeID CFStringGetTypeID(void);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const UInt8* bytes,
                                    CFIndex byteCount, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation);
CFIndex CFStringGetLength(CFStringRef string);
// Converts the units of `range` into `buffer` (null: only measures); returns the units converted
// and sets `usedBufferLength` to the bytes they take.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding,
                         UInt8 lossByte, Boolean isExternalRepresentation, UInt8* buffer,
                         CFIndex maxBufLen, CFIndex* usedBufLen);

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
CFTypeID CFBooleanGetTypeID(void);
Boolean CFBooleanGetValue(CFBooleanRef boolean);

CFTypeID CFNumberGetTypeID(void);
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

// Dictionaries are only made, to pass options; the callbacks are the framework's for CF objects.
struct CFDictionaryKeyCallBacks;
struct CFDictionaryValueCallBacks;
extern const struct CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const struct CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys,
                                   const void** values, CFIndex numValues,
                                   const struct CFDictionaryKeyCallBacks* keyCallBacks,
                                   const struct CFDictionaryValueCallBacks* valueCallBacks);

// The run loop that serves event taps.
extern const CFRunLoopMode kCFRunLoopCommonModes;
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port,
                                                 CFIndex order);
void CFMachPortInvalidate(CFMachPortRef port);
CFRunLoopRef CFRunLoopGetCurrent(void);
void CFRunLoopAddSource(CFRunLoopRef runLoop, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRemoveSource(CFRunLoopRef runLoop, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRun(void);

}  // extern "C"
