#include "platform/windows_platform.hpp"

#include "platform/commit_steps.hpp"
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
    bool direct = false;   // written in place: a device, a pipe
    bool inPlace = false;  // in the system's temporary folder, written over the old output
    bool replaces = false; // an old file stands at the name
    DWORD oldAttributes = 0;
    Identity oldIdentity;
    // The folder's identity and the last part of the name: every spelling of one new name
    // (a long form, a subst drive, a link to the folder, an 8.3 name) gives the same.
    bool folderKnown = false;
    Identity folderIdentity;
    std::wstring folder; // the full path's folder, with its separator
    std::wstring finalName;
    std::wstring target;                        // the full path
    std::wstring newFile;                       // the new file's own path
    HANDLE targetHandle = INVALID_HANDLE_VALUE; // --in-place: the old output, locked
    // The publish's second name of the old file, through which it can come back.
    std::wstring keptOldPath;
    bool placed = false;
};

OutputRecord outputs[maxOutputs];

OutputRecord* recordOf(HANDLE h) {
    for (OutputRecord& o : outputs)
        if (o.active && o.writeHandle == h) return &o;
    return nullptr;
}

// A new file marked for deletion is deleted when its last handle closes, however the process
// ends; the publish clears the mark.
bool markForDeletion(HANDLE h, bool marked) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) !=
           0;
}

std::wstring newNameIn(const std::wstring& folder) {
    const NewFileName newName = newFileName(GetCurrentProcessId());
    return folder + std::wstring(newName.data(), newName.data() + std::strlen(newName.data()));
}

// A new file in folder (ending in a separator), for reading back and deletion as well as
// writing, marked for deletion at once; INVALID_HANDLE_VALUE with the system's error when
// none can be made. While it is open no other run can open it to delete it.
HANDLE makeNewFile(const std::wstring& folder, std::wstring& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = newNameIn(folder);
        passCommitStep();
        const HANDLE h = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            if (markForDeletion(h, true)) return h;
            const DWORD error = GetLastError();
            CloseHandle(h);
            DeleteFileW(temp.c_str());
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// True while another process of that number runs.
bool isAnotherLiveProcess(unsigned long process) {
    if (process == 0 || process == GetCurrentProcessId()) return false;
    const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
    if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

bool isOwnNewFile(const std::wstring& path) {
    for (const OutputRecord& o : outputs)
        if (o.active &&
            CompareStringOrdinal(o.newFile.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

// Deletes the new files that stopped runs left in folder: not those of this run or of another
// live process, and not one held open, which an open that shares nothing fails on.
void removeLeftFiles(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L".folimar-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        unsigned long process = 0;
        if (!isNewFileName(utf8(found.cFileName), process) || isAnotherLiveProcess(process) ||
            isOwnNewFile(folder + found.cFileName))
            continue;
        passCommitStep();
        const HANDLE left =
            CreateFileW((folder + found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (left != INVALID_HANDLE_VALUE) CloseHandle(left);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Renames the open file onto path, replacing what is there.
bool renameOnto(HANDLE h, const wchar_t* path) {
    const std::size_t length = std::wcslen(path);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + (length + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
    std::memcpy(rename->FileName, path, (length + 1) * sizeof(wchar_t));
    return SetFileInformationByHandle(h, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

// Writes every byte of the open file from over to from its start, without cutting it first,
// then cuts it to their length. The room is reserved first, so that a full disk refuses
// before any byte changes.
bool writeOver(HANDLE from, HANDLE to) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(from, &size)) return false;
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize = size;
    // Where the system cannot reserve room (wine), the bytes go as they are.
    if (!SetFileInformationByHandle(to, FileAllocationInfo, &room, sizeof room) &&
        (GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL))
        return false;
    LARGE_INTEGER start{};
    passCommitStep();
    bool done = SetFilePointerEx(from, start, nullptr, FILE_BEGIN) &&
                SetFilePointerEx(to, start, nullptr, FILE_BEGIN);
    std::vector<std::uint8_t> chunk(65536);
    for (DWORD got = 1; done && got > 0;) {
        done = ReadFile(from, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr);
        DWORD put = 0;
        if (done && got > 0) done = WriteFile(to, chunk.data(), got, &put, nullptr) && put == got;
    }
    passCommitStep();
    return done && SetFilePointerEx(to, size, nullptr, FILE_BEGIN) && SetEndOfFile(to);
}

// Gives the old file at the output's name a second, hidden name, so that it can be put back
// where a later output of the run fails; the name holds this process's number, so no other
// run takes it for a stopped run's file meanwhile. False where the file system has no such
// links (FAT): the output then replaces it for good.
bool keepOld(OutputRecord& o, const std::wstring& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring kept = newNameIn(folder);
        passCommitStep();
        if (CreateHardLinkW(kept.c_str(), o.target.c_str(), nullptr)) {
            o.keptOldPath = kept;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

// The second name of the old file goes: after a complete publish the file goes with it.
void dropKeptOld(OutputRecord& o) {
    if (o.keptOldPath.empty()) return;
    passCommitStep();
    (void)DeleteFileW(o.keptOldPath.c_str());
    o.keptOldPath.clear();
}

bool place(OutputRecord& o, bool last) {
    if (o.direct || o.inPlace) return true;
    // The last output's rename is the last step: nothing after it can fail and want it back.
    if (!last && GetFileAttributesW(o.target.c_str()) != INVALID_FILE_ATTRIBUTES)
        (void)keepOld(o, o.folder);
    passCommitStep();
    if (!markForDeletion(o.writeHandle, false)) return false;
    passCommitStep();
    if (!renameOnto(o.writeHandle, o.target.c_str())) {
        (void)markForDeletion(o.writeHandle, true);
        return false;
    }
    if (o.replaces && o.oldAttributes != INVALID_FILE_ATTRIBUTES)
        (void)SetFileAttributesW(o.target.c_str(), o.oldAttributes);
    o.placed = true;
    return true;
}

// Takes back what place did: the old file comes back under its name, or a name that held
// none holds none again.
void undo(OutputRecord& o) {
    if (!o.placed) {
        // Still at its name: its second name alone goes.
        dropKeptOld(o);
        return;
    }
    passCommitStep();
    if (!o.keptOldPath.empty() &&
        MoveFileExW(o.keptOldPath.c_str(), o.target.c_str(), MOVEFILE_REPLACE_EXISTING))
        o.keptOldPath.clear();
    // The new file, at the name or not, goes when its handle closes.
    (void)markForDeletion(o.writeHandle, true);
    o.placed = false;
}

void closeRecord(OutputRecord& o) {
    if (o.targetHandle != INVALID_HANDLE_VALUE) CloseHandle(o.targetHandle);
    o = OutputRecord{};
}

// Set by the console's control handler, read by the main thread at its reads and writes.
volatile LONG stopAsked = 0;
// The outputs are being put in place: a stop waits until the commit ends.
bool stopsHeld = false;

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&stopAsked, 1);
    return TRUE; // the main thread ends the run at its next safe point
}

bool stopPending() {
    return !stopsHeld && InterlockedCompareExchange(&stopAsked, 0, 0) != 0;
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

// The exit status of a program that Ctrl+C ended.
constexpr UINT exitOnCtrlC = 0xC000013A;

void WindowsPlatform::stopNow() {
    for (OutputRecord& o : outputs) {
        if (!o.active) continue;
        CloseHandle(o.writeHandle); // a new file marked for deletion goes with it
        closeRecord(o);
    }
    consoleFlush();
    ExitProcess(exitOnCtrlC);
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
    if (stopPending()) stopNow();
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
                                                       const PlatformFile& input, bool inPlace,
                                                       PlatformFile& output, std::string& folder) {
    using enum OutputOpening;
    OutputRecord* free = nullptr;
    for (OutputRecord& o : outputs)
        if (!o.active && free == nullptr) free = &o;
    const std::wstring path = name.empty() ? std::wstring() : fullPath(widen(name));
    if (free == nullptr || path.empty()) return refused;
    Identity inputIdentity;
    if (!identityOf(handleOf(input), inputIdentity)) return refused;
    const std::size_t cut = path.find_last_of(L"\\/");
    const std::wstring folderPath = cut == std::wstring::npos ? L"." : path.substr(0, cut + 1);
    folder = utf8(folderPath.c_str());

    OutputRecord record;
    record.target = path;
    record.folder = folderPath;
    record.finalName = cut == std::wstring::npos ? path : path.substr(cut + 1);
    const HANDLE folderHandle =
        CreateFileW(folderPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folderHandle != INVALID_HANDLE_VALUE) {
        record.folderKnown = identityOf(folderHandle, record.folderIdentity);
        CloseHandle(folderHandle);
    }
    // Any spelling, case, short name or link of the input opens the input: compare before
    // anything is written.
    const HANDLE existing = openExisting(path, 0);
    if (existing != INVALID_HANDLE_VALUE) {
        const bool known = identityOf(existing, record.oldIdentity);
        const DWORD type = GetFileType(existing);
        CloseHandle(existing);
        if (known && record.oldIdentity == inputIdentity) return isTheInput;
        // Opened only to learn that it may be written, or kept, locked, to be written over.
        const HANDLE h = openExisting(path, GENERIC_WRITE);
        if (h == INVALID_HANDLE_VALUE) return refused;
        if (type != FILE_TYPE_DISK) {
            record.direct = true;
            record.writeHandle = h;
        } else if (inPlace) {
            OVERLAPPED whole{};
            // Two runs writing over one file would mix their bytes: the second stops here.
            if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                            MAXDWORD, &whole)) {
                CloseHandle(h);
                return heldByAnotherRun;
            }
            record.targetHandle = h;
            record.inPlace = true;
            record.replaces = true;
        } else {
            CloseHandle(h);
            record.replaces = true;
            record.oldAttributes = GetFileAttributesW(path.c_str());
        }
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        // A missing folder, a name the system cannot take, a folder that refuses the user:
        // refused now, not at the end.
        return refused;
    }
    if (record.inPlace) {
        std::vector<wchar_t> temp(MAX_PATH + 1);
        const DWORD n = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
        if (n > 0 && n < temp.size())
            record.writeHandle = makeNewFile(std::wstring(temp.data(), n), record.newFile);
        if (record.writeHandle == INVALID_HANDLE_VALUE) {
            CloseHandle(record.targetHandle);
            return refused;
        }
    } else if (!record.direct) {
        removeLeftFiles(folderPath);
        record.writeHandle = makeNewFile(folderPath, record.newFile);
        if (record.writeHandle == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_ACCESS_DENIED ? folderTakesNoNewFile : refused;
    }
    *free = record;
    free->active = true;
    output = PlatformFile(*this, reinterpret_cast<PlatformFile::Handle>(free->writeHandle));
    return opened;
}

bool WindowsPlatform::sameOutput(const PlatformFile& a, const PlatformFile& b) {
    const OutputRecord* first = recordOf(handleOf(a));
    const OutputRecord* second = recordOf(handleOf(b));
    if (first == nullptr || second == nullptr || first->direct || second->direct) return false;
    if (first->replaces && second->replaces && first->oldIdentity == second->oldIdentity)
        return true;
    // Names that do not tell case apart: compared as the file system does.
    const auto sameName = [](const std::wstring& x, const std::wstring& y) {
        return CompareStringOrdinal(x.c_str(), -1, y.c_str(), -1, TRUE) == CSTR_EQUAL;
    };
    if (first->folderKnown && second->folderKnown)
        return first->folderIdentity == second->folderIdentity &&
               sameName(first->finalName, second->finalName);
    return sameName(first->target, second->target);
}

Platform::Publication WindowsPlatform::publishOutputs(PlatformFile* const* files, int count,
                                                      const PlatformFile&) {
    using enum Commit;
    OutputRecord* records[maxOutputs] = {};
    int held = 0;
    for (int i = 0; i < count && held < static_cast<int>(maxOutputs); ++i) {
        OutputRecord* record = files[i]->isOpen() ? recordOf(handleOf(*files[i])) : nullptr;
        if (record == nullptr) break;
        (void)files[i]->release();
        records[held++] = record;
    }
    Publication outcome{held == count ? done : failed, 0};
    int placed = 0;
    for (; outcome.result == done && placed < held; ++placed)
        if (!place(*records[placed], placed == held - 1)) outcome = {failed, placed};
    // Written over in place last: that cannot be taken back.
    for (int i = 0; outcome.result == done && i < held; ++i)
        if (records[i]->inPlace && !writeOver(records[i]->writeHandle, records[i]->targetHandle))
            outcome = {failed, i};
    if (outcome.result != done)
        for (int i = placed - 1; i >= 0; --i)
            undo(*records[i]);
    bool closed = true;
    for (int i = 0; i < held; ++i) {
        OutputRecord& o = *records[i];
        if (outcome.result == done) dropKeptOld(o);
        closed = CloseHandle(o.writeHandle) != 0 && closed;
        closeRecord(o);
    }
    if (outcome.result == done && !closed) outcome = {failed, 0};
    return outcome;
}

bool WindowsPlatform::holdStops() {
    if (stopPending()) return false;
    stopsHeld = true;
    return true;
}

void WindowsPlatform::releaseStops(bool complete) {
    stopsHeld = false;
    if (complete) {
        InterlockedExchange(&stopAsked, 0);
    } else if (stopPending()) {
        stopNow();
    }
}

// Files are read through ReadFile. While a view is mapped Windows refuses to cut or replace the
// file, as TeX does to write it again, and a view's in-page errors would need a handler of
// their own.
const std::uint8_t* WindowsPlatform::mapInput(const PlatformFile&, std::int64_t) {
    return nullptr;
}

void WindowsPlatform::unmapInput(const std::uint8_t*, std::int64_t) {}

bool WindowsPlatform::inputViewFailed() {
    return false;
}

void WindowsPlatform::releaseInputPages(const std::uint8_t*, std::int64_t) {}

std::int64_t WindowsPlatform::writeGathered(const PlatformFile& file, const Slice* slices,
                                            int sliceCount) {
    std::int64_t done = 0;
    for (int i = 0; i < sliceCount; ++i) {
        const std::int64_t put = write(file, slices[i].from, slices[i].count);
        if (put < 0) return done > 0 ? done : -1;
        done += put;
        if (put < slices[i].count) break;
    }
    return done;
}

std::int64_t WindowsPlatform::write(const PlatformFile& file, const std::uint8_t* from,
                                    std::int64_t count) {
    if (stopPending()) stopNow();
    std::int64_t done = 0;
    while (done < count) {
        const auto piece =
            static_cast<DWORD>(count - done < 0x40000000 ? count - done : 0x40000000);
        DWORD put = 0;
        if (!WriteFile(handleOf(file), from + done, piece, &put, nullptr))
            return done > 0 ? done : -1;
        if (put == 0) break;
        done += put;
    }
    return done;
}

bool WindowsPlatform::close(PlatformFile& file) {
    if (!file.isOpen()) return true;
    const auto h = reinterpret_cast<HANDLE>(file.release());
    OutputRecord* o = recordOf(h);
    if (o != nullptr) passCommitStep();
    const bool closed = CloseHandle(h) != 0; // a new file marked for deletion goes with it
    if (o != nullptr) closeRecord(*o);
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
    FILE_BASIC_INFO times{};
    LARGE_INTEGER size{};
    if (!GetFileInformationByHandleEx(handleOf(file), FileBasicInfo, &times, sizeof times) ||
        !GetFileSizeEx(handleOf(file), &size))
        return {-1, -1, -1};
    // In the system's 100 ns units (in nanoseconds they would not fit 64 bits); ChangeTime
    // is the one no program sets.
    return {size.QuadPart, times.LastWriteTime.QuadPart, times.ChangeTime.QuadPart};
}

std::uint8_t* WindowsPlatform::allocateCacheMemory(std::size_t bytes) {
    return static_cast<std::uint8_t*>(::operator new[](bytes, std::nothrow));
}

void WindowsPlatform::releaseCacheMemory(std::uint8_t* area, std::size_t) {
    ::operator delete[](area);
}

// The pages are scanned ahead only in a view of the input, which Windows does not give.
int WindowsPlatform::processorsAvailable() {
    return 1;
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
    consoleGiven_ += text.size();
    if (!consoleHeld_) passOnConsoleTextWhenDue();
}

void WindowsPlatform::passOnConsoleTextWhenDue() {
    // On a console the progress line grows piece by piece; into a file it may be buffered.
    if (consoleIsReal_ == 1 || consolePending_.size() >= 8192) consoleFlush();
}

void WindowsPlatform::holdConsole(bool held) {
    consoleHeld_ = held;
    if (!held) passOnConsoleTextWhenDue();
}

std::size_t WindowsPlatform::consoleRoom() {
    constexpr std::size_t heldMost = 65536;
    return consolePending_.size() < heldMost ? heldMost - consolePending_.size() : 0;
}

std::uint64_t WindowsPlatform::consoleMark() {
    return consoleGiven_;
}

void WindowsPlatform::takeBackConsoleText(std::uint64_t mark) {
    if (mark > consoleGiven_ || consoleGiven_ - mark > consolePending_.size()) return;
    consolePending_.resize(consolePending_.size() - static_cast<std::size_t>(consoleGiven_ - mark));
    consoleGiven_ = mark;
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
