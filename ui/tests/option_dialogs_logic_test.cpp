// The option and view dialogs below their widgets: placement, the zoom picker, the lane choice,
// colours, transformation options, the MIDI device choice, the About lines and the help pages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "document/testing/doc_fakes.h"
#include "resources/strings.h"
#include "songmodel/midi_track.h"
#include "songmodel/name_list.h"
#include "ui/about_info.h"
#include "ui/color_options.h"
#include "ui/command_ids.h"
#include "ui/dialog_placement.h"
#include "ui/help_map.h"
#include "ui/lane_mask_choice.h"
#include "ui/midi_device_options.h"
#include "ui/transform_options.h"
#include "ui/zoom_picker.h"

namespace qv {
namespace {

// A 100 by 60 dialog on a 1280 by 1024 screen: centred at 500,400 it starts at 450,370; near the
// bottom right it is held at 1280-100-1 = 1179 and 1024-60-1 = 963; at 1230 its right edge would
// reach 1280 exactly, so it is still moved to 1179, and a y of 5-30 < 0 becomes 0.
TEST(DialogPlacement, CentredOnPointerAndKeptOnScreen) {
    struct Case {
        int cx, cy, x, y;
    } cases[] = {
        {500, 400, 450, 370},  // centred
        {10, 10, 0, 0},        // top-left corner
        {1275, 1020, 1179, 963},  // bottom-right: screen - size - 1
        {1230, 5, 1179, 0},    // x + w reaches the edge exactly
    };
    for (const Case& c : cases) {
        DialogPos p = PlaceAtPointer(100, 60, c.cx, c.cy, 1280, 1024);
        EXPECT_EQ(p.x, c.x) << c.cx;
        EXPECT_EQ(p.y, c.y) << c.cy;
    }
}

// The steps a drag posts, level by level as the thumb moves.
int DragSteps(const ZoomPicker& z, int fromX, int toX, int* level) {
    // Samples the thumb every 3 pixels, clamps each x to the track, turns it into a level and asks
    // StepsBetween for the steps from the last level; *level carries the last level over to the
    // next call.
    int posted = 0;
    for (int x = fromX; x <= toX; x += 3) {
        int h = z.HLevelAt(z.ClampX(x));
        ZoomSteps s = StepsBetween(*level, h, ID_HZOOM_IN, ID_HZOOM_OUT);
        if (s.count) {
            EXPECT_EQ(s.command, ID_HZOOM_IN);
        }
        posted += s.count;
        *level = h;
    }
    return posted;
}

TEST(ZoomPicker, DragAcrossPostsOneStepPerLevel) {
    ZoomPicker z(4, 4, 80, 80, 24);
    int level = 1;
    // The drag goes from level 1 to 24 and posts 24-1 = 23 steps, one per level, even though the
    // 3-pixel samples can skip levels.
    EXPECT_EQ(DragSteps(z, -50, 300, &level), 23);
    EXPECT_EQ(level, 24);
    EXPECT_EQ(DragSteps(z, 300, 400, &level), 0);  // no more past the edge
    // The first level sits at the track start, 4, and the last at its end, 80; the vertical axis
    // has 8 levels, so level 8 and any y beyond the end give 80 and 8.
    EXPECT_EQ(z.XOfLevel(1), 4);
    EXPECT_EQ(z.XOfLevel(24), 80);
    EXPECT_EQ(z.YOfLevel(8), 80);
    EXPECT_EQ(z.VLevelAt(-10), 1);
    // Every level's own position reads back as that level, so a press in place changes nothing.
    ZoomPicker odd(5, 5, 64, 64, 13);
    for (int h = 1; h <= 13; ++h) EXPECT_EQ(odd.HLevelAt(odd.XOfLevel(h)), h) << h;
    for (int v = 1; v <= 8; ++v) EXPECT_EQ(odd.VLevelAt(odd.YOfLevel(v)), v) << v;
    EXPECT_EQ(z.VLevelAt(1000), 8);
    // Going down from 7 to 3 picks the zoom-out command with a count of 7-3 = 4.
    ZoomSteps out = StepsBetween(7, 3, ID_NOTES_VZOOM_IN, ID_NOTES_VZOOM_OUT);
    EXPECT_EQ(out.command, ID_NOTES_VZOOM_OUT);
    EXPECT_EQ(out.count, 4);
}

TEST(ZoomPicker, OneLevelOrNoTravelStaysAtLevelOne) {
    ZoomPicker one(4, 4, 80, 80, 1);
    for (int x : {0, 40, 200}) EXPECT_EQ(one.HLevelAt(x), 1);
    EXPECT_EQ(one.XOfLevel(5), 4);
    // Here the thumb is as large as the track, so there is no travel and every position reads as
    // level 1.
    ZoomPicker flat(10, 10, 10, 10, 24);  // a thumb as large as the track
    EXPECT_EQ(flat.HLevelAt(50), 1);
    EXPECT_EQ(flat.VLevelAt(50), 1);
}

TEST(LaneMaskChoice, TempoOnlyWhereThePaneHasIt) {
    // With the flag set the 128 bit is dropped: 4|8|128 gives 12 and 252 gives 124; without it 252
    // stays whole, and bits that name no lane give 0.
    EXPECT_EQ(LaneMaskFrom(4 | 8 | 128, true), 12);
    EXPECT_EQ(LaneMaskFrom(252, true), 124);  // "All" on the measures pane
    EXPECT_EQ(LaneMaskFrom(252, false), 252);
    EXPECT_EQ(LaneMaskFrom(0, false), 0);
    EXPECT_EQ(LaneMaskFrom(1 | 2 | 256, false), 0);  // bits that are no kind
}

class ColorsChoiceTest : public ::testing::Test {
protected:
    // Gives every colour a different grey and sets a known font, so that CurrentColorsChoice reads
    // set values and any changed swatch differs from the stored one.
    void SetUp() override {
        ResetSettingsDefaults();
        for (int i = 0; i < kColorCount; ++i) g_Colors[size_t(i)] = MakeRgb(i, i, i);
        g_nFontHeight = 15;
        g_szFontFace = "DejaVu Sans";
    }
    MemorySettingsStore store;
};

TEST_F(ColorsChoiceTest, UnchangedWritesAndRebuildsNothing) {
    // Applying the choice just read back changes nothing, so nothing is written and no rebuild is
    // asked for.
    ColorsResult r = ApplyColorsChoice(CurrentColorsChoice(), store);
    EXPECT_FALSE(r.rebuild);
    EXPECT_EQ(store.writes, 0);
}

TEST_F(ColorsChoiceTest, InvertAloneIsWrittenAndRebuilds) {
    ColorsChoice c = CurrentColorsChoice();
    c.invert = 1;
    ColorsResult r = ApplyColorsChoice(c, store);
    EXPECT_TRUE(r.rebuild);
    EXPECT_FALSE(r.fontChanged);
    EXPECT_EQ(store.writes, 1);
    // The flag is stored under Colors/InvertCtrls and also copied to g_bInvertCtrls.
    EXPECT_EQ(store.GetInt("Colors", "InvertCtrls", 0), 1);
    EXPECT_EQ(g_bInvertCtrls, 1);
}

TEST_F(ColorsChoiceTest, ChangedSwatchIsWrittenAsThreeNumbers) {
    ColorsChoice c = CurrentColorsChoice();
    c.colors[kClrWheel] = MakeRgb(12, 34, 56);
    EXPECT_TRUE(ApplyColorsChoice(c, store).rebuild);
    // The swatch is stored as "r,g,b" under its own name and copied into g_Colors; only that one
    // key is written.
    EXPECT_EQ(store.GetString("Colors", "Wheel", ""), "12,34,56");
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(g_Colors[kClrWheel], MakeRgb(12, 34, 56));
}

TEST_F(ColorsChoiceTest, FaceInAnotherCaseIsTheSameFont) {
    ColorsChoice c = CurrentColorsChoice();
    c.face = "dejavu sans";
    // The face name is compared without case, so only the height change marks the font as changed,
    // and the height is stored under Options/FontHeight.
    EXPECT_FALSE(ApplyColorsChoice(c, store).fontChanged);
    c.fontHeight = 18;
    ColorsResult r = ApplyColorsChoice(c, store);
    EXPECT_TRUE(r.fontChanged);
    EXPECT_EQ(store.GetInt("Options", "FontHeight", 0), 18);
}

TEST(ColorOptions, FontHeightLimitsAndSchemes) {
    int h = 0;
    EXPECT_TRUE(ParseFontHeight("18", h));
    EXPECT_EQ(h, 18);
    // 18 is accepted, while 19, 8, an empty field, trailing letters and a negative number are all
    // rejected.
    for (const char* bad : {"19", "8", "", "12a", "-9"}) EXPECT_FALSE(ParseFontHeight(bad, h)) << bad;
    SystemColors sys;
    sys.window = MakeRgb(1, 2, 3);
    // The Default scheme takes the window colour from the system colours it is given.
    EXPECT_EQ(SchemeColors(ColorScheme::Default, sys)[kClrWndNorm], MakeRgb(1, 2, 3));
    EXPECT_EQ(SchemeColors(ColorScheme::Colors1, sys)[kClrNote1], MakeRgb(0, 119, 240));
    EXPECT_EQ(SchemeColors(ColorScheme::Colors2, sys)[kClrGrid1], MakeRgb(206, 155, 49));
}

class TransformOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSettingsDefaults(); }
    MemorySettingsStore store;
    TransformSettings settings;
};

TEST_F(TransformOptionsTest, UnofferedControllerReadsAsExpressionAndIsWrittenSo) {
    // 10 is not one of the offered controllers, so the picker shows index 1 and applying the
    // options writes 11 to both the settings and the store.
    settings.byExprCtrl = 10;
    TransformOptions o = CurrentTransformOptions(settings);
    EXPECT_EQ(ExprChoiceIndex(o.exprCtrl), 1);
    ApplyTransformOptions(o, store, settings);
    EXPECT_EQ(settings.byExprCtrl, 11);
    EXPECT_EQ(store.GetInt("Options", "Expr", 0), 11);
}

TEST_F(TransformOptionsTest, UnchangedWritesOnlyKeepAuto) {
    ApplyTransformOptions(CurrentTransformOptions(settings), store, settings);
    // An unchanged apply writes only KeepAA, as 0; a changed threshold or enable is then written
    // under its own numbered key, aoV3 or aoB4.
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(store.GetInt("Options", "KeepAA", -1), 0);
    TransformOptions o = CurrentTransformOptions(settings);
    o.threshold[3] = 20;
    o.enable[4] = 0;
    ApplyTransformOptions(o, store, settings);
    EXPECT_EQ(store.GetInt("Options", "aoV3", 0), 20);
    EXPECT_EQ(store.GetInt("Options", "aoB4", 1), 0);
    EXPECT_EQ(settings.nThinThreshold[3], 20);
}

TEST(TransformOptions, FieldLimitsAndTheirMessages) {
    // Each range has its own message: values below or above 1..64 both give the 1..64 text, and an
    // empty field is rejected like an out-of-range value.
    EXPECT_EQ(CheckIntField("0", 1, 64).messageId, IDS_INTEGER_1_64);
    EXPECT_EQ(CheckIntField("65", 1, 64).messageId, IDS_INTEGER_1_64);
    EXPECT_EQ(CheckIntField("128", 0, 127).messageId, IDS_INTEGER_0_127);
    EXPECT_EQ(CheckIntField("", 0, 127).messageId, IDS_INTEGER_0_127);
    FieldCheck ok = CheckIntField("64", 1, 64);
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.value, 64);
    EXPECT_STREQ(LoadString(IDS_INTEGER_1_64), "Integer 1...64");
}

class MidiDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsDefaults();
        // A folder named after the process id; the name lists are built only after their files are
        // written, so they read the entries.
        folder = std::filesystem::temp_directory_path() / ("qv_midi_device_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        g_szAppDir = folder.string() + "/";
        Write("gm.prg", "[List]\n0=Piano\n");
        Write("other.prg", "[List]\n0=Organ\n");
        Write("gm.ctl", "[List]\n");
        Write("gmnotes.drm", "[List]\n");
        g_pPatchNames = new CNameList("gm.prg", false, "gm.prg");
        g_pCtrlNames = new CNameList("gm.ctl", true, "gm.ctl");
        g_pDrumNames = new CNameList("gmnotes.drm", false, "gmnotes.drm");
    }
    void TearDown() override {
        delete g_pPatchNames;
        delete g_pCtrlNames;
        delete g_pDrumNames;
        // The globals are set back to null after the delete, so the next test starts without
        // lists.
        g_pPatchNames = g_pCtrlNames = g_pDrumNames = nullptr;
        std::filesystem::remove_all(folder);
        g_szAppDir.clear();
    }
    void Write(const char* name, const char* text) { std::ofstream(folder / name) << text; }

    std::filesystem::path folder;
    MemorySettingsStore store;
    testing::RecordingSequencer seq;
};

TEST_F(MidiDeviceTest, MapperIsSentAsMinusOneAndWritten) {
    MidiDeviceChoice c = CurrentMidiDeviceChoice();
    // Device -1 is sent to the recording sequencer as "device 1 -1" and stored unchanged under
    // MidiDev.
    c.device = -1;
    c.reset = 1;
    c.sysexDelay = 250;
    MidiDeviceResult r = ApplyMidiDeviceChoice(c, store, &seq);
    EXPECT_TRUE(seq.Has("device 1 -1"));
    EXPECT_TRUE(seq.Has("sysexdelay 250"));
    EXPECT_EQ(store.GetInt("Options", "MidiDev", 0), -1);
    EXPECT_EQ(store.GetInt("Options", "SysExDelay", 0), 250);
    EXPECT_FALSE(r.patchesReplaced || r.ctrlsReplaced || r.drumsReplaced);
    // The patch list is unchanged, so no Patches key is written and the default "none" comes back.
    EXPECT_EQ(store.GetString("Options", "Patches", "none"), "none");
}

TEST_F(MidiDeviceTest, OnlyAChangedListIsReadAgain) {
    // The pointer is kept so the test can show that the control list, which was not changed, is
    // not rebuilt.
    const CNameList* ctrls = g_pCtrlNames;
    MidiDeviceChoice c = CurrentMidiDeviceChoice();
    c.patches = "other.prg";
    // A null sequencer is accepted when only the lists change.
    MidiDeviceResult r = ApplyMidiDeviceChoice(c, store, nullptr);
    EXPECT_TRUE(r.patchesReplaced);
    EXPECT_STREQ(g_pPatchNames->GetName(0), "Organ");
    EXPECT_EQ(store.GetString("Options", "Patches", ""), "other.prg");
    EXPECT_EQ(g_pCtrlNames, ctrls);
}

TEST_F(MidiDeviceTest, ListsTheProgramFolderFilesOfAKind) {
    // A text file and a directory whose name ends in .prg are added; only the two regular .prg
    // files are listed, in this order.
    Write("notes.txt", "");
    std::filesystem::create_directory(folder / "dir.prg");
    std::vector<std::string> prg = ListNameListFiles(folder.string(), ".prg");
    EXPECT_EQ(prg, (std::vector<std::string>{"gm.prg", "other.prg"}));
    // The lookup ignores case and gives -1 when no name matches.
    EXPECT_EQ(FindNoCase(prg, "OTHER.PRG"), 1);
    EXPECT_EQ(FindNoCase(prg, "none.prg"), -1);
}

TEST(AboutInfo, LinesAndTheMountPoint) {
    EXPECT_EQ(MemoryLine(2048), "Physical memory: 2048 KB");
    // Above 4 GB the figure must not wrap.
    DiskSpace big{uint64_t(6) * 1024 * 1024 * 1024, "/work"};
    EXPECT_EQ(DiskLine(big), "Disk space: 6442450944 KB Free on /work");
    EXPECT_EQ(DiskLine(std::nullopt), "Unavailable");
    // Mountinfo lines with the mount point as the fifth field: /wor is not a prefix match for
    // /workshop at a path boundary, so that path falls back to /, and \040 is decoded to a space.
    const std::string mi =
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "30 22 8:2 / /work rw - ext4 /dev/sda2 rw\n"
        "31 22 8:3 / /wor rw - ext4 /dev/sda3 rw\n"
        "32 22 8:4 / /my\\040disk rw - ext4 /dev/sda4 rw\n";
    EXPECT_EQ(MountPointOf("/work/main/bin", mi), "/work");
    EXPECT_EQ(MountPointOf("/workshop", mi), "/");
    EXPECT_EQ(MountPointOf("/my disk/x", mi), "/my disk");
    // These query the real system: the temp folder has a mount point, and a missing folder gives
    // no result.
    auto here = DiskSpaceOf(std::filesystem::temp_directory_path().string());
    ASSERT_TRUE(here.has_value());
    EXPECT_FALSE(here->mountPoint.empty());
    EXPECT_FALSE(DiskSpaceOf("/nonexistent/folder").has_value());
    EXPECT_GT(PhysicalMemoryKb(), 0u);
}

TEST(HelpMap, RemappedIdsAndPages) {
    // Two ids are redirected to other ids, and a command id at the 0x10000 offset passes through
    // unchanged; an id with no page opens the manual's contents.
    EXPECT_EQ(RemapHelpId(0x2008D), 0x200AB);
    EXPECT_EQ(RemapHelpId(0x50080), 0x200AA);
    EXPECT_EQ(RemapHelpId(0x10000 + ID_COLORS), 0x10000 + ID_COLORS);
    EXPECT_EQ(HelpPageFor(0x2008D), "styles.html");
    EXPECT_EQ(HelpPageFor(kHelpCommandBase + ID_COLORS), "settings.html#colors");
    EXPECT_EQ(HelpPageFor(kHelpResourceBase + kDlgQuantizer), "tools.html#quantizer");
    EXPECT_EQ(HelpPageFor(0x7FFFF), kManualContents);
}

// Every id the program can raise opens a page, and an anchor that the page holds.
TEST(HelpMap, EveryIdOpensAPageOfTheManual) {
    // QV_SOURCE_DIR points the test at the manual in the source tree, not at an installed copy.
    const std::filesystem::path manual = std::filesystem::path(QV_SOURCE_DIR) / "resources" / kManualFolder;
    for (int id : KnownHelpIds()) {
        std::string page = HelpPageFor(id);
        std::string anchor;
        // A page may carry a "#anchor" suffix; it is split off so the file name alone is opened.
        if (auto hash = page.find('#'); hash != std::string::npos) {
            anchor = page.substr(hash + 1);
            page.resize(hash);
        }
        std::ifstream f(manual / page);
        ASSERT_TRUE(f.good()) << std::hex << id << " -> " << page;
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (!anchor.empty()) {
            // The anchor is looked up as the literal text id="…" in the page; the HTML is not
            // parsed.
            EXPECT_NE(text.find("id=\"" + anchor + "\""), std::string::npos) << page << "#" << anchor;
        }
    }
}

}  // namespace
}  // namespace qv
