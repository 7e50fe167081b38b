// What the built DLL file carries: its version record and manifest, read back with Windows' own
// functions, and its export and import tables, read from the file itself. Checked for the
// shipped i686 DLL and for the x86_64 build the other tests load.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllowedImports.h"
#include "RefHost_win.h"
#include "TestFolder_win.h"
#include "Version.h" // generated from the project's version

namespace {

// What the DLL imports from one system DLL: a function by name, or "#N" for one by ordinal.
struct Import {
    std::string dll;
    std::string function;
};

struct DllUnderTest {
    std::wstring path;
    WORD machine;
};

std::vector<DllUnderTest> Dlls() {
#ifdef _WIN64
    constexpr WORD kOwnMachine = IMAGE_FILE_MACHINE_AMD64;
#else
    constexpr WORD kOwnMachine = IMAGE_FILE_MACHINE_I386;
#endif
    std::vector<DllUnderTest> dlls{{RefHost::DefaultDllPath(), kOwnMachine}};
#ifdef BRENVO_SHIPPED_DLL
    std::string unixPath = BRENVO_SHIPPED_DLL;
    std::wstring path = L"Z:";
    for (const char c : unixPath) {
        path.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    }
    dlls.push_back({path, IMAGE_FILE_MACHINE_I386});
#endif
    return dlls;
}

std::wstring VersionString(const std::vector<BYTE>& block, const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = L"\\StringFileInfo\\080904B0\\" + name;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) {
        return L"(missing)";
    }
    return static_cast<const wchar_t*>(value);
}

// The parts of a PE file these tests look at.
class PeFile {
  public:
    explicit PeFile(std::string bytes) : data(std::move(bytes)) {
        const auto lfanew = at<LONG>(offsetof(IMAGE_DOS_HEADER, e_lfanew));
        header = static_cast<std::size_t>(lfanew);
        const auto& file = at<IMAGE_FILE_HEADER>(header + 4);
        machine = file.Machine;
        optional = header + 4 + sizeof(IMAGE_FILE_HEADER);
        sections = optional + file.SizeOfOptionalHeader;
        sectionCount = file.NumberOfSections;
        plus = at<WORD>(optional) == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
        directories = optional + (plus ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                                       : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
    }

    WORD machine = 0;

    std::vector<std::string> exportNames() const {
        std::vector<std::string> names;
        const auto& dir = at<IMAGE_DATA_DIRECTORY>(directories + sizeof(IMAGE_DATA_DIRECTORY) *
                                                                     IMAGE_DIRECTORY_ENTRY_EXPORT);
        if (dir.VirtualAddress == 0) {
            return names;
        }
        const auto& exports = at<IMAGE_EXPORT_DIRECTORY>(offsetOf(dir.VirtualAddress));
        for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
            const DWORD nameRva = at<DWORD>(offsetOf(exports.AddressOfNames) + 4 * i);
            names.emplace_back(&data[offsetOf(nameRva)]);
        }
        return names;
    }

    std::vector<std::string> importedDlls() const {
        std::vector<std::string> names;
        for (const IMAGE_IMPORT_DESCRIPTOR& import : importDescriptors()) {
            names.emplace_back(&data[offsetOf(import.Name)]);
        }
        return names;
    }

    std::vector<Import> importedFunctions() const {
        std::vector<Import> imports;
        const std::size_t width = plus ? 8 : 4;
        const ULONGLONG byOrdinal = plus ? IMAGE_ORDINAL_FLAG64 : IMAGE_ORDINAL_FLAG32;
        for (const IMAGE_IMPORT_DESCRIPTOR& import : importDescriptors()) {
            const std::string dll = &data[offsetOf(import.Name)];
            // The lookup table; a linker may leave only the address table, which holds the same.
            const DWORD table =
                import.OriginalFirstThunk != 0 ? import.OriginalFirstThunk : import.FirstThunk;
            for (std::size_t slot = offsetOf(table);; slot += width) {
                const ULONGLONG thunk = plus ? at<ULONGLONG>(slot) : at<DWORD>(slot);
                if (thunk == 0) {
                    break;
                }
                if ((thunk & byOrdinal) != 0) {
                    imports.push_back({dll, "#" + std::to_string(thunk & 0xFFFF)});
                    continue;
                }
                // IMAGE_IMPORT_BY_NAME: a two-byte hint, then the name.
                imports.push_back({dll, &data[offsetOf(static_cast<DWORD>(thunk)) + 2]});
            }
        }
        return imports;
    }

  private:
    // One entry per imported DLL, up to the zero entry that ends the table.
    std::vector<IMAGE_IMPORT_DESCRIPTOR> importDescriptors() const {
        std::vector<IMAGE_IMPORT_DESCRIPTOR> descriptors;
        const auto& dir = at<IMAGE_DATA_DIRECTORY>(directories + sizeof(IMAGE_DATA_DIRECTORY) *
                                                                     IMAGE_DIRECTORY_ENTRY_IMPORT);
        for (std::size_t entry = offsetOf(dir.VirtualAddress);;
             entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto& import = at<IMAGE_IMPORT_DESCRIPTOR>(entry);
            if (import.Name == 0) {
                return descriptors;
            }
            descriptors.push_back(import);
        }
    }

    template <typename T>
    const T& at(std::size_t offset) const {
        if (offset + sizeof(T) > data.size()) {
            throw std::out_of_range("outside the file");
        }
        return *reinterpret_cast<const T*>(&data[offset]);
    }

    std::size_t offsetOf(DWORD rva) const {
        for (WORD i = 0; i < sectionCount; ++i) {
            const auto& section =
                at<IMAGE_SECTION_HEADER>(sections + i * sizeof(IMAGE_SECTION_HEADER));
            if (rva >= section.VirtualAddress &&
                rva < section.VirtualAddress + section.Misc.VirtualSize) {
                return rva - section.VirtualAddress + section.PointerToRawData;
            }
        }
        throw std::out_of_range("address outside every section");
    }

    std::string data;
    std::size_t header = 0;
    std::size_t optional = 0;
    std::size_t sections = 0;
    std::size_t directories = 0;
    WORD sectionCount = 0;
    bool plus = false; // PE32+, the 64-bit form
};

TEST(DllImage, VersionRecordReadsBackThroughTheVersionFunctions) {
    for (const DllUnderTest& dll : Dlls()) {
        SCOPED_TRACE(std::string(dll.path.begin(), dll.path.end()));
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(dll.path.c_str(), &ignored);
        ASSERT_GT(size, 0u);
        std::vector<BYTE> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(dll.path.c_str(), 0, size, block.data()));

        void* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
        ASSERT_EQ(length, 4u); // exactly one language and code page
        const auto* translation = static_cast<const WORD*>(value);
        EXPECT_EQ(translation[0], 0x0809);
        EXPECT_EQ(translation[1], 0x04B0);

        // The project's version as the record writes it: "0, 2, 0, 0" for 0.2.0.
        const std::wstring version = std::to_wstring(kVersionMajor) + L", " +
                                     std::to_wstring(kVersionMinor) + L", " +
                                     std::to_wstring(kVersionPatch) + L", 0";
        const std::pair<const wchar_t*, std::wstring> expected[] = {
            {L"FileDescription", L"Brenvo Export Plug-in"},
            {L"ProductName", L"Brenvo Export Plug-in"},
            {L"FileVersion", version},
            {L"ProductVersion", version},
            {L"InternalName", L"Brenvo DLL"},
            {L"OriginalFilename", L"BrenvoExport.dll"},
        };
        for (const auto& [name, text] : expected) {
            EXPECT_EQ(VersionString(block, name), text) << std::wstring(name).size();
        }

        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(kVersionMajor << 16 | kVersionMinor));
        EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(kVersionPatch << 16));
        EXPECT_EQ(dll.path.substr(dll.path.find_last_of(L'\\') + 1), L"BrenvoExport.dll");
    }
}

TEST(DllImage, ManifestAsksToRunAsInvoker) {
    for (const DllUnderTest& dll : Dlls()) {
        SCOPED_TRACE(std::string(dll.path.begin(), dll.path.end()));
        HMODULE image = LoadLibraryExW(dll.path.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(image, nullptr);
        HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
        ASSERT_NE(found, nullptr);
        const auto* text = static_cast<const char*>(LockResource(LoadResource(image, found)));
        const std::string manifest(text, SizeofResource(image, found));
        EXPECT_NE(manifest.find("requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
        (void)FreeLibrary(image);
    }
}

TEST(DllImage, ExportsOneUndecoratedNameAndImportsOnlySystemDlls) {
    const char* const systemDlls[] = {"kernel32.dll", "user32.dll", "comdlg32.dll",
                                      "shell32.dll",  "ole32.dll",  "msvcrt.dll"};
    for (const DllUnderTest& dll : Dlls()) {
        SCOPED_TRACE(std::string(dll.path.begin(), dll.path.end()));
        const PeFile pe(ReadBytes(dll.path));
        EXPECT_EQ(pe.machine, dll.machine);
        EXPECT_EQ(pe.exportNames(), std::vector<std::string>{"BrenvoGeneralModule2"});
        const std::vector<std::string> imports = pe.importedDlls();
        EXPECT_FALSE(imports.empty());
        for (const std::string& name : imports) {
            bool isSystem = false;
            for (const char* system : systemDlls) {
                isSystem = isSystem || _stricmp(name.c_str(), system) == 0;
            }
            EXPECT_TRUE(isSystem) << name;
        }
    }
}

// The loader refuses a whole DLL when one function it imports is missing. The shipped DLL may
// import only what Windows XP SP3 exports (the host runs there; the legacy default folder is for
// it), its x86_64 twin only what Windows XP x64 exports; a function not on the list fails too,
// so that a new one is looked up before it ships.
TEST(DllImage, ImportsOnlyFunctionsThatWindowsXpExports) {
    for (const DllUnderTest& dll : Dlls()) {
        SCOPED_TRACE(std::string(dll.path.begin(), dll.path.end()));
        const bool i686 = dll.machine == IMAGE_FILE_MACHINE_I386;
        const WindowsRelease oldest =
            i686 ? WindowsRelease::WindowsXp : WindowsRelease::WindowsXpX64;
        const char* const target = i686 ? "Windows XP SP3" : "Windows XP x64";
        const std::vector<Import> imports = PeFile(ReadBytes(dll.path)).importedFunctions();
        EXPECT_FALSE(imports.empty());
        for (const Import& import : imports) {
            const AllowedImport* const allowed = FindAllowedImport(import.dll, import.function);
            if (allowed == nullptr) {
                ADD_FAILURE() << import.function << " from " << import.dll
                              << " is not on the list in AllowedImports.cpp: add it with the "
                                 "first Windows release that exports it";
                continue;
            }
            EXPECT_TRUE(allowed->since <= oldest)
                << import.function << " from " << import.dll << " came with "
                << ReleaseName(allowed->since) << "; the DLL must load on " << target;
        }
    }
}

// One line that reads two bytes through the C++ streams once tripled the DLL and its start-up
// work; the limit shows the next such line where it is written.
TEST(DllImage, StaysUnder450000Bytes) {
    constexpr std::size_t kLimit = 450000;
    for (const DllUnderTest& dll : Dlls()) {
        SCOPED_TRACE(std::string(dll.path.begin(), dll.path.end()));
        const std::size_t size = ReadBytes(dll.path).size();
        EXPECT_GT(size, 0u) << "the DLL cannot be read";
        EXPECT_LE(size, kLimit) << "the DLL has " << size << " bytes, more than " << kLimit;
    }
}

} // namespace
