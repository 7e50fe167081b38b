// The configuration dialog, driven for real inside the reference host: which commands open it,
// where it goes, what its boxes show and take, and what its Browse, OK and Cancel leave in the
// settings and in the INI file written at quit.
#include <algorithm>
#include <cwctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HostedPlugin_win.h"

namespace {

constexpr wchar_t kCaption[] = L"Brenvo Export configuration";
constexpr int kEditIds[] = {1001, 1003, 1005};

// ---------------------------------------------------------------------------------------------
// Driving the real dialog.

BOOL CALLBACK MatchConfigDialog(HWND window, LPARAM found) {
    wchar_t className[16] = {};
    wchar_t caption[64] = {};
    (void)GetClassNameW(window, className, 16);
    (void)GetWindowTextW(window, caption, 64);
    if (std::wstring(className) == L"#32770" && std::wstring(caption) == kCaption) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindConfigDialog() {
    HWND found = nullptr;
    (void)EnumThreadWindows(GetCurrentThreadId(), MatchConfigDialog,
                            reinterpret_cast<LPARAM>(&found));
    return found;
}

using Step = std::function<void(HWND dialog)>;

// Runs steps against the configuration dialog from inside its own modal loop: a thread timer,
// set on the test thread before the command, finds the dialog among this thread's windows and
// runs one step per tick once it is on screen, so what a step posts is handled before the next.
// A dialog still open after the last step, never shown, or keeping its queue busy without end
// (which starves the timer) is ended here and reported as forced.
class DialogDriver {
  public:
    explicit DialogDriver(std::vector<Step> script) : steps(std::move(script)) {
        current = this;
        timer = SetTimer(nullptr, 0, 10, OnTick);
        watch = SetWindowsHookExW(WH_GETMESSAGE, OnMessage, nullptr, GetCurrentThreadId());
    }
    ~DialogDriver() {
        (void)UnhookWindowsHookEx(watch);
        (void)KillTimer(nullptr, timer);
        current = nullptr;
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    int opened() const { return dialogs; }
    bool forced() const { return forcedEnd; }

  private:
    static constexpr int kInvisibleTicks = 500; // a dialog never shown is ended after these
    static constexpr int kBusyMessages = 10000; // messages taken with no step run between

    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
        if (current != nullptr) {
            current->tick();
        }
    }

    static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION && current != nullptr && IsWindow(current->dialog) &&
            ++current->busy > kBusyMessages) {
            current->forceEnd();
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void tick() {
        HWND const found = FindConfigDialog();
        if (found != dialog) {
            dialog = found;
            next = 0;
            waited = 0;
            busy = 0;
            dialogs += found != nullptr ? 1 : 0;
        }
        if (dialog == nullptr) {
            return;
        }
        if (!IsWindowVisible(dialog) && ++waited < kInvisibleTicks) {
            return;
        }
        if (next < steps.size() && waited < kInvisibleTicks) {
            busy = 0;
            steps[next++](dialog);
            return;
        }
        forceEnd();
    }

    void forceEnd() {
        forcedEnd = true;
        busy = 0;
        (void)EndDialog(dialog, 0);
    }

    static inline DialogDriver* current = nullptr;
    std::vector<Step> steps;
    UINT_PTR timer = 0;
    HHOOK watch = nullptr;
    HWND dialog = nullptr;
    std::size_t next = 0;
    int waited = 0;
    int busy = 0;
    int dialogs = 0;
    bool forcedEnd = false;
};

void Click(HWND dialog, int id) {
    (void)SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

std::wstring TextOf(HWND dialog, int id) {
    wchar_t text[1024] = {};
    const int length = GetDlgItemTextW(dialog, id, text, 1024);
    return std::wstring(text, length);
}

// Keys as the keyboard delivers them: into the queue, to the window that has the focus.
void PostKey(HWND target, UINT key, wchar_t typed = 0) {
    (void)PostMessageW(target, WM_KEYDOWN, key, 1);
    if (typed != 0) {
        (void)PostMessageW(target, WM_CHAR, typed, 1);
    }
    (void)PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

void Type(HWND target, const std::wstring& text) {
    for (const wchar_t c : text) {
        PostKey(target, static_cast<UINT>(towupper(c)), c);
    }
}

RECT NormalPosition(HWND window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    EXPECT_TRUE(GetWindowPlacement(window, &placement));
    return placement.rcNormalPosition;
}

// The filter text as a save-file request carries it: every pair, then the closing double zero.
template <std::size_t N>
std::wstring WithZeros(const wchar_t (&text)[N]) {
    return std::wstring(text, N);
}

const std::wstring kXmlFilter = WithZeros(L"XML Files (*.xml)\0*.xml\0All Files (*.*)\0*.*\0");
const std::wstring kXhtmlFilter =
    WithZeros(L"XHTML Files (*.xhtml)\0*.xhtml\0All Files (*.*)\0*.*\0");

// The longest value a box can give back whole: 259 characters and the terminator.
const std::wstring kNowPlaying = L"C:\\Music\\" + std::wstring(246, L'n') + L".xml";
const std::wstring kXmlExport = L"D:\\Exports\\list.xml";
const std::wstring kHtmlExport = L"D:\\Exports\\page.xhtml";
const std::string kIniBefore = IniSection(kNowPlaying, kXmlExport, kHtmlExport);

// A plug-in that runs with three known paths in its INI file; the save-file dialog chooses
// `choice`, or is cancelled while it is empty.
class ConfigDialog : public PluginTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(kNowPlaying.size(), 259u);
        writeIni(kIniBefore);
        host.answerSaveDialogsWith([this](const SaveDialogCall&, std::wstring& chosen) {
            chosen = choice;
            return !choice.empty();
        });
        ASSERT_TRUE(start());
    }

    // Chooses menu command id with the steps run against the dialog; gives the dialogs seen.
    int Command(int id, std::vector<Step> steps) {
        const DialogDriver driver(std::move(steps));
        host.command(id);
        EXPECT_FALSE(driver.forced()) << "the dialog was still open after its last step";
        return driver.opened();
    }

    std::string QuitAndReadIni() {
        host.quit();
        return ReadBytes(ini);
    }

    void ExpectBoxes(HWND dialog, const std::wstring& nowPlaying, const std::wstring& xml,
                     const std::wstring& html) {
        EXPECT_EQ(TextOf(dialog, 1001), nowPlaying);
        EXPECT_EQ(TextOf(dialog, 1003), xml);
        EXPECT_EQ(TextOf(dialog, 1005), html);
    }

    const std::wstring ini = iniFile();
    std::wstring choice;
};

TEST_F(ConfigDialog, EveryCommandButTheExportsOpensItModalOverThePlayer) {
    for (const int id : {kMenuExport, kMenuConfiguration, 0, 12345, -1}) {
        SCOPED_TRACE(id);
        HWND owner = nullptr;
        bool playerDisabled = false;
        const int opened = Command(id, {[&](HWND dialog) {
                                       owner = GetWindow(dialog, GW_OWNER);
                                       playerDisabled = !IsWindowEnabled(host.window());
                                       Click(dialog, IDCANCEL);
                                   }});
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(owner, host.window());
        EXPECT_TRUE(playerDisabled);
        EXPECT_TRUE(IsWindowEnabled(host.window())); // the modal loop is over
        EXPECT_EQ(FindConfigDialog(), nullptr);
    }
}

TEST(ConfigDialogCommands, ExportCommandsNeverOpenIt) {
    // No INI file: the exports go to the defaults in the test folder. An empty playlist; the
    // jobs' boxes are answered as they come.
    HostedPlugin plugin;
    RefHost& host = plugin.host;
    ASSERT_TRUE(plugin.start());
    const DialogDriver driver(std::vector<Step>{});
    host.command(kMenuExportXml);
    host.command(kMenuExportHtml);
    // Let both jobs run to their last box; whatever they show, it is theirs to check.
    (void)host.pumpUntil([&host] {
        const auto boxes = host.boxes();
        return boxes.size() >= 2 && std::all_of(boxes.begin(), boxes.end(),
                                                [](const auto& box) { return box.answer != 0; });
    });
    host.quit();
    EXPECT_EQ(driver.opened(), 0);
}

TEST_F(ConfigDialog, BoxesShowThePathsAreDisabledAndTakeNoTyping) {
    HWND focusBefore = nullptr;
    const int opened = Command(
        kMenuConfiguration, {[&](HWND dialog) {
                                 ExpectBoxes(dialog, kNowPlaying, kXmlExport, kHtmlExport);
                                 focusBefore = GetFocus();
                                 EXPECT_EQ(GetDlgCtrlID(focusBefore), IDOK); // the first tab stop
                                 for (const int id : kEditIds) {
                                     SCOPED_TRACE(id);
                                     HWND const box = GetDlgItem(dialog, id);
                                     EXPECT_FALSE(IsWindowEnabled(box));
                                     (void)SetFocus(box);
                                     EXPECT_NE(GetFocus(), box);
                                     Type(GetFocus(), L"typed");
                                     PostKey(GetFocus(), VK_BACK, L'\b');
                                     PostKey(GetFocus(), VK_DELETE);
                                 }
                                 PostKey(GetFocus(), VK_TAB);
                             },
                             [&](HWND dialog) {
                                 ExpectBoxes(dialog, kNowPlaying, kXmlExport, kHtmlExport);
                                 // The keys were taken: the Tab moved the focus on, past no box.
                                 EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
                                 std::vector<int> tabOrder;
                                 HWND control = focusBefore;
                                 do {
                                     tabOrder.push_back(GetDlgCtrlID(control));
                                     control = GetNextDlgTabItem(dialog, control, FALSE);
                                 } while (control != focusBefore && tabOrder.size() < 20);
                                 EXPECT_EQ(tabOrder, (std::vector<int>{1, 2, 1002, 1004, 1006}));
                                 Click(dialog, IDCANCEL);
                             }});
    EXPECT_EQ(opened, 1);
}

// A top-level window of the test's own, standing in for the host's preferences window.
class PreferencesWindow {
  public:
    PreferencesWindow(int x, int y)
        : window(CreateWindowExW(0, L"Static", L"Preferences", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x,
                                 y, 360, 240, nullptr, nullptr, nullptr, nullptr)) {}
    ~PreferencesWindow() { (void)DestroyWindow(window); }
    PreferencesWindow(const PreferencesWindow&) = delete;
    PreferencesWindow& operator=(const PreferencesWindow&) = delete;

    HWND get() const { return window; }

  private:
    HWND window;
};

TEST_F(ConfigDialog, PreferencesWindowPlacesItAt220By60KeepingTheTemplateSize) {
    struct Seen {
        RECT normal{};
        RECT onScreen{};
        RECT client{};
        RECT templateClient{0, 0, 296, 168};
        POINT clientOrigin{};
    };
    const auto look = [](Seen& seen) {
        return std::vector<Step>{[&seen](HWND dialog) {
            seen.normal = NormalPosition(dialog);
            EXPECT_TRUE(GetWindowRect(dialog, &seen.onScreen));
            EXPECT_TRUE(GetClientRect(dialog, &seen.client));
            EXPECT_TRUE(MapDialogRect(dialog, &seen.templateClient));
            EXPECT_TRUE(ClientToScreen(dialog, &seen.clientOrigin));
            Click(dialog, IDCANCEL);
        }};
    };

    Seen plain; // GetPreferencesWindow gives 0
    EXPECT_EQ(Command(kMenuConfiguration, look(plain)), 1);
    POINT playerClient{};
    EXPECT_TRUE(ClientToScreen(host.window(), &playerClient));
    // The template's place: (0, 0) of the owner's client area.
    EXPECT_EQ(plain.clientOrigin.x, playerClient.x);
    EXPECT_EQ(plain.clientOrigin.y, playerClient.y);
    EXPECT_EQ(plain.client.right, plain.templateClient.right);
    EXPECT_EQ(plain.client.bottom, plain.templateClient.bottom);

    const PreferencesWindow preferences(300, 200);
    ASSERT_NE(preferences.get(), nullptr);
    const RECT preferencesNormal = NormalPosition(preferences.get());
    EXPECT_EQ(preferencesNormal.left, 300);
    EXPECT_EQ(preferencesNormal.top, 200);
    host.answers.preferencesWindow = preferences.get();
    Seen placed;
    EXPECT_EQ(Command(kMenuConfiguration, look(placed)), 1);
    EXPECT_EQ(placed.normal.left, 520);
    EXPECT_EQ(placed.normal.top, 260);
    EXPECT_EQ(placed.normal.right - placed.normal.left, plain.normal.right - plain.normal.left);
    EXPECT_EQ(placed.normal.bottom - placed.normal.top, plain.normal.bottom - plain.normal.top);
    EXPECT_TRUE(EqualRect(&placed.onScreen, &placed.normal)); // where the user sees it
    EXPECT_TRUE(EqualRect(&placed.client, &plain.client));
}

TEST_F(ConfigDialog, OkWithoutBrowseKeepsTheThreeValuesWhole) {
    EXPECT_EQ(Command(kMenuExport, {[](HWND dialog) { Click(dialog, IDOK); }}), 1);
    EXPECT_TRUE(host.saveDialogs().empty());
    EXPECT_EQ(QuitAndReadIni(), kIniBefore);
}

TEST_F(ConfigDialog, EachBrowseAsksOnBehalfOfTheDialogWithItsFilterAndTheCurrentValue) {
    const struct {
        int browseId;
        const std::wstring& filter;
        const std::wstring& current;
    } buttons[] = {
        {1002, kXmlFilter, kNowPlaying},
        {1004, kXmlFilter, kXmlExport},
        {1006, kXhtmlFilter, kHtmlExport},
    };
    // A dialog that fails may leave text in the file buffer; none of it may be taken.
    host.answerSaveDialogsWith([](const SaveDialogCall& call, std::wstring&) {
        const std::wstring leftBehind = L"C:\\left\\behind.xml";
        std::copy(leftBehind.begin(), leftBehind.end(), call.request.lpstrFile);
        call.request.lpstrFile[leftBehind.size()] = 0;
        return false;
    });
    EXPECT_EQ(Command(kMenuConfiguration, {[&](HWND dialog) {
                          for (const auto& button : buttons) {
                              SCOPED_TRACE(button.browseId);
                              const std::size_t asked = host.saveDialogs().size();
                              Click(dialog, button.browseId);
                              const auto calls = host.saveDialogs();
                              ASSERT_EQ(calls.size(), asked + 1);
                              const SaveDialogCall& call = calls.back();
                              const OPENFILENAMEW& r = call.request;
                              // The whole record, with the three fields after lpTemplateName.
                              EXPECT_EQ(r.lStructSize, sizeof(void*) == 4 ? 88u : 152u);
                              EXPECT_EQ(r.hwndOwner, dialog); // not the player's window
                              EXPECT_EQ(r.hInstance, nullptr);
                              EXPECT_EQ(call.filter, button.filter);
                              EXPECT_EQ(r.lpstrCustomFilter, nullptr);
                              EXPECT_EQ(r.nMaxCustFilter, 0u);
                              EXPECT_EQ(r.nFilterIndex, 1u);
                              EXPECT_EQ(call.initialFile, button.current);
                              EXPECT_EQ(r.nMaxFile, 260u);
                              EXPECT_EQ(r.lpstrFileTitle, nullptr);
                              EXPECT_EQ(r.nMaxFileTitle, 0u);
                              EXPECT_EQ(r.lpstrInitialDir, nullptr);
                              EXPECT_EQ(r.lpstrTitle, nullptr);
                              EXPECT_EQ(r.Flags, 0x2008808u); // with OFN_NOCHANGEDIR
                              EXPECT_EQ(r.nFileOffset, 0);
                              EXPECT_EQ(r.nFileExtension, 0);
                              EXPECT_EQ(call.defaultExtension, L"xml");
                              EXPECT_EQ(r.lCustData, 0);
                              EXPECT_EQ(r.lpfnHook, nullptr);
                              EXPECT_EQ(r.lpTemplateName, nullptr);
                              EXPECT_EQ(r.pvReserved, nullptr);
                              EXPECT_EQ(r.dwReserved, 0u);
                              EXPECT_EQ(r.FlagsEx, 0u);
                              ExpectBoxes(dialog, kNowPlaying, kXmlExport, kHtmlExport);
                          }
                          Click(dialog, IDCANCEL);
                      }}),
              1);
    EXPECT_EQ(QuitAndReadIni(), kIniBefore); // no cancelled Browse reached the settings
}

TEST_F(ConfigDialog, ChosenPathGoesIntoTheSettingAndItsBoxAtOnceAndCancelKeepsIt) {
    const std::wstring chosen[] = {L"E:\\new\\now.xml", L"E:\\new\\list.xml",
                                   L"E:\\new\\page.xhtml"};
    const int browseIds[] = {1002, 1004, 1006};
    std::wstring boxes[] = {kNowPlaying, kXmlExport, kHtmlExport};
    EXPECT_EQ(Command(kMenuConfiguration, {[&](HWND dialog) {
                          for (int i = 0; i < 3; ++i) {
                              SCOPED_TRACE(browseIds[i]);
                              choice = chosen[i];
                              Click(dialog, browseIds[i]);
                              boxes[i] = chosen[i];
                              ExpectBoxes(dialog, boxes[0], boxes[1], boxes[2]);
                              // A second Browse opens on the setting, already the choice.
                              choice.clear();
                              Click(dialog, browseIds[i]);
                              EXPECT_EQ(host.saveDialogs().back().initialFile, chosen[i]);
                          }
                          Click(dialog, IDCANCEL);
                      }}),
              1);
    EXPECT_EQ(host.saveDialogs().size(), 6u);
    EXPECT_EQ(QuitAndReadIni(), IniSection(chosen[0], chosen[1], chosen[2]));
}

TEST_F(ConfigDialog, PathsOf200CharactersChosenWithBrowseAreWholeAfterOk) {
    const std::wstring chosen[] = {
        L"F:\\" + std::wstring(193, L'a') + L".xml",
        L"F:\\" + std::wstring(193, L'b') + L".xml",
        L"F:\\" + std::wstring(191, L'c') + L".xhtml",
    };
    const int browseIds[] = {1002, 1004, 1006};
    EXPECT_EQ(Command(kMenuConfiguration, {[&](HWND dialog) {
                          for (int i = 0; i < 3; ++i) {
                              ASSERT_EQ(chosen[i].size(), 200u);
                              choice = chosen[i];
                              Click(dialog, browseIds[i]);
                              EXPECT_EQ(TextOf(dialog, kEditIds[i]), chosen[i]);
                          }
                          Click(dialog, IDOK);
                      }}),
              1);
    EXPECT_EQ(QuitAndReadIni(), IniSection(chosen[0], chosen[1], chosen[2]));
}

TEST_F(ConfigDialog, OkCancelEscapeAndTheCloseButtonEachEndIt) {
    const struct {
        const char* way;
        Step close;
    } ways[] = {
        {"OK", [](HWND dialog) { Click(dialog, IDOK); }},
        {"Cancel", [](HWND dialog) { Click(dialog, IDCANCEL); }},
        {"Escape", [](HWND) { PostKey(GetFocus(), VK_ESCAPE, L'\x1B'); }},
        {"close button",
         [](HWND dialog) { (void)PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        EXPECT_EQ(Command(kMenuConfiguration, {way.close}), 1);
        EXPECT_EQ(FindConfigDialog(), nullptr);
    }
    EXPECT_EQ(QuitAndReadIni(), kIniBefore);
}

} // namespace
