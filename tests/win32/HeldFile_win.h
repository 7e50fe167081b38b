// Another program's hold on an output file, as a stream overlay or a chat bot polling it would
// have one: a reader with the sharing it chooses, or another process that shares nothing; and the
// file's identity, which tells a write in place from a replace. Any thread.
#pragma once

#include <string>

#include <windows.h>

#include "base/Handles_win.h"

// The file's identity: the same while it is written in place, another once a file replaced it.
inline ULONGLONG FileIndex(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) {
        return 0;
    }
    return static_cast<ULONGLONG>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
}

inline ULONGLONG FileIndex(const std::wstring& path) {
    const FileHandle file(CreateFileW(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    return file.valid() ? FileIndex(file.get()) : 0;
}

// A reader that holds a file open with the given sharing until released.
class Reader {
  public:
    Reader(const std::wstring& path, DWORD sharing)
        : file(CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0,
                           nullptr)) {}

    bool holding() const { return file.valid(); }
    ULONGLONG index() const { return FileIndex(file.get()); }
    void release() { file.reset(); }

  private:
    FileHandle file;
};

// Another process holding `path` open with no sharing at all while this object lives. The process
// is this program itself, started with a switch that HeldFile_win.cpp acts on before any test runs.
class HeldFile {
  public:
    explicit HeldFile(const std::wstring& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return holding; }

  private:
    KernelHandle process; // the holding child
    bool holding = false;
};
