// Temporary folders and whole-file reads for the Win32 tests.
#include "TestFolder_win.h"

#include <fstream>
#include <sstream>

#include "DocumentText_win.h"
#include "base/UniqueHandle.h"

namespace {

// A search of FindFirstFileW, ended by FindClose.
struct SearchKind {
    using Handle = HANDLE;
    static Handle Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool Close(Handle handle) noexcept { return FindClose(handle) != FALSE; }
};
using SearchHandle = UniqueHandle<SearchKind>;

// Removes what it can; a test's leftovers are no reason to fail it.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const SearchHandle search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (search.valid()) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                (void)SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                (void)DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search.get(), &entry));
    }
    (void)RemoveDirectoryW(folder.c_str());
}

} // namespace

TestFolder::TestFolder() {
    wchar_t base[MAX_PATH] = {};
    (void)GetTempPathW(MAX_PATH, base);
    static unsigned counter = 0;
    for (;;) {
        folder = std::wstring(base) + L"brenvo-test-" + std::to_wstring(GetCurrentProcessId()) +
                 L"-" + std::to_wstring(++counter);
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            return;
        }
    }
}

TestFolder::~TestFolder() {
    RemoveTree(folder);
}

std::u16string TestFolder::file16(const std::wstring& name) const {
    const std::wstring path = file(name);
    return std::u16string(path.begin(), path.end());
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::u16string ReadUtf16File(const std::wstring& path) {
    return Utf16FileText(ReadBytes(path));
}

std::set<std::wstring> NamesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const SearchHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!search.valid()) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.insert(name);
        }
    } while (FindNextFileW(search.get(), &found));
    return names;
}
