// The contract between the host player and this plug-in: the descriptor the host reads, the
// numbered service operations it answers and the media-information objects it hands out.
// Portable on purpose: the DLL, the reference host and the native tests share these forms.
#pragma once

#include <cstddef>
#include <cstdint>

// Every function that crosses the boundary uses this one calling convention.
#if defined(_WIN32)
#define BRENVO_CALL __cdecl
#else
#define BRENVO_CALL
#endif

// The host's wide character: a UTF-16 code unit, the same 16 bits as wchar_t on Windows.
using HostChar = char16_t;

// Size in bytes passed with every path buffer: 260 wide characters.
constexpr int kHostPathChars = 260;
constexpr int kHostPathBytes = kHostPathChars * 2;

enum class HostOp : intptr_t {
    GetPlayerWindow = 1,
    GetPlaylistCount = 10,
    GetPreferencesWindow = 34,
    IsPlaylistInfoReady = 60,
    GetTrackFile = 103,     // buffer, 520, entry index (-1: current track)
    GetIniFilePath = 106,   // buffer, 520, 0
    GetDefaultFolder = 110, // buffer, 520, 0
    GetLegacyDefaultFolder = 113,
    AddPluginMenuItem = 2000,      // module, item id, text (or a flag value, or null)
    SetPluginMenuItemFlags = 2001, // module, item id, flags
    CreateMediaInfo = 4020,        // file path, 0, 0 -> MediaInfo* or null
};

// The plug-in's menu items, in the order they are registered: the popup, its three commands.
constexpr int kMenuExport = 17;
constexpr int kMenuExportXml = 18;
constexpr int kMenuExportHtml = 19;
constexpr int kMenuConfiguration = 20;

// Menu flag values the host understands (the Windows MF_ values).
constexpr intptr_t kMenuPopup = 0x10;
constexpr intptr_t kMenuSeparator = 0x800;

// Window messages the host sends to its main window.
constexpr unsigned kMsgTrackStarted = 1125; // WM_USER + 101
constexpr unsigned kMsgStopped = 1126;      // WM_USER + 102
constexpr unsigned kMsgPaused = 1127;       // WM_USER + 103
constexpr unsigned kMsgTrackChanged = 1133; // WM_USER + 109

using HostServiceFn = intptr_t(BRENVO_CALL*)(intptr_t op, intptr_t buffer, intptr_t p1,
                                             intptr_t p2);

// Fifteen pointer-width fields; field N (counting from 1) is the Nth member.
struct PluginDescriptor {
    intptr_t size;                                 // 1: 60
    intptr_t version;                              // 2: 0x3E8012D
    HostServiceFn hostService;                     // 3: set by the host before init
    intptr_t unread4to7[4];                        // 4-7
    int(BRENVO_CALL* init)(const HostChar** name); // 8
    void(BRENVO_CALL* quit)();                     // 9
    void(BRENVO_CALL* command)(int id);            // 10
    void(BRENVO_CALL* about)();                    // 11
    intptr_t unread12to15[4];                      // 12-15
};

constexpr intptr_t kDescriptorSize = 60;
constexpr intptr_t kDescriptorVersion = 0x3E8012D;

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(PluginDescriptor) == kDescriptorSize, "the host reads 60 bytes");
#endif

// A host object for one media file. Its first member points to its table of functions; slot N
// (counting from 1) is the Nth entry. Slots the plug-in never calls are kept as placeholders.
struct MediaInfo;

struct MediaInfoTable {
    void(BRENVO_CALL* release)(MediaInfo* self);                 // 1: called once, last
    const HostChar*(BRENVO_CALL* getMediaPath)(MediaInfo* self); // 2
    const void* unused3to5[3];                                   // 3-5
    int(BRENVO_CALL* read)(MediaInfo* self);                     // 6: nonzero on success
    const void* unused7to12[6];                                  // 7-12
    // 13: with a null buffer sets *length to the characters the value needs (below 1: none);
    // with a buffer of *length characters fills it. Nonzero on success.
    int(BRENVO_CALL* getField)(MediaInfo* self, const HostChar* name, HostChar* buffer,
                               int* length);
};

static_assert(offsetof(MediaInfoTable, read) == 5 * sizeof(void*), "Read is slot 6");
static_assert(offsetof(MediaInfoTable, getField) == 12 * sizeof(void*), "GetField is slot 13");

struct MediaInfo {
    const MediaInfoTable* table;
};
