/*
 * Test doubles for the view, sequencer, clipboard, wait cursor and main window that the document
 * talks to. Each one keeps what it is asked as text lines or counters, in call order, and answers
 * from public fields that a test sets beforehand. A test drives the document, then reads calls,
 * Has and Count to check which calls were made. Two hooks, onInitialUpdate and onSend, let a test
 * run its own code from inside a call.
 */
#pragma once
// Recording fakes of the interfaces through which the document reaches its surroundings.
#include <functional>
#include <string>
#include <vector>

#include "document/clipboard.h"
#include "document/doc_view.h"
#include "document/main_window.h"
#include "document/sequencer_link.h"
#include "document/wait_cursor.h"

namespace qv::testing {

// Logs every call as text, e.g. "play 480 1", "sel 0 960", "range 0 -1", "row 2 0 -1",
// "cell 5 2", "track 3", "mode 1", "all", "now", "init", "endedit 0", "scroll 10 0 1".
class RecordingView : public IDocView {
public:
    std::vector<std::string> calls;
    int track = -1;
    int mode = 0;
    // Starting scroll position that GetScrollPosition reports; ScrollBy moves it only when
    // doScroll is true.
    int scrollX = 0, scrollY = 0;

    void SetPlayPosition(int tick, int flag) override { Log("play", tick, flag); }
    void UpdateSelection(int from, int to) override { Log("sel", from, to); }
    void InvalidateRange(int from, int to) override { Log("range", from, to); }
    void InvalidateTrack(int row, int from, int to) override { Log("row", row, from, to); }
    void InvalidateCell(int kind, int row) override { Log("cell", kind, row); }
    void EndEdit(bool apply) override { Log("endedit", apply); }
    int CurrentTrack() const override { return track; }
    void SetCurrentTrack(int t) override {
        track = t;
        Log("track", t);
    }
    int EditMode() const override { return mode; }
    void SetEditMode(int m) override {
        mode = m;
        Log("mode", m);
    }
    void InvalidateAll() override { calls.push_back("all"); }
    void UpdateNow() override { calls.push_back("now"); }
    // Kept out of calls: how many loads the view was told of.
    int loads = 0;
    void SongLoaded() override { ++loads; }
    void InitialUpdate() override {
        calls.push_back("init");
        if (onInitialUpdate) onInitialUpdate();
    }
    void GetScrollPosition(int* x, int* y) const override {
        *x = scrollX;
        *y = scrollY;
    }
    // Every scroll is logged, but the position moves only for doScroll, e.g. ScrollTimePanes logs
    // "scroll 10 0 0" on the following pane and moves only the leading one.
    void ScrollBy(int dx, int dy, bool doScroll) override {
        Log("scroll", dx, dy, doScroll);
        if (doScroll) {
            scrollX += dx;
            scrollY += dy;
        }
    }

    // Zoom levels and limits (0 horizontal, 1 vertical) and the centre GetCenter reports; logged as
    // "hzoom 9", "vzoom 2" and "center 960 60".
    int zoom[2] = {1, 1};
    int maxZoom[2] = {24, 8};
    long centerTick = 0;
    int centerY = 0;
    int HZoom() const override { return zoom[0]; }
    int MaxHZoom() const override { return maxZoom[0]; }
    void SetHZoom(int level) override { Log("hzoom", zoom[0] = Clamp(level, maxZoom[0])); }
    int VZoom() const override { return zoom[1]; }
    int MaxVZoom() const override { return maxZoom[1]; }
    void SetVZoom(int level) override { Log("vzoom", zoom[1] = Clamp(level, maxZoom[1])); }
    void GetCenter(long* tick, int* y) const override {
        *tick = centerTick;
        *y = centerY;
    }
    void CenterOn(long tick, int y) override { Log("center", tick, y); }
    // Holds a level to 1 through max, e.g. SetHZoom(30) with max 24 logs "hzoom 24" and 0 becomes
    // 1.
    static int Clamp(int level, int max) { return level < 1 ? 1 : level > max ? max : level; }

    // Runs inside InitialUpdate after "init" is logged, so a test can act in the middle of that
    // call.
    std::function<void()> onInitialUpdate;

    bool Has(const std::string& call) const {
        for (auto& c : calls)
            if (c == call) return true;
        return false;
    }
    int Count(const std::string& call) const {
        int n = 0;
        for (auto& c : calls) n += c == call;
        return n;
    }

private:
    template <typename... A>
    void Log(const char* name, A... args) {
        std::string s = name;
        ((s += " " + std::to_string(int(args))), ...);
        calls.push_back(s);
    }
};

class RecordingSequencer : public ISequencerLink {
public:
    // With running false, the document treats the sequencer as stopped; with acceptUpload false,
    // an upload is still logged and recorded but then fails.
    bool running = true;
    bool acceptUpload = true;
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> uploads;
    std::vector<int> uploadSysexStates;

    bool IsRunning() const override { return running; }
    void SeqSetDevice(int reset, int device) override { Log("device", reset, device); }
    void SeqSetSysExReact(int ms) override { Log("sysexreact", ms); }
    void SeqSetSysExDelay(int ms) override { Log("sysexdelay", ms); }
    void SeqSetTempoFactor(int index) override { Log("tempo", index); }
    void SeqSetTimebase(int division) override { Log("timebase", division); }
    void SeqSetPlayRange(long start, long end) override { Log("range", start, end); }
    void SeqPlay(int loop, long start) override { Log("play", loop, start); }
    void SeqStop() override { calls.push_back("stop"); }
    void SeqNoteOn(int channel, int key, int velocity) override { Log("noteon", channel, key, velocity); }
    void SeqFlushNotes() override { calls.push_back("flush"); }
    void SeqResetDevice() override { calls.push_back("reset"); }
    bool SeqUploadImage(const uint8_t* image, size_t size, int sysexState) override {
        Log("upload", long(size), sysexState);
        // The bytes are copied because UploadSong frees the image right after this call.
        uploads.emplace_back(image, image + size);
        uploadSysexStates.push_back(sysexState);
        return acceptUpload;
    }

    bool Has(const std::string& call) const {
        for (auto& c : calls)
            if (c == call) return true;
        return false;
    }

private:
    template <typename... A>
    void Log(const char* name, A... args) {
        std::string s = name;
        ((s += " " + std::to_string(long(args))), ...);
        calls.push_back(s);
    }
};

class FakeClipboard : public IClipboard {
public:
    bool registered = true;
    bool openFails = false;
    bool hasSong = false;
    std::vector<uint8_t> data;
    int sets = 0;

    bool IsFormatRegistered() const override { return registered; }
    // A song is available only when the format is registered and a song is held.
    bool IsSongAvailable() const override { return registered && hasSong; }
    bool GetSong(std::vector<uint8_t>* bytes) override {
        // openFails stands for a clipboard that cannot be opened; reads and writes then fail
        // without touching data.
        if (openFails || !hasSong) return false;
        *bytes = data;
        return true;
    }
    bool SetSong(const uint8_t* bytes, size_t size) override {
        if (openFails) return false;
        data.assign(bytes, bytes + size);
        hasSong = true;
        ++sets;
        return true;
    }
};

class RecordingCursor : public IWaitCursor {
public:
    // Depth returns to 0 after each wait scope ends, while shown counts every BeginWait.
    int depth = 0;
    int shown = 0;
    void BeginWait() override {
        ++depth;
        ++shown;
    }
    void EndWait() override { --depth; }
};

// Records commands; onSend runs a sent command (a test wires 57600 to the document's new document).
class RecordingMainWindow : public IMainWindow {
public:
    std::vector<int> sent, posted;
    std::function<void(int)> onSend;
    void SendCommand(int id) override {
        sent.push_back(id);
        // The command is recorded before onSend runs, so it is in sent even if the handler checks
        // it.
        if (onSend) onSend(id);
    }
    // Posted commands are only recorded and never run.
    void PostCommand(int id) override { posted.push_back(id); }
};

}  // namespace qv::testing
