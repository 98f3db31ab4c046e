#pragma once
// What every layer's tests start from: a platform, by default the in-memory one with its files
// held in memory, its console captured and its failures set by the test, and the console and
// messages on it. Each layer's parts add that layer's state (input_parts.hpp and so on); the
// fatal path's checks are here.

#include "core/console.hpp"
#include "core/messages.hpp"
#include "platform/memory_platform.hpp"
#include "tests/support/dvi_builder.hpp"
#include "tests/support/pattern_bytes.hpp"

#include <concepts>
#include <functional>
#include <string>

namespace folimar::test {

template <typename SomePlatform = MemoryPlatform> struct CoreParts {
    CoreParts() = default;
    CoreParts(const CoreParts&) = delete;
    CoreParts& operator=(const CoreParts&) = delete;

    SomePlatform platform;
    Console console{platform};
    Messages messages{console};

    // The in-memory platform's files.
    void writeFile(const std::string& name,
                   const Bytes& bytes) requires std::same_as<SomePlatform, MemoryPlatform> {
        platform.setFile(name, bytes);
    }
    // The file's bytes; empty when there is none.
    Bytes
    readFile(const std::string& name) const requires std::same_as<SomePlatform, MemoryPlatform> {
        const Bytes* bytes = platform.file(name);
        return bytes == nullptr ? Bytes{} : *bytes;
    }
    bool exists(const std::string& name) const requires std::same_as<SomePlatform, MemoryPlatform> {
        return platform.file(name) != nullptr;
    }
};

// Runs the step; true when it ended the run with exit code 1 and the console's last line is
// the fatal message for text.
bool failsWith(const std::string& console, const std::function<void()>& step,
               const std::string& text);
template <typename AnyParts>
requires requires(AnyParts& t) {
    t.platform.console;
}
bool failsWith(AnyParts& t, const std::function<void()>& step, const std::string& text) {
    return failsWith(t.platform.console, step, text);
}

// True when the step ended the run with the usage text and exit code 2.
bool showsUsage(const std::string& console, const std::function<void()>& step);
template <typename AnyParts>
requires requires(AnyParts& t) {
    t.platform.console;
}
bool showsUsage(AnyParts& t, const std::function<void()>& step) {
    return showsUsage(t.platform.console, step);
}

// The console's line for a fatal message of this text, line break included.
inline std::string fatalLine(const std::string& text) {
    return "FOLIMAR: " + text + " (fatal).\n";
}

// The console's rule line on a UTF-8 console, without its line break.
std::string ruleLine();

} // namespace folimar::test
