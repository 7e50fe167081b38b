// The configuration dialog's template 101 as the DLL carries it, read from the DLL's resources
// field by field and held against the table of the dialog and its controls. Runs on the test's
// main thread; no host is started.
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "RefHost_win.h"

namespace {

constexpr wchar_t kCaption[] = L"Brenvo Export configuration";

// Reads an extended dialog template front to back; a name is its text, or "#n" for ordinal n.
class TemplateReader {
  public:
    TemplateReader(const BYTE* bytes, std::size_t size) : data(bytes), end(size) {}

    WORD word() { return take<WORD>(); }
    DWORD dword() { return take<DWORD>(); }
    short coordinate() { return take<short>(); }
    BYTE byte() { return take<BYTE>(); }
    std::wstring text() {
        std::wstring read;
        for (WORD unit = word(); unit != 0; unit = word()) {
            read.push_back(static_cast<wchar_t>(unit));
        }
        return read;
    }
    std::wstring name() {
        const WORD first = take<WORD>(false);
        if (first == 0xFFFF) {
            (void)word();
            return L"#" + std::to_wstring(word());
        }
        return text();
    }
    void alignToDword() { offset = (offset + 3) & ~std::size_t{3}; }
    std::size_t position() const { return offset; }

  private:
    template <typename T>
    T take(bool advance = true) {
        if (offset + sizeof(T) > end) {
            throw std::out_of_range("past the end of the template");
        }
        T value;
        std::memcpy(&value, data + offset, sizeof(T));
        offset += advance ? sizeof(T) : 0;
        return value;
    }

    const BYTE* data;
    std::size_t end;
    std::size_t offset = 0;
};

struct ControlTemplate {
    DWORD helpId, exStyle, style;
    short x, y, cx, cy;
    DWORD id;
    std::wstring kind, text;
    WORD extraBytes;
};

// The predefined control classes by ordinal, as a template names them.
const std::wstring kButton = L"#128";
const std::wstring kEdit = L"#129";
const std::wstring kStatic = L"#130";

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPathBox = kShown | WS_DISABLED | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kPathLabel = kShown | SS_RIGHT | WS_GROUP;
constexpr DWORD kGroupBox = kShown | BS_GROUPBOX;
constexpr DWORD kButtonStyle = kShown | BS_PUSHBUTTON | WS_TABSTOP;

TEST(ConfigDialogTemplate, DllCarriesTemplate101AsTheTableGivesIt) {
    HMODULE image = LoadLibraryExW(RefHost::DefaultDllPath().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(101), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(image, found)));
    ASSERT_NE(bytes, nullptr);
    TemplateReader in(bytes, SizeofResource(image, found));

    EXPECT_EQ(in.word(), 1);      // version of the extended form
    EXPECT_EQ(in.word(), 0xFFFF); // its signature
    EXPECT_EQ(in.dword(), 0u);    // help id
    EXPECT_EQ(in.dword(), 0u);    // extended styles
    EXPECT_EQ(in.dword(), static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                             DS_SETFONT | DS_FIXEDSYS));
    const WORD count = in.word();
    EXPECT_EQ(in.coordinate(), 0);
    EXPECT_EQ(in.coordinate(), 0);
    EXPECT_EQ(in.coordinate(), 296);
    EXPECT_EQ(in.coordinate(), 168);
    EXPECT_EQ(in.name(), L""); // no menu
    EXPECT_EQ(in.name(), L""); // the standard dialog class
    EXPECT_EQ(in.text(), kCaption);
    EXPECT_EQ(in.word(), 8);   // points
    EXPECT_EQ(in.word(), 400); // weight
    EXPECT_EQ(in.byte(), 0);   // not italic
    EXPECT_EQ(in.byte(), 1);   // character set
    EXPECT_EQ(in.text(), L"MS Shell Dlg");

    const struct {
        int id;
        const std::wstring& kind;
        const wchar_t* text;
        short x, y, cx, cy;
        DWORD style;
    } expected[] = {
        {1, kButton, L"OK", 92, 147, 50, 14, kShown | BS_DEFPUSHBUTTON | WS_TABSTOP},
        {2, kButton, L"Cancel", 153, 147, 50, 14, kButtonStyle},
        {1001, kEdit, L"", 41, 20, 188, 14, kPathBox},
        {-1, kButton, L"Now Playing", 7, 7, 282, 39, kGroupBox},
        {-1, kStatic, L"Path:", 7, 23, 30, 8, kPathLabel},
        {1002, kButton, L"Browse", 231, 20, 50, 14, kButtonStyle},
        {1003, kEdit, L"", 41, 62, 188, 14, kPathBox},
        {-1, kButton, L"XML export", 7, 48, 282, 39, kGroupBox},
        {-1, kStatic, L"Path:", 7, 64, 30, 8, kPathLabel},
        {1004, kButton, L"Browse", 231, 62, 50, 14, kButtonStyle},
        {1005, kEdit, L"", 41, 103, 188, 14, kPathBox},
        {-1, kButton, L"HTML export", 7, 89, 282, 39, kGroupBox},
        {-1, kStatic, L"Path:", 7, 105, 30, 8, kPathLabel},
        {1006, kButton, L"Browse", 231, 103, 50, 14, kButtonStyle},
    };
    ASSERT_EQ(count, std::size(expected));
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        in.alignToDword();
        ControlTemplate control{};
        control.helpId = in.dword();
        control.exStyle = in.dword();
        control.style = in.dword();
        control.x = in.coordinate();
        control.y = in.coordinate();
        control.cx = in.coordinate();
        control.cy = in.coordinate();
        control.id = in.dword();
        control.kind = in.name();
        control.text = in.name();
        control.extraBytes = in.word();

        EXPECT_EQ(static_cast<int>(control.id), expected[i].id);
        EXPECT_EQ(control.kind, expected[i].kind);
        EXPECT_EQ(control.text, expected[i].text);
        EXPECT_EQ(control.x, expected[i].x);
        EXPECT_EQ(control.y, expected[i].y);
        EXPECT_EQ(control.cx, expected[i].cx);
        EXPECT_EQ(control.cy, expected[i].cy);
        EXPECT_EQ(control.style, expected[i].style);
        EXPECT_EQ(control.exStyle, 0u);
        EXPECT_EQ(control.helpId, 0u);
        EXPECT_EQ(control.extraBytes, 0);
    }
    EXPECT_LE(SizeofResource(image, found) - in.position(), 3u); // nothing after the last control
    (void)FreeLibrary(image);
}

} // namespace
