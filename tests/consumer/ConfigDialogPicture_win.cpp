// The picture of the configuration dialog that the README shows: the real DLL in the reference
// host, with the default paths of a player whose folder for plug-in data is a user's, opens the
// dialog; once it is drawn, its window is copied from the screen into a PPM file (binary RGB),
// and the dialog is cancelled. All of it on the main thread. Usage: config_dialog_picture OUT
#include <cstdio>
#include <fstream>
#include <string>

#include "HostedPlugin_win.h"

namespace {

// A copy of a rectangle of the screen in a bitmap of this program's own, 32 bits a pixel (blue,
// green, red, unused), top row first. It owns the bitmap and the two device contexts it takes.
class ScreenCopy {
  public:
    explicit ScreenCopy(const RECT& box)
        : screen(CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr)),
          memory(CreateCompatibleDC(screen)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = box.right - box.left;
        info.bmiHeader.biHeight = -(box.bottom - box.top);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (screen != nullptr && memory != nullptr && bitmap != nullptr) {
            const HGDIOBJ before = SelectObject(memory, bitmap);
            copied = BitBlt(memory, 0, 0, info.bmiHeader.biWidth, -info.bmiHeader.biHeight, screen,
                            box.left, box.top, SRCCOPY) != FALSE;
            (void)SelectObject(memory, before);
        }
    }
    ~ScreenCopy() {
        (void)(bitmap != nullptr && DeleteObject(bitmap));
        (void)(memory != nullptr && DeleteDC(memory));
        (void)(screen != nullptr && DeleteDC(screen));
    }
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;

    // Null when the copy could not be made.
    const unsigned char* pixels() const {
        return copied ? static_cast<unsigned char*>(bits) : nullptr;
    }

  private:
    HDC screen;
    HDC memory;
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    bool copied = false;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM found) {
    wchar_t className[16] = {};
    (void)GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The window as the screen shows it, frame included, as rows of RGB bytes from the top.
bool WritePicture(HWND window, const std::wstring& path) {
    RECT box{};
    if (!GetWindowRect(window, &box)) {
        return false;
    }
    const ScreenCopy copy(box);
    const unsigned char* const pixels = copy.pixels();
    if (pixels == nullptr) {
        return false;
    }
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    std::string rgb;
    rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        rgb += static_cast<char>(pixels[4 * i + 2]);
        rgb += static_cast<char>(pixels[4 * i + 1]);
        rgb += static_cast<char>(pixels[4 * i]);
    }
    std::ofstream out(path.c_str(), std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n" << rgb;
    return static_cast<bool>(out);
}

// One step a tick of a thread timer, run by the dialog's own modal loop: find the dialog once
// it is shown, have it and its controls drawn, copy it on the next tick, then cancel it.
struct Capture {
    std::wstring path;
    HWND dialog = nullptr;
    bool written = false;
    int ticks = 0;
};
Capture gCapture;

void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
    Capture& capture = gCapture;
    if (++capture.ticks > 500) { // never shown: give up rather than hang
        if (capture.dialog != nullptr) {
            (void)PostMessageW(capture.dialog, WM_COMMAND, IDCANCEL, 0);
        }
        return;
    }
    if (capture.dialog == nullptr) {
        (void)EnumThreadWindows(GetCurrentThreadId(), MatchDialog,
                                reinterpret_cast<LPARAM>(&capture.dialog));
        if (capture.dialog != nullptr) {
            (void)RedrawWindow(capture.dialog, nullptr, nullptr,
                               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN |
                                   RDW_UPDATENOW);
        }
        return;
    }
    if (!capture.written) {
        capture.written = WritePicture(capture.dialog, capture.path);
        (void)PostMessageW(capture.dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: config_dialog_picture OUT.ppm\n");
        return 2;
    }
    gCapture.path = argv[1];
    HostedPlugin plugin;
    // The default paths a user would see: the player's folder for plug-in data on their machine.
    plugin.host.answers.defaultFolder = u"C:\\Users\\Public\\Music\\Brenvo Export";
    if (!plugin.start()) {
        std::fprintf(stderr, "config_dialog_picture: cannot start BrenvoExport.dll\n");
        return 1;
    }
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, OnTick);
    plugin.host.command(kMenuConfiguration); // returns when the dialog has closed
    (void)KillTimer(nullptr, timer);
    plugin.host.quit();
    if (!gCapture.written) {
        std::fprintf(stderr, "config_dialog_picture: the dialog was not shown or not copied\n");
        return 1;
    }
    std::printf("config_dialog_picture: wrote the dialog\n");
    return 0;
}
