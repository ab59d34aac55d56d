#pragma once
// What input a run has posted and whether the application in front has read it, as the desktop's
// backend knows (keys reach an application through the display server, accessibility requests
// through the bus, and it may serve a request before the keys sent ahead of it).

namespace kiv::platform::atspi {

class PostedInput {
public:
    virtual ~PostedInput() = default;

    // Once input was posted since the last time: returns when the application in front has read
    // it (or the backend gave up waiting). Whether there was any.
    virtual bool settle() = 0;
};

}  // namespace kiv::platform::atspi
