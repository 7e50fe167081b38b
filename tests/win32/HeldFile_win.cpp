// A file held open by another process: the test's side starts this program again as the holding
// child and waits for its word; the child's side runs while the program starts, before any test.
#include "HeldFile_win.h"

#include "RefHost_win.h"

namespace {

constexpr wchar_t kHoldSwitch[] = L"--hold-file=";
constexpr wchar_t kHeldEventSwitch[] = L"--held-event=";

// The quoted value that follows `option` on the command line.
std::wstring SwitchValue(const std::wstring& line, const wchar_t* option) {
    const std::size_t at = line.find(option);
    if (at == std::wstring::npos) {
        return {};
    }
    const std::size_t start = line.find(L'"', at) + 1;
    return line.substr(start, line.find(L'"', start) - start);
}

// The child: started with these switches it opens the file with no sharing at all, sets the
// named event to say so and keeps the file open until it is ended.
const bool gIsHoldingChild = [] {
    const std::wstring line = GetCommandLineW();
    if (line.find(kHoldSwitch) == std::wstring::npos) {
        return false;
    }
    // Both stay open until the process ends, which closes them.
    const FileHandle file(CreateFileW(SwitchValue(line, kHoldSwitch).c_str(),
                                      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        ExitProcess(1);
    }
    const KernelHandle held(
        OpenEventW(EVENT_MODIFY_STATE, FALSE, SwitchValue(line, kHeldEventSwitch).c_str()));
    if (!held.valid() || !SetEvent(held.get())) {
        ExitProcess(1);
    }
    Sleep(kSafetyNetMs); // ended by the test long before; the bound ends a crashed test's child
    ExitProcess(0);
}();

} // namespace

HeldFile::HeldFile(const std::wstring& path) {
    static unsigned made = 0; // a name of its own even beside a child that outlived its test
    const std::wstring eventName = L"Local\\brenvo-test-held-" +
                                   std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(++made);
    const KernelHandle held(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    if (!held.valid()) {
        return;
    }
    wchar_t self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self, length) + L"\" " + kHoldSwitch + L"\"" + path +
                        L"\" " + kHeldEventSwitch + L"\"" + eventName + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        return;
    }
    process.reset(child.hProcess);
    const KernelHandle childThread(child.hThread); // not needed: closed at once
    // Held once the child says so; a child that could not open the file ends instead. A process
    // starts slowly under emulation, so the safety net is wide.
    const HANDLE either[] = {held.get(), process.get()};
    holding = WaitForMultipleObjects(2, either, FALSE, kSafetyNetMs) == WAIT_OBJECT_0;
}

HeldFile::~HeldFile() {
    if (!process.valid()) {
        return;
    }
    (void)TerminateProcess(process.get(), 0); // it may have ended already
    // A child that does not end in time is left to its own safety net; the test goes on.
    (void)WaitForSingleObject(process.get(), 5000);
}
