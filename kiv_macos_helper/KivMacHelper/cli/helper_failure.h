#pragma once
// The one error type of the program: a failure that ends the request. Its message is the whole text
// of the error line after "error: ".

#include <exception>
#include <string>
#include <utility>

namespace kiv::cli {

class HelperFailure : public std::exception {
public:
    explicit HelperFailure(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace kiv::cli
