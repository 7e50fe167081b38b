// The two playlist exports through the reference host: the files they write, the boxes they
// show, the guard against a second job of a kind, the readiness wait, the shell on Yes, and
// PluginQuit while jobs still wait for the player or for an answer.
#include <atomic>
#include <iterator>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <objbase.h>

#include "DocumentText_win.h"
#include "HostedPlugin_win.h"
#include "SlowFileCalls_win.h"

namespace {

constexpr UINT kQuestion = MB_YESNO;
constexpr UINT kNotice = MB_ICONINFORMATION | MB_OK;
constexpr UINT kFailure = MB_ICONERROR | MB_OK;

// An entry of each kind: readable (its object reporting a path of its own), without a path,
// unreadable, and readable with an empty album, a length under one second and text outside
// the Basic Multilingual Plane.
Playlist SmallPlaylist() {
    Playlist playlist;
    Track first = TrackOf(u"C:\\Music\\A & B\\01 <One>.mp3", {{u"TitleTrack", u"One & \"Only\""},
                                                              {u"ArtistTrack", u"Ann"},
                                                              {u"TitleAlbum", u"First"},
                                                              {u"TrackNumber", u"1"},
                                                              {u"DurationMS", u"61234"}});
    first.mediaPath = u"D:\\Library\\01 One.mp3";
    Track lost = TrackOf(u"", {{u"TitleTrack", u"Lost"}});
    lost.hasPath = false;
    Track broken = TrackOf(u"C:\\Music\\Broken.mp3", {{u"TitleTrack", u"Broken"}});
    broken.readable = false;
    Track last = TrackOf(u"C:\\Music\\Zoë\\04 Blip 🎉.wav", {{u"TitleTrack", u"Blip 🎉"},
                                                            {u"ArtistTrack", u"Zoë"},
                                                            {u"TitleAlbum", u""},
                                                            {u"TrackNumber", u"4"},
                                                            {u"DurationMS", u"850"}});
    playlist.tracks = {first, lost, broken, last};
    return playlist;
}

constexpr char16_t kSmallXspf[] =
    u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
    u"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
    u"\t<trackList>\n"
    u"\t\t<track>\n"
    u"\t\t\t<location>C:\\Music\\A &amp; B\\01 &lt;One&gt;.mp3</location>\n"
    u"\t\t\t<album>First</album>\n"
    u"\t\t\t<creator>Ann</creator>\n"
    u"\t\t\t<title>One &amp; &quot;Only&quot;</title>\n"
    u"\t\t\t<trackNum>1</trackNum>\n"
    u"\t\t\t<duration>61234</duration>\n"
    u"\t\t</track>\n"
    u"\t\t<track>\n"
    u"\t\t\t<location>C:\\Music\\Broken.mp3</location>\n"
    u"\t\t</track>\n"
    u"\t\t<track>\n"
    u"\t\t\t<location>C:\\Music\\Zoë\\04 Blip 🎉.wav</location>\n"
    u"\t\t\t<album></album>\n"
    u"\t\t\t<creator>Zoë</creator>\n"
    u"\t\t\t<title>Blip 🎉</title>\n"
    u"\t\t\t<trackNum>4</trackNum>\n"
    u"\t\t\t<duration>850</duration>\n"
    u"\t\t</track>\n"
    u"\t</trackList>\n"
    u"</playlist>\n";

constexpr char16_t kSmallXhtml[] =
    u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
    u"\t<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
    u"\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
    u"<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\n"
    u"\t<head>\n"
    u"\t\t<title>\n"
    u"\t\t\tBrenvo Exported playlist\n"
    u"\t\t</title>\n"
    u"\t\t<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n"
    u"\t</head>\n"
    u"\t<body>\n"
    u"\t\t<table class=\"Playlist\">\n"
    u"\t\t\t<tr class=\"Row_odd\">\n"
    u"\t\t\t\t<td class=\"TrackNumber\">\n"
    u"\t\t\t\t\t1\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t\t<td class=\"Title\">\n"
    u"\t\t\t\t\tOne &amp; &quot;Only&quot;\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t\t<td class=\"Artist\">\n"
    u"\t\t\t\t\tAnn\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t\t<td class=\"Album\">\n"
    u"\t\t\t\t\tFirst\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t\t<td class=\"Length\">\n"
    u"\t\t\t\t\t61\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t\t<td class=\"FilePath\">\n"
    u"\t\t\t\t\tD:\\Library\\01 One.mp3\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t</tr>\n"
    u"\t\t\t<tr class=\"Row_even\">\n"
    u"\t\t\t\t<td class=\"TrackNumber\">\n"
    u"\t\t\t\t\t4\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t\t<td class=\"Title\">\n"
    u"\t\t\t\t\tBlip 🎉\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t\t<td class=\"Artist\">\n"
    u"\t\t\t\t\tZoë\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t\t<td class=\"Album\">\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t\t<td class=\"Length\">\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t\t<td class=\"FilePath\">\n"
    u"\t\t\t\t\tC:\\Music\\Zoë\\04 Blip 🎉.wav\n"
    u"\t\t\t\t</td>\n"
    u"\t\t\t</tr>\n"
    u"\t\t</table>\n"
    u"\t</body>\n"
    u"</html>\n";

constexpr char16_t kEmptyXspf[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                                  u"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                                  u"\t<trackList/>\n"
                                  u"</playlist>\n";

std::set<DWORD> ThreadsAsking(const RefHost& host, HostOp op) {
    std::set<DWORD> threads;
    for (const HostCall& call : CallsOf(host, op)) {
        threads.insert(call.thread);
    }
    return threads;
}

bool IsModuleLoaded() {
    return GetModuleHandleW(L"BrenvoExport.dll") != nullptr;
}

void ExpectBox(const MessageBoxCall& box, HWND owner, const wchar_t* text, UINT type) {
    EXPECT_EQ(box.owner, owner);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, kBoxCaption);
    EXPECT_EQ(box.type, type);
    EXPECT_NE(box.thread, GetCurrentThreadId()); // shown by the job, not the player's thread
}

class ExportJobs : public PluginTest {
  protected:
    // Points the settings at the two export paths and starts the plug-in.
    void Init(Playlist playlist = SmallPlaylist()) {
        writeIni(folder.file(L"np.xml"), xmlPath, htmlPath);
        host.playlist = std::move(playlist);
        ASSERT_TRUE(start());
    }

    // Runs the player's loop until box `index` is on screen.
    void AwaitShown(std::size_t index) {
        const auto shown = [&] {
            const auto boxes = host.boxes();
            return boxes.size() > index && boxes[index].box != nullptr;
        };
        ASSERT_TRUE(host.pumpUntil(shown)) << "box " << index << " never appeared";
    }

    void AwaitAnswered(std::size_t index) {
        ASSERT_TRUE(awaitAnswered(index)) << "box " << index << " never answered";
    }

    // Runs the player's loop until box `index` has been answered and the job that showed it
    // has ended; its thread id cannot be reused meanwhile, the plug-in holds its handle.
    void AwaitJobAfterBox(std::size_t index) {
        AwaitAnswered(index);
        const ThreadWatch job(host.boxes()[index].thread);
        AwaitEnd(job);
    }

    void AwaitEnd(const ThreadWatch& job) {
        ASSERT_TRUE(job.opened());
        EXPECT_TRUE(host.pumpUntil([&] { return job.ended(); })) << "the job never ended";
    }

    void ExpectMediaBalanced() {
        EXPECT_EQ(host.mediaInfoReleased(), host.mediaInfoCreated());
        EXPECT_EQ(host.mediaInfoReleasedTwice(), 0);
    }

    std::wstring xmlPath = folder.file(L"list.xml");
    std::wstring htmlPath = folder.file(L"page.xhtml");
};

TEST_F(ExportJobs, BothKindsWriteTheirFileAndAskToOpenIt) {
    Init();
    const struct {
        int command;
        const std::wstring& path;
        const char16_t* text;
    } cases[] = {{kMenuExportXml, xmlPath, kSmallXspf}, {kMenuExportHtml, htmlPath, kSmallXhtml}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].command);
        host.command(cases[i].command);
        AwaitJobAfterBox(i);
        EXPECT_EQ(ReadBytes(cases[i].path), Utf16File(cases[i].text));
        const auto boxes = host.boxes();
        ASSERT_EQ(boxes.size(), i + 1);
        ExpectBox(boxes[i], host.window(), kDoneText, kQuestion);
        EXPECT_EQ(boxes[i].answer, IDNO);
    }
    EXPECT_TRUE(host.shellCalls().empty());
    EXPECT_EQ(host.mediaInfoCreated(), 2 * 3); // the entry without a path makes none
    ExpectMediaBalanced();
}

// The job runs below the player's own threads, so that the player is served first.
TEST_F(ExportJobs, JobAsksTheHostFromItsBackgroundThreadWithOneZeroedPathBuffer) {
    Init();
    host.command(kMenuExportXml);
    AwaitJobAfterBox(0);
    const DWORD job = host.boxes()[0].thread;
    std::vector<HostCall> walk;
    for (const HostCall& call : host.calls()) {
        switch (static_cast<HostOp>(call.op)) {
        case HostOp::IsPlaylistInfoReady:
        case HostOp::GetPlaylistCount:
            EXPECT_EQ(call.threadPriority, THREAD_PRIORITY_BELOW_NORMAL);
            [[fallthrough]];
        case HostOp::GetTrackFile:
        case HostOp::CreateMediaInfo:
            EXPECT_EQ(call.thread, job);
            walk.push_back(call);
            break;
        default:
            break;
        }
    }
    const auto ready = static_cast<intptr_t>(HostOp::IsPlaylistInfoReady);
    const auto count = static_cast<intptr_t>(HostOp::GetPlaylistCount);
    const auto file = static_cast<intptr_t>(HostOp::GetTrackFile);
    const auto create = static_cast<intptr_t>(HostOp::CreateMediaInfo);
    const struct {
        intptr_t op;
        intptr_t index;       // GetTrackFile only
        const char16_t* path; // CreateMediaInfo only
    } expected[] = {
        {ready, 0, nullptr},
        {count, 0, nullptr},
        {file, 0, nullptr},
        {create, 0, u"C:\\Music\\A & B\\01 <One>.mp3"},
        {file, 1, nullptr},
        {file, 2, nullptr},
        {create, 0, u"C:\\Music\\Broken.mp3"},
        {file, 3, nullptr},
        {create, 0, u"C:\\Music\\Zoë\\04 Blip 🎉.wav"},
    };
    ASSERT_EQ(walk.size(), std::size(expected));
    const intptr_t buffer = walk[2].buffer;
    EXPECT_TRUE(walk[2].bufferZeroed);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(walk[i].op, expected[i].op);
        if (expected[i].op == file) {
            EXPECT_EQ(walk[i].buffer, buffer);
            EXPECT_EQ(walk[i].p1, 520);
            EXPECT_EQ(walk[i].p2, expected[i].index);
        }
        if (expected[i].op == create) {
            EXPECT_EQ(walk[i].buffer, buffer); // the path buffer itself is handed on
            EXPECT_EQ(walk[i].text, expected[i].path);
        }
    }
}

TEST_F(ExportJobs, NoticeShownOnceWhileThePlayerIsNotReadyAndNotAtAllOnceItIs) {
    Playlist playlist = SmallPlaylist();
    playlist.notReadyAnswers = 3;
    Init(playlist);
    host.command(kMenuExportXml); // not ready three times: one notice, then polling
    AwaitJobAfterBox(1);
    host.command(kMenuExportHtml); // ready at once: no notice
    AwaitJobAfterBox(2);

    const auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    ExpectBox(boxes[0], host.window(), kNotReadyText, kNotice);
    ExpectBox(boxes[1], host.window(), kDoneText, kQuestion);
    ExpectBox(boxes[2], host.window(), kDoneText, kQuestion);
    EXPECT_EQ(boxes[0].thread, boxes[1].thread);
    EXPECT_EQ(ReadBytes(xmlPath), Utf16File(kSmallXspf));
    EXPECT_EQ(ReadBytes(htmlPath), Utf16File(kSmallXhtml));
    EXPECT_EQ(CallsOf(host, HostOp::IsPlaylistInfoReady).size(), 4u + 1u);
}

TEST_F(ExportJobs, SecondRequestOfAKindWhileItsQuestionIsOpenDoesNothing) {
    std::atomic<int> questions{0};
    host.answerBoxesWith([&](const MessageBoxCall&) { return questions++ == 0 ? 0 : IDNO; });
    Init();
    host.command(kMenuExportXml);
    AwaitShown(0);
    host.command(kMenuExportXml);  // refused: the XML job still waits for its answer
    host.command(kMenuExportHtml); // the other kind runs beside it
    AwaitJobAfterBox(1);
    EXPECT_EQ(host.boxes().size(), 2u);
    EXPECT_EQ(host.boxes()[0].answer, 0);
    EXPECT_EQ(ReadBytes(htmlPath), Utf16File(kSmallXhtml));

    host.answerBox(0, IDNO);
    AwaitJobAfterBox(0);
    host.command(kMenuExportXml); // idle again once the question is answered
    AwaitJobAfterBox(2);

    const auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (const MessageBoxCall& box : boxes) {
        ExpectBox(box, host.window(), kDoneText, kQuestion);
    }
    EXPECT_EQ(ThreadsAsking(host, HostOp::IsPlaylistInfoReady).size(), 3u);
    EXPECT_EQ(CallsOf(host, HostOp::GetPlaylistCount).size(), 3u);
    EXPECT_TRUE(host.shellCalls().empty());
    ExpectMediaBalanced();
}

TEST_F(ExportJobs, MissingFolderFailsToOpenAndTheNextRequestRunsAgain) {
    xmlPath = folder.file(L"missing\\list.xml");
    htmlPath = folder.file(L"missing\\page.xhtml");
    Init();
    host.command(kMenuExportXml);
    AwaitJobAfterBox(0);
    host.command(kMenuExportHtml);
    AwaitJobAfterBox(1);
    ASSERT_TRUE(CreateDirectoryW(folder.file(L"missing").c_str(), nullptr));
    host.command(kMenuExportXml);
    AwaitJobAfterBox(2);
    host.command(kMenuExportHtml);
    AwaitJobAfterBox(3);

    const auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 4u);
    ExpectBox(boxes[0], host.window(), kCannotOpenExportText, kFailure);
    ExpectBox(boxes[1], host.window(), kCannotOpenExportText, kFailure);
    ExpectBox(boxes[2], host.window(), kDoneText, kQuestion);
    ExpectBox(boxes[3], host.window(), kDoneText, kQuestion);
    EXPECT_EQ(ReadBytes(xmlPath), Utf16File(kSmallXspf));
    EXPECT_EQ(ReadBytes(htmlPath), Utf16File(kSmallXhtml));
    EXPECT_TRUE(host.shellCalls().empty());
    ExpectMediaBalanced();
}

TEST_F(ExportJobs, YesOpensTheWrittenFileThroughTheShellAndNoDoesNot) {
    std::atomic<int> questions{0};
    host.answerBoxesWith([&](const MessageBoxCall&) { return questions++ < 2 ? IDYES : IDNO; });
    Init();
    host.command(kMenuExportXml);
    AwaitJobAfterBox(0);
    host.command(kMenuExportHtml);
    AwaitJobAfterBox(1);
    host.command(kMenuExportXml);
    AwaitJobAfterBox(2);

    const auto shell = host.shellCalls();
    ASSERT_EQ(shell.size(), 2u);
    const std::wstring opened[] = {xmlPath, htmlPath};
    for (std::size_t i = 0; i < shell.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shell[i].owner, nullptr);
        EXPECT_EQ(shell[i].operation, L"open");
        EXPECT_EQ(shell[i].file, opened[i]);
        EXPECT_FALSE(shell[i].hasParameters);
        EXPECT_FALSE(shell[i].hasDirectory);
        EXPECT_EQ(shell[i].show, SW_SHOWDEFAULT);
        // The shell may hand the file to a handler that COM activates: the job's thread is an
        // apartment of its own by then.
        EXPECT_EQ(shell[i].apartment, APTTYPE_STA);
    }
}

TEST_F(ExportJobs, CountOfZeroOrLessGivesAnEmptyDocument) {
    Playlist playlist = SmallPlaylist();
    playlist.countOverride = true;
    playlist.countValue = -1;
    Init(playlist);
    host.command(kMenuExportXml);
    AwaitJobAfterBox(0);
    EXPECT_EQ(ReadBytes(xmlPath), Utf16File(kEmptyXspf));
    ExpectBox(host.boxes()[0], host.window(), kDoneText, kQuestion);
    EXPECT_TRUE(CallsOf(host, HostOp::GetTrackFile).empty());
}

TEST_F(ExportJobs, PathFillingTheWholeBufferEndsAtItsLastCharacter) {
    Playlist playlist;
    Track full = TrackOf(u"C:\\x", {});
    full.unterminated = true;
    playlist.tracks = {full};
    Init(playlist);
    host.command(kMenuExportXml);
    AwaitJobAfterBox(0);
    std::u16string path;
    for (int i = 0; i < 259; ++i) {
        path.push_back(u"C:\\x"[i % 4]);
    }
    EXPECT_EQ(ReadBytes(xmlPath),
              Utf16File(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                        u"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                        u"\t<trackList>\n"
                        u"\t\t<track>\n"
                        u"\t\t\t<location>" +
                        path +
                        u"</location>\n"
                        u"\t\t</track>\n"
                        u"\t</trackList>\n"
                        u"</playlist>\n"));
}

// Shutdown while jobs wait: in the readiness pause and on its notice, then on open questions.
// PluginQuit closes what is open, the jobs end before it returns (the module can then be
// unloaded, so it was not pinned) and nothing reaches the host afterwards.
TEST_F(ExportJobs, QuitEndsJobsWaitingForThePlayer) {
    std::atomic<int> notices{0};
    host.answerBoxesWith([&](const MessageBoxCall&) { return notices++ == 0 ? IDOK : 0; });
    Playlist playlist = SmallPlaylist();
    playlist.notReadyAnswers = -1;
    Init(playlist);
    host.command(kMenuExportXml); // its notice is answered: it polls
    AwaitAnswered(0);
    host.command(kMenuExportXml);  // refused while the first polls
    host.command(kMenuExportHtml); // its notice stays open
    AwaitShown(1);

    host.quit();
    const auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    ExpectBox(boxes[0], host.window(), kNotReadyText, kNotice);
    ExpectBox(boxes[1], host.window(), kNotReadyText, kNotice);
    EXPECT_EQ(boxes[1].answer, IDOK);
    EXPECT_EQ(ThreadsAsking(host, HostOp::IsPlaylistInfoReady).size(), 2u);
    EXPECT_TRUE(CallsOf(host, HostOp::GetPlaylistCount).empty());
    EXPECT_FALSE(FileExists(xmlPath));
    EXPECT_FALSE(FileExists(htmlPath));
    host.unload();
    EXPECT_FALSE(IsModuleLoaded());
    EXPECT_FALSE(host.calledAfterQuit());
}

TEST_F(ExportJobs, QuitAnswersOpenQuestionsNoWithoutOpeningTheFiles) {
    host.answerBoxesWith([](const MessageBoxCall&) { return 0; });
    Init();
    host.command(kMenuExportXml);
    AwaitShown(0);
    host.command(kMenuExportHtml);
    AwaitShown(1);

    host.quit();
    const auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].answer, IDNO);
    EXPECT_EQ(boxes[1].answer, IDNO);
    EXPECT_TRUE(host.shellCalls().empty());
    EXPECT_EQ(ReadBytes(xmlPath), Utf16File(kSmallXspf));
    EXPECT_EQ(ReadBytes(htmlPath), Utf16File(kSmallXhtml));
    ExpectMediaBalanced();
    host.unload();
    EXPECT_FALSE(IsModuleLoaded());
    EXPECT_FALSE(host.calledAfterQuit());
}

// A quit that comes while a job saves a large document (here 40 titles of a million characters,
// about 80 MB) stops the save at its next buffer: the old file stays as it was and no temporary
// file is left in the folder, where it would otherwise grow on after the quit. The save's first
// write is held until the quit has set the stop and waits for the job.
TEST(ExportJobsStop, QuitDuringASaveStopsItAndLeavesNoTemporaryFile) {
    const std::string old = Utf16File(u"<old/>");
    for (const int command : {kMenuExportXml, kMenuExportHtml}) {
        SCOPED_TRACE(command);
        HostedPlugin plugin;
        const TestFolder& folder = plugin.folder;
        RefHost& host = plugin.host;
        const std::wstring target =
            folder.file(command == kMenuExportXml ? L"list.xml" : L"page.xhtml");
        WriteBytes(target, old);
        plugin.writeIni(folder.file(L"np.xml"), folder.file(L"list.xml"),
                        folder.file(L"page.xhtml"));
        for (int i = 0; i < 40; ++i) {
            Track track = TrackOf(u"C:\\Music\\long-" + std::u16string(1, u'A' + i) + u".mp3",
                                  {{u"TitleTrack", u"long title "}});
            track.reportedLengths[u"TitleTrack"] = 1000000; // filled whole: a million characters
            track.fillsWholeBuffer = {u"TitleTrack"};
            host.playlist.tracks.push_back(track);
        }
        ASSERT_TRUE(plugin.start());
        SlowFileCalls disk(host.module(), folder.path(), 0);
        disk.holdNext("WriteFile");

        host.command(command);
        ASSERT_TRUE(host.pumpUntil([&] { return disk.holding(); })) << "the save never began";
        // The quit's wait for the job serves messages sent to the player window, and it begins
        // once the stop is set: this message is answered only then.
        std::atomic<bool> answered{false};
        std::thread letTheWriteGo([&] {
            (void)SendMessageW(host.window(), WM_NULL, 0, 0);
            answered.store(true);
            disk.release();
        });
        host.quit();
        EXPECT_TRUE(answered.load()) << "the quit returned before it waited for the job";
        ASSERT_TRUE(host.pumpUntil([&] { return answered.load(); }));
        letTheWriteGo.join();

        EXPECT_EQ(NamesIn(folder.path()),
                  (std::set<std::wstring>{L"plugin.ini", L"np.xml",
                                          target.substr(target.rfind(L'\\') + 1)}));
        EXPECT_TRUE(ReadBytes(target) == old) << "the old file was replaced"; // not printed whole
        EXPECT_TRUE(host.boxes().empty());
        EXPECT_FALSE(host.calledAfterQuit());
    }
}

// A job stuck inside a host call cannot be ended: PluginQuit gives up on it after a while and
// keeps the module mapped, so that the job finds its code when the call returns at last.
TEST_F(ExportJobs, QuitKeepsTheModuleForAJobStuckInTheHost) {
    host.holdCalls(HostOp::IsPlaylistInfoReady);
    Init();
    host.command(kMenuExportXml);
    ASSERT_TRUE(host.pumpUntil([&] { return host.heldCalls() == 1; }))
        << "the job never asked whether the player is ready";
    const ThreadWatch job(CallsOf(host, HostOp::IsPlaylistInfoReady).at(0).thread);

    host.quit();
    host.unload();
    EXPECT_TRUE(IsModuleLoaded());
    host.releaseHeldCalls();
    AwaitEnd(job);
    EXPECT_TRUE(host.boxes().empty());
    EXPECT_FALSE(FileExists(xmlPath));
    EXPECT_FALSE(host.calledAfterQuit());
}

} // namespace
