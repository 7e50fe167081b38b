// A fresh folder under the Windows temporary folder for one test, removed with what it holds.
#pragma once

#include <set>
#include <string>

#include <windows.h>

class TestFolder {
  public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::wstring& path() const { return folder; }
    std::u16string path16() const { return std::u16string(folder.begin(), folder.end()); }
    std::wstring file(const std::wstring& name) const { return folder + L"\\" + name; }
    std::u16string file16(const std::wstring& name) const;

  private:
    std::wstring folder;
};

// A whole file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
// The names in a folder, "." and ".." left out: any temporary file left behind shows up here.
std::set<std::wstring> NamesIn(const std::wstring& folder);
// A UTF-16 file's text after its byte-order mark.
std::u16string ReadUtf16File(const std::wstring& path);
