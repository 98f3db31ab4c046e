#include "platform/windows_platform.hpp"

#include "platform/new_file_name.hpp"
#include "platform/pc_ticks.hpp"

#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace folimar {

namespace {

constexpr std::size_t maxOutputs = 4;
constexpr std::size_t maxPath = 32768; // the longest path the wide API takes

HANDLE handleOf(const PlatformFile& file) {
    return reinterpret_cast<HANDLE>(file.handle());
}

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back(); // the terminator
    return out;
}

// The full path of a name, in the \\?\ form that passes the 260-character limit where it is
// long. Empty when it has none.
std::wstring fullPath(const std::wstring& name) {
    std::vector<wchar_t> buffer(maxPath);
    const DWORD n =
        GetFullPathNameW(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0 || n >= buffer.size()) return {};
    const std::wstring path(buffer.data(), n);
    const std::wstring longForm = L"\\\\?\\";
    if (path.size() < MAX_PATH - 12 || path.starts_with(longForm)) return path;
    if (path.starts_with(L"\\\\")) return longForm + L"UNC\\" + path.substr(2);
    return longForm + path;
}

// A file's volume and its number there: the 128-bit file ID where the volume has one (ReFS
// numbers need all of it), else the 64-bit file index.
struct Identity {
    std::uint64_t volume = 0;
    std::uint8_t id[16] = {};
    bool operator==(const Identity&) const = default;
};

bool identityOf(HANDLE h, Identity& identity) {
    identity = {};
    FILE_ID_INFO full{};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &full, sizeof full)) {
        identity.volume = full.VolumeSerialNumber;
        static_assert(sizeof full.FileId.Identifier == sizeof identity.id);
        std::memcpy(identity.id, full.FileId.Identifier, sizeof identity.id);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    std::memcpy(identity.id, &index, sizeof index);
    return true;
}

HANDLE openExisting(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// An output being written: its final path, and the new file its bytes go to.
struct OutputRecord {
    bool active = false;
    HANDLE writeHandle = INVALID_HANDLE_VALUE;
    bool direct = false;      // written in place: a device, a pipe
    bool placeholder = false; // the run created the name, empty
    wchar_t target[maxPath] = {};
    wchar_t temp[maxPath] = {};
};

OutputRecord outputs[maxOutputs];

OutputRecord* recordOf(HANDLE h) {
    for (OutputRecord& o : outputs)
        if (o.active && o.writeHandle == h) return &o;
    return nullptr;
}

void removeNewFiles(const OutputRecord& o) {
    if (!o.direct) DeleteFileW(o.temp);
    if (o.placeholder) DeleteFileW(o.target);
}

BOOL WINAPI onConsoleEvent(DWORD) {
    for (OutputRecord& o : outputs) {
        if (!o.active) continue;
        CloseHandle(o.writeHandle);
        removeNewFiles(o);
    }
    return FALSE; // the program then ends as it would have
}

bool copyInto(wchar_t* into, const std::wstring& text) {
    if (text.size() + 1 > maxPath) return false;
    text.copy(into, text.size());
    into[text.size()] = L'\0';
    return true;
}

} // namespace

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::vector<std::string> utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(utf8(argv[i]));
    return arguments;
}

void WindowsPlatform::prepareProcess() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool WindowsPlatform::openForReading(const std::string& name, PlatformFile& file,
                                     std::int64_t& size) {
    const std::wstring path = fullPath(widen(name));
    if (path.empty()) return false;
    const HANDLE h = openExisting(path, GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return false;
    PlatformFile opened(*this, reinterpret_cast<PlatformFile::Handle>(h));
    // Only a file on a disk: not CON, NUL, a pipe (a folder does not open without backup
    // semantics).
    LARGE_INTEGER length{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &length)) return false;
    size = length.QuadPart;
    file = std::move(opened);
    return true;
}

std::int64_t WindowsPlatform::readAt(const PlatformFile& file, std::int64_t position,
                                     std::uint8_t* into, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        const auto offset = static_cast<std::uint64_t>(position + done);
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const auto piece =
            static_cast<DWORD>(count - done < 0x40000000 ? count - done : 0x40000000);
        DWORD got = 0;
        if (!ReadFile(handleOf(file), into + done, piece, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

Platform::OutputOpening WindowsPlatform::openForOutput(const std::string& name,
                                                       const PlatformFile& input,
                                                       PlatformFile& output) {
    using enum OutputOpening;
    OutputRecord* free = nullptr;
    for (OutputRecord& o : outputs)
        if (!o.active && free == nullptr) free = &o;
    const std::wstring path = fullPath(widen(name));
    if (free == nullptr || path.empty()) return refused;
    Identity inputIdentity;
    if (!identityOf(handleOf(input), inputIdentity)) return refused;

    OutputRecord record;
    if (!copyInto(record.target, path)) return refused;
    // Any spelling, case, short name or link of the input opens the input: compare before
    // anything is written.
    const HANDLE existing = openExisting(path, 0);
    if (existing != INVALID_HANDLE_VALUE) {
        Identity identity;
        const bool known = identityOf(existing, identity);
        const DWORD type = GetFileType(existing);
        CloseHandle(existing);
        if (known && identity == inputIdentity) return isTheInput;
        const HANDLE h = openExisting(path, GENERIC_WRITE);
        if (h == INVALID_HANDLE_VALUE) return refused;
        if (type != FILE_TYPE_DISK) {
            record.direct = true;
            record.writeHandle = h;
        } else {
            CloseHandle(h);
        }
    } else {
        const HANDLE created =
            CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE) return refused;
        CloseHandle(created);
        record.placeholder = true;
    }
    if (!record.direct) {
        const std::size_t cut = path.find_last_of(L"\\/");
        const std::wstring folder = cut == std::wstring::npos ? L"." : path.substr(0, cut + 1);
        for (int attempt = 0; attempt < 100 && record.writeHandle == INVALID_HANDLE_VALUE;
             ++attempt) {
            const NewFileName newName = newFileName(GetCurrentProcessId());
            const std::wstring temp =
                folder + std::wstring(newName.data(), newName.data() + std::strlen(newName.data()));
            const HANDLE h =
                CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE && copyInto(record.temp, temp)) record.writeHandle = h;
            if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (record.writeHandle == INVALID_HANDLE_VALUE) {
            if (record.placeholder) DeleteFileW(record.target);
            return refused;
        }
    }
    *free = record;
    free->active = true;
    output = PlatformFile(*this, reinterpret_cast<PlatformFile::Handle>(free->writeHandle));
    return opened;
}

bool WindowsPlatform::commitOutput(PlatformFile& output) {
    if (!output.isOpen()) return false;
    const auto h = reinterpret_cast<HANDLE>(output.release());
    OutputRecord& o = *recordOf(h);
    bool done = CloseHandle(h) != 0;
    if (!o.direct) {
        done = done && MoveFileExW(o.temp, o.target, MOVEFILE_REPLACE_EXISTING) != 0;
        if (!done) removeNewFiles(o);
    }
    o = OutputRecord{};
    return done;
}

std::int64_t WindowsPlatform::write(const PlatformFile& file, const std::uint8_t* from,
                                    std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const auto piece =
            static_cast<DWORD>(count - done < 0x40000000 ? count - done : 0x40000000);
        DWORD put = 0;
        if (!WriteFile(handleOf(file), from + done, piece, &put, nullptr)) return -1;
        if (put == 0) break;
        done += put;
    }
    return done;
}

bool WindowsPlatform::close(PlatformFile& file) {
    if (!file.isOpen()) return true;
    const auto h = reinterpret_cast<HANDLE>(file.release());
    OutputRecord* o = recordOf(h);
    const bool closed = CloseHandle(h) != 0;
    if (o != nullptr) {
        removeNewFiles(*o);
        *o = OutputRecord{};
    }
    return closed;
}

bool WindowsPlatform::namesDevice(const std::string& name) {
    const std::wstring path = fullPath(widen(name));
    if (path.empty()) return false;
    const HANDLE h = openExisting(path, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

Platform::FileStamp WindowsPlatform::stampOf(const PlatformFile& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handleOf(file), &info)) return {-1, -1};
    const auto size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    const auto time =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    return {size, time * 100}; // 100 ns units
}

std::uint8_t* WindowsPlatform::allocateCacheMemory(std::size_t bytes) {
    return static_cast<std::uint8_t*>(::operator new[](bytes, std::nothrow));
}

void WindowsPlatform::releaseCacheMemory(std::uint8_t* area, std::size_t) {
    ::operator delete[](area);
}

std::uint16_t WindowsPlatform::ticks() {
    return pcTicksAt(std::chrono::steady_clock::now().time_since_epoch());
}

void WindowsPlatform::consoleWrite(std::string_view text) {
    if (consoleIsReal_ < 0) {
        DWORD mode = 0;
        consoleIsReal_ = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ? 1 : 0;
    }
    consolePending_.append(text);
    // On a console the progress line grows piece by piece; into a file it may be buffered.
    if (consoleIsReal_ == 1 || consolePending_.size() >= 8192) consoleFlush();
}

void WindowsPlatform::consoleFlush() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr || consolePending_.empty()) {
        consolePending_.clear();
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        // A real console: its wide output shows every character whatever its code page.
        const std::wstring text = widen(consolePending_);
        DWORD written = 0;
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        // A file or a pipe gets the bytes, UTF-8; what cannot be written is dropped.
        DWORD written = 0;
        WriteFile(out, consolePending_.data(), static_cast<DWORD>(consolePending_.size()), &written,
                  nullptr);
    }
    consolePending_.clear();
}

} // namespace folimar
