// The commands' step order against a recording fake of the window: every message, cursor change,
// focus move and text update is logged in the order it happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>

#include "commands/editor.h"
#include "patch/regions.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/user_config.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/recording_view.h"
#include "support/system_calls.h"
#include "text/codepage.h"
#include "text/utf8.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

using test::MemorySettings;
using test::RecordingView;
using test::ScriptedDialogs;

// The failure messages' fixed parts around the reason.
const std::string kViewHead = std::string(kViewFailure) + kCrLf;
const std::string kSaveHead = std::string(kSaveFailure) + kCrLf;
const std::string kSaveTail = std::string(kCrLf) + kCrLf + kSaveAdvice;

// A message box as the recording view logs it.
std::string Said(std::string_view text) { return "message " + std::string(text); }

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeSparseFile(gob_, 8192);
    // Entry "Video" at position 101, "Sound" at 201, "Empty" at 301 (first byte zero).
    test::PutBytes(gob_, 100, std::string("[Video]\r\nWidth=640\0", 19));
    test::PutBytes(gob_, 200, std::string("[Sound]\r\nVolume=7\0", 18));
    WriteCatalogue("Video,101\r\nSound,201\r\nEmpty,301\r\nGhost,-4\r\nMissing,1\r\n");
    settings_.values["Fenwold/CfgEditor/GOB"] = gob_;
  }
  void TearDown() override {
    SetFaultHook(nullptr);
    EXPECT_EQ(OpenFileCount(), 0);
  }
  void WriteCatalogue(std::string_view bytes) { test::WriteAll(dir_.File("List.txt"), bytes); }
  void Start() {
    ASSERT_EQ(editor_.Load(), Editor::LoadResult::Ok);
    view_.Clear();
  }
  void Select(int index) {
    view_.index = index;
    editor_.OnFileListClick();
  }
  void Clear() { view_.Clear(); }
  // An archive long enough for the patch regions, with the same entries.
  void UseLongArchive() {
    test::MakeSparseFile(gob_, kMinArchiveSize);
    test::PutBytes(gob_, 100, std::string("[Video]\r\nWidth=640\0", 19));
    test::PutBytes(gob_, 200, std::string("[Sound]\r\nVolume=7\0", 18));
  }

  test::PrivateStateFolder state_;  // journals of this test's own
  test::TempDir dir_;
  std::string gob_ = dir_.File("fenwold_pc.gob");
  RecordingView view_;
  MemorySettings settings_;
  ScriptedDialogs dialogs_;
  CommonDialog dialog_{dialogs_};
  Editor editor_{RolesOf(view_), settings_, dialog_, dir_.path()};

 public:
  Commands() { view_.editor = &editor_; }
};

using Log = std::vector<std::string>;
using test::SystemCall;

// The order of the last call of a kind that succeeded, or -1.
int LastOf(const std::vector<SystemCall>& calls, SystemCall::Kind kind) {
  int last = -1;
  for (const SystemCall& call : calls) {
    if (call.kind == kind && call.succeeded) last = call.sequence;
  }
  return last;
}

TEST_F(Commands, LoadFillsTheListAndSelectsTheWarning) {
  settings_.values["Fenwold/CfgEditor/GOB"] = "  spaced.gob ";
  ASSERT_EQ(editor_.Load(), Editor::LoadResult::Ok);
  EXPECT_EQ(editor_.gob_path(), "  spaced.gob ");  // stored untrimmed
  EXPECT_EQ(view_.gob_text, "  spaced.gob ");
  EXPECT_EQ(view_.items, (std::vector<std::string>{"Video", "Sound", "Empty", "Ghost", "Missing"}));
  EXPECT_EQ(view_.log, (Log{"text \r\nWARNING : Before changing make sure that you have backed up "
                            "the original file",
                            "status 79 / 0", "select 0 79"}));
  EXPECT_FALSE(editor_.entry_pos());
  EXPECT_EQ(editor_.opened_len(), 0);
}

TEST_F(Commands, LoadWithoutAReadableCatalogueShowsItsMessageAndEnds) {
  RemoveFile(dir_.File("List.txt"));
  EXPECT_EQ(editor_.Load(), Editor::LoadResult::NoCatalogue);
  ASSERT_EQ(view_.shown.size(), 1u);
  EXPECT_EQ(view_.shown[0].text, kNoCatalogueText);
  EXPECT_EQ(view_.shown[0].title, kErrorTitle);
  EXPECT_EQ(view_.shown[0].icon, MsgIcon::Critical);
  EXPECT_TRUE(view_.items.empty());
  EXPECT_TRUE(view_.text.empty());

  WriteCatalogue("a,1\r\nb\r\n");
  view_.shown.clear();
  EXPECT_EQ(editor_.Load(), Editor::LoadResult::BadCatalogue);
  ASSERT_EQ(view_.shown.size(), 1u);
  EXPECT_NE(view_.shown[0].text.find("List.txt' at line 2"), std::string::npos)
      << view_.shown[0].text;
}

// The designed message names no place; a front end that is told them first can write them to a
// terminal. They are every place looked in, in that order, the archive's folder last.
TEST_F(Commands, WithoutACatalogueTheLoadTellsWhereItLookedBeforeItsMessage) {
  RemoveFile(dir_.File("List.txt"));
  const std::string program = dir_.File("program");
  std::filesystem::create_directory(program);
  for (const bool with_report : {true, false}) {
    SCOPED_TRACE(with_report ? "a front end that asks" : "one that does not");
    Editor editor{RolesOf(view_), settings_, dialog_, program};
    view_.editor = &editor;
    std::vector<std::string> places;
    if (with_report) {
      editor.ReportCatalogueSearchTo([this, &places](const std::vector<std::string>& looked) {
        places = looked;
        view_.log.push_back("report");
      });
    }
    Clear();
    EXPECT_EQ(editor.Load(), Editor::LoadResult::NoCatalogue);
    const std::string message = Said(kNoCatalogueText);
    if (with_report) {
      EXPECT_EQ(places,
                (std::vector<std::string>{CataloguePath(program), CataloguePath(UserConfigFolder()),
                                          CataloguePath(dir_.path())}));
      EXPECT_EQ(view_.log, (Log{"report", message}));
    } else {
      EXPECT_EQ(view_.log, (Log{message}));
    }
  }
  view_.editor = &editor_;
}

// The catalogue read ahead while a front end starts is the one the Load would read: the Load
// takes it and fills the list as it would have, reading the file no more. Without a catalogue
// there is nothing to read ahead, and the Load reports it as ever.
TEST_F(Commands, LoadTakesTheCatalogueReadAhead) {
  const std::unique_ptr<CatalogueReadAhead> ahead =
      Editor::ReadCatalogueAhead(settings_, dir_.path());
  ASSERT_TRUE(ahead);
  ahead->Take("");  // another path: only waits for the reading
  int reads = 0;
  SetFaultHook([&](FileOp op, const std::string& path) {
    if (op == FileOp::Read && path == ahead->path()) ++reads;
    return false;
  });
  ASSERT_EQ(editor_.Load(ahead.get()), Editor::LoadResult::Ok);
  EXPECT_EQ(reads, 0);
  SetFaultHook(nullptr);
  EXPECT_EQ(editor_.catalogue_path(), ahead->path());
  EXPECT_EQ(view_.items, (std::vector<std::string>{"Video", "Sound", "Empty", "Ghost", "Missing"}));
  Select(1);
  EXPECT_EQ(ToUtf8(view_.text), "[Sound]\r\nVolume=7");

  RemoveFile(dir_.File("List.txt"));
  EXPECT_FALSE(Editor::ReadCatalogueAhead(settings_, dir_.path()));
}

// A program installed where the user cannot write: the catalogue comes from the user's
// configuration folder, else from beside the archive, for the Load and every selection alike.
TEST_F(Commands, TheCatalogueIsFoundInTheUserConfigFolderThenBesideTheArchive) {
  const std::string program = dir_.File("program");  // holds no List.txt
  std::filesystem::create_directory(program);
  Editor editor{RolesOf(view_), settings_, dialog_, program};
  view_.editor = &editor;

  ASSERT_EQ(editor.Load(), Editor::LoadResult::Ok);  // List.txt beside the archive
  EXPECT_EQ(view_.items.size(), 5u);
  view_.index = 1;  // "Sound", at 201 there
  editor.OnFileListClick();
  EXPECT_EQ(ToUtf8(view_.text), "[Sound]\r\nVolume=7");

  const std::string config = UserConfigFolder();  // the test program's private one
  std::filesystem::create_directories(config);
  const std::string in_config = JoinPath(config, "List.txt");  // as the search names it
  test::WriteAll(in_config, "Sound,101\r\n");                  // now "Sound" names the other entry
  editor.OnFileListClick();
  EXPECT_EQ(ToUtf8(view_.text), "[Video]\r\nWidth=640");
  EXPECT_EQ(editor.catalogue_path(), in_config);
  std::filesystem::remove(in_config);
}

TEST_F(Commands, SelectionReadsTheEntryInTheDesignedOrder) {
  Start();
  Select(1);
  EXPECT_EQ(view_.log, (Log{"wait", "save enabled", "text [Sound]\r\nVolume=7", "status 17 / 0",
                            "status 17 / 17", "focus", "default cursor"}));
  EXPECT_EQ(editor_.entry_pos(), 201);
  EXPECT_EQ(editor_.opened_len(), 17);
  Clear();
  Select(2);  // first byte zero
  EXPECT_EQ(view_.text, u"");
  EXPECT_EQ(view_.status, "0 / 0");
}

// As the system sees it, not as the file layer was asked: a user who only looks at entries never
// has the archive opened for writing (a mode of 0444 would not show it to a test run as root).
TEST_F(Commands, ViewingNeverOpensTheArchiveForWriting) {
  if (!test::SystemCallSeam::Supported()) GTEST_SKIP() << "no system call seam here";
  Start();
  test::SystemCallSeam seam;
  Select(1);
  Select(0);
  ASSERT_EQ(view_.text, u"[Video]\r\nWidth=640");
  int opens = 0;
  for (const SystemCall& call : seam.CallsOn(gob_)) {
    ASSERT_EQ(call.kind, SystemCall::Kind::Open) << call.sequence;
    EXPECT_EQ(call.access, SystemCall::Access::Read);
    EXPECT_FALSE(call.creates || call.truncates);
    ++opens;
  }
  EXPECT_EQ(opens, 2);
}

TEST_F(Commands, SelectionFailuresKeepTheOpenEntryAndItsPosition) {
  Start();
  Select(0);
  ASSERT_EQ(editor_.entry_pos(), 101);
  const struct {
    int index;
    std::string catalogue;  // empty: unchanged
    std::string gob;        // empty: unchanged
    bool unopenable;        // the archive is there, but its next opening fails
    std::string description;
  } cases[] = {
      {3, "", "", false, "Bad record number"},  // position below 1
      {1, "", "", true, kDeviceIoText},
      {1, "Video,101\r\nSound,x\r\n", "", false, "Type mismatch"},  // catalogue error
      {1, "", "   ", false, kGobNotFoundText},
  };
  for (const auto& c : cases) {
    if (!c.catalogue.empty()) WriteCatalogue(c.catalogue);
    if (!c.gob.empty()) {
      settings_.values["Fenwold/CfgEditor/GOB"] = c.gob;
      ASSERT_EQ(editor_.Load(), Editor::LoadResult::Ok);
    }
    bool armed = c.unopenable;
    SetFaultHook([&](FileOp op, const std::string& path) {
      const bool fail = armed && op == FileOp::Open && path == gob_;
      if (fail) armed = false;
      return fail;
    });
    Clear();
    Select(c.index);
    SetFaultHook(nullptr);
    if (c.unopenable) {
      // It passed the archive check, so the steps up to the reading ran.
      EXPECT_EQ(view_.log.at(1), "save enabled");
      EXPECT_NE(view_.shown.at(0).text.find(gob_), std::string::npos) << view_.shown[0].text;
    }
    ASSERT_EQ(view_.shown.size(), 1u) << c.description;
    EXPECT_EQ(view_.shown[0].text.rfind(kViewHead + c.description, 0), 0u) << view_.shown[0].text;
    EXPECT_EQ(view_.shown[0].title, kErrorTitle);
    EXPECT_FALSE(view_.shown[0].wait_cursor);  // the cursor is restored before the message
    EXPECT_EQ(view_.shown[0].open_files, 0);
    EXPECT_EQ(editor_.entry_pos(), 101);  // still the position of the text in the box
  }
}

TEST_F(Commands, UnknownNameRereadsTheOpenEntryAndFirstSelectionFailsWithoutOne) {
  WriteCatalogue("Video,101\r\nSound,201\r\n");
  Start();
  view_.items.push_back("Nobody");
  Select(2);
  EXPECT_TRUE(view_.save_enabled);  // enabled once the archive check passed
  ASSERT_EQ(view_.shown.size(), 1u);
  EXPECT_EQ(view_.shown[0].text.rfind(kViewHead + "Bad record number", 0), 0u);
  EXPECT_FALSE(editor_.entry_pos());
  Select(0);
  Select(2);
  EXPECT_EQ(view_.text, u"[Video]\r\nWidth=640");
  EXPECT_EQ(editor_.entry_pos(), 101);
  // The open entry is still Video, at the first place of the list.
  view_.Type(u"edited");
  view_.answers = {MsgAnswer::No};
  Clear();
  Select(1);
  EXPECT_EQ(view_.log,
            (Log{Said(DropEntryEditsQuestion("Video", OpenEntryAction("Sound"))), "list 0"}));
}

TEST_F(Commands, SaveUnchangedAsksNothingAndLeavesTheArchiveIdentical) {
  Start();
  Select(0);
  const std::string digest = test::Digest(gob_);
  Clear();
  editor_.OnSaveClick();
  EXPECT_EQ(view_.log,
            (Log{"wait", "status 18 / 18", "default cursor", Said(kSavedText), "focus"}));
  EXPECT_EQ(view_.shown[0].title, kAppTitle);
  EXPECT_EQ(view_.shown[0].icon, MsgIcon::Information);
  EXPECT_EQ(view_.shown[0].open_files, 0);
  EXPECT_EQ(test::Digest(gob_), digest);
}

TEST_F(Commands, SaveWithAnotherLengthAsksFirst) {
  Start();
  Select(0);
  const std::string before = test::GetBytes(gob_, 100, 32);
  const std::string question = Said(kInequalSizeQuestion);

  view_.Type(u"[V]");
  view_.answers = {MsgAnswer::No};
  Clear();
  editor_.OnSaveClick();
  EXPECT_EQ(view_.log, (Log{question}));
  EXPECT_EQ(view_.shown[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(view_.shown[0].icon, MsgIcon::Critical);
  EXPECT_EQ(view_.shown[0].open_files, 0);
  EXPECT_EQ(test::GetBytes(gob_, 100, 32), before);

  Clear();
  editor_.OnSaveClick();  // Yes
  const Log saved{"wait", "status 3 / 3", "default cursor", Said(kSavedText), "focus"};
  Log asked_and_saved{question};
  asked_and_saved.insert(asked_and_saved.end(), saved.begin(), saved.end());
  EXPECT_EQ(view_.log, asked_and_saved);
  // A shorter text ends with one zero byte inside the old text, so it reads back as saved.
  EXPECT_EQ(test::GetBytes(gob_, 100, 19), std::string("[V]\0eo]\r\nWidth=640\0", 19));
  // The saved length is the opened one now: the same text again is saved without a question.
  EXPECT_EQ(editor_.opened_len(), 3);
  EXPECT_FALSE(editor_.HasUnsavedEdits());
  Clear();
  editor_.OnSaveClick();
  EXPECT_EQ(view_.log, saved);

  view_.Type(u"[Video]\r\nWidth=1024");
  Clear();
  editor_.OnSaveClick();  // longer: the question again, terminator overwritten
  EXPECT_EQ(view_.log.front(), question);
  EXPECT_EQ(test::GetBytes(gob_, 100, 20), std::string("[Video]\r\nWidth=1024", 19) + '\0');
  EXPECT_EQ(view_.status, "19 / 19");
}

TEST_F(Commands, SaveAsksBeforeOverwritingAnEntryChangedOnDiskSinceItWasOpened) {
  const std::string question = Said(ChangedOnDiskQuestion("Video"));
  const struct {
    const char* what;
    std::string other;  // written at the entry's position by "another program"
    MsgAnswer answer;
    std::string after;  // the entry's 20 bytes afterwards
  } cases[] = {
      {"text changed, No", "[Video]\r\nWidth=800", MsgAnswer::No,
       std::string("[Video]\r\nWidth=800\0", 20)},
      {"terminator changed, No", std::string("[Video]\r\nWidth=640!", 19), MsgAnswer::No,
       std::string("[Video]\r\nWidth=640!\0", 20)},
      {"text changed, Yes", "[Video]\r\nWidth=800", MsgAnswer::Yes,
       std::string("[Video]\r\nWidth=999\0", 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::PutBytes(gob_, 100, std::string("[Video]\r\nWidth=640\0\0", 20));
    Start();
    Select(0);
    view_.Type(u"[Video]\r\nWidth=999");
    test::PutBytes(gob_, 100, c.other);
    view_.answers = {c.answer};
    Clear();
    editor_.OnSaveClick();
    Log expected{"wait", "default cursor", question};
    if (c.answer == MsgAnswer::Yes) {
      for (const std::string& step :
           Log{"wait", "status 18 / 18", "default cursor", Said(kSavedText), "focus"}) {
        expected.push_back(step);
      }
    }
    EXPECT_EQ(view_.log, expected);
    EXPECT_EQ(view_.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(view_.shown[0].buttons, MsgButtons::YesNoDefaultNo);
    EXPECT_EQ(view_.shown[0].open_files, 0);  // asked without holding the archive
    EXPECT_EQ(test::GetBytes(gob_, 100, 20), c.after);
  }
  Clear();
  editor_.OnSaveClick();  // what was saved is the new baseline: no question
  EXPECT_EQ(view_.log,
            (Log{"wait", "status 18 / 18", "default cursor", Said(kSavedText), "focus"}));
}

TEST_F(Commands, StartUpRollsBackOrKeepsASaveThatWasKilledAndSaysSo) {
  struct Killed {};
  Start();
  Select(0);
  const struct {
    bool torn;  // only the first part of it reached the disk
    const char* told;
  } cases[] = {{true, "was interrupted before it finished"},
               {false, "was stopped just after it had finished; it is kept as written"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    const std::string digest = test::Digest(gob_);
    view_.Type(u"[Video]\r\nWidth=999");
    SetFaultHook([this](FileOp op, const std::string& path) -> bool {
      if (op == FileOp::Flush && path == gob_) throw Killed{};  // after the write, before its flush
      return false;
    });
    EXPECT_THROW(editor_.OnSaveClick(), Killed);
    SetFaultHook(nullptr);
    if (c.torn) test::PutBytes(gob_, 116, "40");
    const std::string written = test::Digest(gob_);
    Clear();
    ASSERT_EQ(editor_.Load(), Editor::LoadResult::Ok);
    EXPECT_EQ(test::Digest(gob_), c.torn ? digest : written);
    ASSERT_EQ(view_.shown.size(), 1u);
    EXPECT_NE(view_.shown[0].text.find("(Save of 'Video', started "), std::string::npos)
        << view_.shown[0].text;
    EXPECT_NE(view_.shown[0].text.find(c.told), std::string::npos) << view_.shown[0].text;
    EXPECT_NE(view_.shown[0].text.find("'fenwold-cfg undo'"), std::string::npos);
    EXPECT_EQ(view_.shown[0].icon, MsgIcon::Information);
    Select(0);
  }
}

TEST_F(Commands, SaveFailureShowsTheMessageBeforeTheCursorAndTheArchiveAreReleased) {
  Start();
  Select(0);
  const std::string digest = test::Digest(gob_);
  const struct {
    FileOp op;
    std::u16string text;
    const char* description;
  } cases[] = {
      {FileOp::Write, u"[Video]\r\nWidth=999", kDeviceIoText},
      {FileOp::Flush, u"[Video]\r\nWidth=999", kDeviceIoText},
      {FileOp::Read, u"[Video]\r\nWidth=\u20AD99",
       "Overflow: the character U+20AD at line 2, column 7"},
      // A zero character typed or pasted would end the entry there when read again.
      {FileOp::Read, std::u16string(u"[Video]\r\nWid\0h=640", 18),
       "The character U+0000 at line 2, column 4 would end the entry there"},
  };
  for (const auto& c : cases) {
    bool armed = c.op != FileOp::Read;
    SetFaultHook([&](FileOp op, const std::string& path) {
      const bool fail = armed && op == c.op && path == gob_;
      if (fail) armed = false;
      return fail;
    });
    view_.Type(c.text);
    Clear();
    editor_.OnSaveClick();
    SetFaultHook(nullptr);
    ASSERT_EQ(view_.shown.size(), 1u);
    EXPECT_EQ(view_.shown[0].text.rfind(kSaveHead + c.description, 0), 0u) << view_.shown[0].text;
    EXPECT_TRUE(view_.shown[0].text.ends_with(kSaveTail));
    EXPECT_EQ(view_.shown[0].title, kAppTitle);
    EXPECT_TRUE(view_.shown[0].wait_cursor);
    EXPECT_EQ(view_.shown[0].open_files, 2);        // the archive and its undo journal
    EXPECT_EQ(view_.log.back(), "default cursor");  // after the message, and no focus move
    EXPECT_EQ(test::Digest(gob_), digest);
  }
}

TEST_F(Commands, SaveWithoutArchiveFailsBeforeTheLengthQuestion) {
  Start();
  Select(0);
  view_.Type(u"x");
  settings_.values["Fenwold/CfgEditor/GOB"] = "";
  ASSERT_EQ(editor_.Load(), Editor::LoadResult::Ok);
  Clear();
  editor_.OnSaveClick();
  EXPECT_EQ(view_.log, (Log{Said(kSaveHead + kGobNotFoundText + kSaveTail), "default cursor"}));
  EXPECT_FALSE(view_.shown[0].wait_cursor);
}

TEST_F(Commands, ChoosingTheArchive) {
  Start();
  dialogs_.files = {std::nullopt, "  " + gob_ + " "};
  editor_.OnGOBFileClick();  // Cancel: nothing changes, no message
  EXPECT_EQ(editor_.gob_path(), gob_);
  EXPECT_EQ(view_.gob_text, gob_);
  EXPECT_EQ(settings_.Gob(), gob_);
  EXPECT_TRUE(view_.shown.empty());
  ASSERT_EQ(dialogs_.file_requests.size(), 1u);
  const FileDialogRequest& r = dialogs_.file_requests[0];
  EXPECT_EQ(r.title, kDialogTitle);
  EXPECT_EQ(r.filter_description, "Fenwold GOB File");
  EXPECT_EQ(r.filter_pattern, "*.gob");
  EXPECT_TRUE(r.must_exist);
  EXPECT_EQ(r.file_name, "");  // not prefilled from the settings

  editor_.OnGOBFileClick();
  EXPECT_EQ(editor_.gob_path(), "  " + gob_ + " ");
  EXPECT_EQ(view_.gob_text, "  " + gob_ + " ");
  EXPECT_EQ(settings_.values["Fenwold/CfgEditor/GOB"], gob_);

  settings_.read_only = true;  // a failing store: the path is taken for this run, quietly
  dialogs_.files = {dir_.File("other.gob")};
  editor_.OnGOBFileClick();
  EXPECT_EQ(editor_.gob_path(), dir_.File("other.gob"));
  EXPECT_EQ(dialogs_.file_requests.back().file_name, "  " + gob_ + " ");  // the last name offered
  EXPECT_TRUE(view_.shown.empty());
}

TEST_F(Commands, ExportCopiesTheRegionsAndRereadsOnlyALaterEntry) {
  UseLongArchive();
  Start();
  Select(0);
  const std::string target = dir_.File("out.cfg");
  for (int index : {0, 1}) {
    Select(index);
    dialogs_.files = {target};
    Clear();
    editor_.OnExportClick();
    Log expected{"focus", Said(kExportedText + std::string(kCrLf) + target)};
    if (index == 1) {
      for (const char* step : {"wait", "save enabled", "text [Sound]\r\nVolume=7", "status 17 / 17",
                               "status 17 / 17", "focus", "default cursor"})
        expected.push_back(step);
    }
    EXPECT_EQ(view_.log, expected) << index;
    EXPECT_EQ(test::SizeOf(target), kPatchSize);
  }
  const FileDialogRequest& r = dialogs_.file_requests.back();
  EXPECT_EQ(r.kind, FileDialogRequest::Kind::Save);
  EXPECT_EQ(r.init_dir, dir_.path());
  EXPECT_TRUE(r.overwrite_prompt);
  EXPECT_EQ(r.filter_description, "Fenwold Config file");
  EXPECT_EQ(dialog_.InitDir, dir_.path());  // stays on the shared dialog
}

TEST_F(Commands, ExportFailuresAreReportedByDescriptionAlone) {
  Start();
  const struct {
    bool long_archive;
    std::optional<std::string> file;
    std::string message;
    bool dialog_shown;
  } cases[] = {
      {true, std::nullopt, kCancelErrorText, true},
      {true, gob_, "is the archive itself", true},
      {false, dir_.File("x.cfg"), "too short for the patch regions", true},
  };
  for (const auto& c : cases) {
    if (c.long_archive)
      UseLongArchive();
    else
      test::MakeSparseFile(gob_, 8192);
    dialogs_.file_requests.clear();
    dialogs_.files = {c.file};
    Clear();
    editor_.OnExportClick();
    ASSERT_EQ(view_.shown.size(), 1u);
    EXPECT_NE(view_.shown[0].text.find(c.message), std::string::npos) << view_.shown[0].text;
    EXPECT_EQ(view_.shown[0].title, kErrorTitle);
    EXPECT_EQ(view_.shown[0].icon, MsgIcon::Critical);
    EXPECT_FALSE(test::Exists(dir_.File("x.cfg")));
  }
  settings_.values["Fenwold/CfgEditor/GOB"] = "";
  ASSERT_EQ(editor_.Load(), Editor::LoadResult::Ok);
  dialogs_.file_requests.clear();
  Clear();
  editor_.OnExportClick();
  EXPECT_EQ(view_.log, (Log{Said(kGobNotFoundText)}));
  EXPECT_TRUE(dialogs_.file_requests.empty());  // no dialog when the check fails
}

TEST_F(Commands, ImportAsksChecksAndRereadsAnySelectedEntry) {
  UseLongArchive();
  Start();
  const std::string patch = dir_.File("sub/in.cfg");
  std::filesystem::create_directory(PathFromUtf8(dir_.File("sub")));
  test::WriteAll(patch, std::string(kPatchSize, 'p'));
  Select(0);
  dialogs_.files = {patch};
  Clear();
  editor_.OnImportClick();
  EXPECT_EQ(view_.shown[0].text, kImportQuestion + std::string("\rin.cfg"));
  EXPECT_EQ(view_.shown[0].title, kConfirmTitle);
  EXPECT_EQ(view_.shown[0].icon, MsgIcon::Question);
  EXPECT_EQ(view_.shown[1].text, kImportedText + std::string(kCrLf) + patch);
  EXPECT_EQ(view_.shown[1].open_files, 0);
  // Index 0 is read again too.
  EXPECT_NE(std::find(view_.log.begin(), view_.log.end(), "text [Video]\r\nWidth=640"),
            view_.log.end());
  EXPECT_EQ(view_.log.back(), "focus");
  EXPECT_EQ(test::GetBytes(gob_, 0x187A000, 4), "pppp");
  EXPECT_EQ(dialog_.FileTitle, "in.cfg");
}

TEST_F(Commands, ImportRefusalsTouchNothing) {
  UseLongArchive();
  Start();
  const std::string digest = test::Digest(gob_);
  const struct {
    std::optional<std::size_t> size;  // nullopt: Cancel
    MsgAnswer answer;
    Log log;
  } cases[] = {
      {220348, MsgAnswer::Yes, {Said(kWrongFileSizeText)}},
      {220350, MsgAnswer::Yes, {Said(kWrongFileSizeText)}},
      {220349, MsgAnswer::No, {Said(kImportQuestion + std::string("\rp.cfg"))}},
      {std::nullopt,
       MsgAnswer::Yes,
       {Said(kImportFailure + std::string(kCrLf) + kCancelErrorText)}},
  };
  for (const auto& c : cases) {
    if (c.size) test::WriteAll(dir_.File("p.cfg"), std::string(*c.size, 'p'));
    dialogs_.files = {c.size ? std::optional<std::string>(dir_.File("p.cfg")) : std::nullopt};
    view_.answers = {c.answer};
    Clear();
    editor_.OnImportClick();
    EXPECT_EQ(view_.log, c.log);
    EXPECT_EQ(test::Digest(gob_), digest);
  }
  EXPECT_EQ(view_.shown.back().title, kErrorTitle);
  EXPECT_TRUE(dialogs_.file_requests.back().must_exist);
}

TEST_F(Commands, FailedImportClosesFilesBeforeItsMessageAndRestoresTheArchive) {
  UseLongArchive();
  Start();
  const std::string digest = test::Digest(gob_);
  test::WriteAll(dir_.File("p.cfg"), std::string(kPatchSize, 'p'));
  int writes = 0;
  SetFaultHook(
      [&](FileOp op, const std::string&) { return op == FileOp::Write && ++writes == 30; });
  dialogs_.files = {dir_.File("p.cfg")};
  Clear();
  editor_.OnImportClick();
  SetFaultHook(nullptr);
  ASSERT_EQ(view_.shown.size(), 2u);
  EXPECT_EQ(view_.shown[1].text.rfind(kImportFailure + std::string(kCrLf) + kDeviceIoText, 0), 0u);
  EXPECT_EQ(view_.shown[1].open_files, 0);
  EXPECT_EQ(test::Digest(gob_), digest);
}

// What a user counts on once Save, import or export has reported success: the bytes are on the
// disk, not only in the system's cache, and a new patch file stays in its folder after a power
// cut, so its folder is flushed after the rename that puts it there.
TEST_F(Commands, SaveImportAndExportFlushWhatTheyWrote) {
  if (!test::SystemCallSeam::Supported()) GTEST_SKIP() << "no system call seam here";
  UseLongArchive();
  Start();
  Select(0);
  test::WriteAll(dir_.File("in.cfg"), std::string(kPatchSize, 'p'));
  for (const std::string command : {"save", "import"}) {
    SCOPED_TRACE(command);
    test::SystemCallSeam seam;
    Clear();
    if (command == "save") {
      view_.Type(u"[Video]\r\nWidth=800");
      editor_.OnSaveClick();
    } else {
      dialogs_.files = {dir_.File("in.cfg")};
      editor_.OnImportClick();
    }
    ASSERT_FALSE(view_.shown.empty());
    EXPECT_NE(view_.shown.back().title, kErrorTitle) << view_.shown.back().text;
    const std::vector<SystemCall> calls = seam.CallsOn(gob_);
    const int last_write = LastOf(calls, SystemCall::Kind::Write);
    ASSERT_GE(last_write, 0);
    EXPECT_GT(LastOf(calls, SystemCall::Kind::Flush), last_write);
  }

  const std::string target = dir_.File("out.cfg");
  test::WriteAll(target, "an older patch");
  test::SystemCallSeam seam;
  dialogs_.files = {target};
  Clear();
  editor_.OnExportClick();
  ASSERT_EQ(view_.shown.size(), 1u);
  ASSERT_EQ(view_.shown[0].text, kExportedText + std::string(kCrLf) + target);
  // The new file, written under another name and renamed onto the target.
  const std::vector<SystemCall> file = seam.CallsOn(target);
  const int last_write = LastOf(file, SystemCall::Kind::Write);
  const int flush = LastOf(file, SystemCall::Kind::Flush);
  const int rename = LastOf(file, SystemCall::Kind::Rename);
  ASSERT_GE(last_write, 0);
  EXPECT_GT(flush, last_write);
  EXPECT_GT(rename, flush);
  EXPECT_GT(LastOf(seam.CallsOn(dir_.path()), SystemCall::Kind::Flush), rename);
}

// --- Unsaved edits ---

TEST_F(Commands, ChoosingAnEntryWithUnsavedEditsAsksWithNoAsTheDefault) {
  Start();
  Select(0);
  view_.Type(u"[Video]\r\nWidth=800");
  const struct {
    int index;
    MsgAnswer answer;
    std::string question;
    std::u16string text_after;
  } cases[] = {
      {1, MsgAnswer::No, OpenEntryAction("Sound"), u"[Video]\r\nWidth=800"},
      {0, MsgAnswer::No, ReadEntryAgainAction("Video"), u"[Video]\r\nWidth=800"},
      {0, MsgAnswer::Yes, ReadEntryAgainAction("Video"), u"[Video]\r\nWidth=640"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    view_.answers = {c.answer};
    Clear();
    Select(c.index);
    ASSERT_FALSE(view_.shown.empty());
    EXPECT_EQ(view_.shown[0].text, DropEntryEditsQuestion("Video", c.question));
    EXPECT_EQ(view_.shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(view_.shown[0].buttons, MsgButtons::YesNoDefaultNo);
    EXPECT_EQ(view_.shown[0].title, kAppTitle);
    EXPECT_EQ(view_.text, c.text_after);
    EXPECT_EQ(view_.index, 0);  // No puts the list back on the open entry
    EXPECT_EQ(editor_.entry_pos(), 101);
  }
  EXPECT_EQ(view_.log[1], "wait");  // Yes goes on as the selection handler
}

TEST_F(Commands, OnlyATextThatDiffersFromTheEntryIsAnUnsavedEdit) {
  Start();
  // Before any entry is open, the text typed over the start-up warning counts too.
  view_.Type(u"typed before any entry was opened");
  EXPECT_TRUE(editor_.HasUnsavedEdits());
  view_.answers = {MsgAnswer::No, MsgAnswer::Yes};
  Select(0);
  ASSERT_EQ(view_.shown.size(), 1u);
  EXPECT_EQ(view_.shown[0].text, DropBoxTextQuestion(OpenEntryAction("Video")));
  EXPECT_EQ(view_.index, -1);
  EXPECT_FALSE(editor_.entry_pos());
  Select(0);  // Yes
  EXPECT_EQ(view_.text, u"[Video]\r\nWidth=640");
  EXPECT_FALSE(editor_.HasUnsavedEdits());
  const struct {
    std::u16string typed;
    bool unsaved;
  } cases[] = {
      {u"[Video]\r\nWidth=640", false},      // edited back to what was read
      {u"[Video]\r\nWidth=641", true},       // same length
      {u"[Video]\r\nWidth=64\u0141", true},  // same length, outside the code page
      {u"[Video]\nWidth=640", true},         // shorter by one
      {u"", true},
  };
  for (const auto& c : cases) {
    view_.Type(c.typed);
    EXPECT_EQ(editor_.HasUnsavedEdits(), c.unsaved) << ToUtf8(c.typed);
  }
  view_.Type(u"[Video]\r\nWidth=640");
  Clear();
  Select(1);  // no question
  EXPECT_EQ(view_.log.front(), "wait");
}

// An entry longer than the reading buffer kept between readings is kept as its length and digest
// alone, and is still compared whole: one character in its middle.
TEST_F(Commands, ALongEntryIsComparedWholeWithoutKeepingItsBytes) {
  std::string bytes(3 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = i % 64 == 62 ? '\r' : i % 64 == 63 ? '\n' : static_cast<char>('a' + i % 26);
  }
  const std::size_t middle = bytes.size() / 2 + 5;
  test::MakeSparseFile(gob_, 4 << 20);
  test::PutBytes(gob_, 100, bytes + '\0');
  WriteCatalogue("Long,101\r\n");
  Start();
  Select(0);
  const std::u16string read = DecodeCp1252(bytes);
  ASSERT_EQ(view_.text, read);
  const struct {
    char16_t at_middle;
    bool unsaved;
  } cases[] = {{read[middle], false}, {u'#', true}, {u'\u0141', true}};
  for (const auto& c : cases) {
    std::u16string typed = read;
    typed[middle] = c.at_middle;
    view_.Type(typed);
    EXPECT_EQ(editor_.HasUnsavedEdits(), c.unsaved) << static_cast<int>(c.at_middle);
  }

  view_.Type(read);
  test::PutBytes(gob_, 100 + static_cast<std::int64_t>(middle), "#");  // another program
  view_.answers = {MsgAnswer::No};
  Clear();
  editor_.OnSaveClick();
  ASSERT_EQ(view_.shown.size(), 1u);
  EXPECT_EQ(view_.shown[0].text, ChangedOnDiskQuestion("Long"));
  EXPECT_EQ(test::GetBytes(gob_, 100 + static_cast<std::int64_t>(middle), 1), "#");
  test::PutBytes(gob_, 100 + static_cast<std::int64_t>(middle), bytes.substr(middle, 1));
  Clear();
  editor_.OnSaveClick();  // the same bytes again: no question
  EXPECT_EQ(view_.shown.size(), 1u);
  EXPECT_EQ(view_.shown[0].text, kSavedText);
  EXPECT_EQ(test::GetBytes(gob_, 100, static_cast<std::int64_t>(bytes.size()) + 1), bytes + '\0');
}

TEST_F(Commands, ExportAndImportKeepUnsavedEdits) {
  UseLongArchive();
  Start();
  Select(1);
  view_.Type(u"[Sound]\r\nVolume=9");
  test::WriteAll(dir_.File("p.cfg"), std::string(kPatchSize, 'p'));
  dialogs_.files = {dir_.File("out.cfg"), dir_.File("p.cfg")};
  Clear();
  editor_.OnExportClick();
  editor_.OnImportClick();
  ASSERT_EQ(view_.shown.size(), 3u);  // exported, the import's confirmation, imported
  EXPECT_EQ(view_.log,
            (Log{"focus", Said(kExportedText + std::string(kCrLf) + dir_.File("out.cfg")),
                 Said(kImportQuestion + std::string("\rp.cfg")),
                 Said(kImportedText + std::string(kCrLf) + dir_.File("p.cfg")), "focus"}));
  EXPECT_EQ(view_.text, u"[Sound]\r\nVolume=9");
  EXPECT_TRUE(editor_.HasUnsavedEdits());
}

TEST_F(Commands, ClosingAsksOnlyWithUnsavedEdits) {
  Start();
  Select(1);
  EXPECT_TRUE(editor_.OnCloseRequest());
  EXPECT_TRUE(view_.shown.empty());
  view_.Type(u"changed");
  view_.answers = {MsgAnswer::No, MsgAnswer::Yes};
  EXPECT_FALSE(editor_.OnCloseRequest());
  EXPECT_TRUE(editor_.OnCloseRequest());
  ASSERT_EQ(view_.shown.size(), 2u);
  EXPECT_EQ(view_.shown[0].text, DropEntryEditsQuestion("Sound", kCloseEditorAction));
  EXPECT_EQ(view_.shown[0].buttons, MsgButtons::YesNoDefaultNo);
  EXPECT_EQ(view_.text, u"changed");
}

// Copy, paste and About, run by id as a window runs them: the box's selection onto the clipboard
// and the clipboard's text over the selection, each giving the box the focus after, and the About
// box. No file is read and the editor's state stays as it was.
TEST_F(Commands, TheEditingAidsAndAboutRunInTheirDesignedOrder) {
  Start();
  Select(0);  // "[Video]\r\nWidth=640"
  const std::optional<std::int32_t> position = editor_.entry_pos();

  view_.SelectEntryText(1, 5);
  view_.clipboard = u"before";
  Clear();
  editor_.Run(CommandId::Copy);
  EXPECT_EQ(view_.clipboard, u"Video");
  EXPECT_EQ(view_.log, (Log{"clipboard Video", "focus"}));
  view_.SelectEntryText(3, 0);
  editor_.Run(CommandId::Copy);
  EXPECT_EQ(view_.clipboard, u"");  // nothing selected: the clipboard's text becomes empty

  struct Case {
    const char* what;
    std::u16string clipboard;
    std::int64_t start, length;
    std::u16string text;
    Log log;
  };
  const Case cases[] = {
      {"over a selection, line breaks and all", u"X\r\nY", 0, 7, u"X\r\nY\r\nWidth=640",
       Log{"replace X\r\nY", "status 15 / 18", "focus"}},
      {"an empty clipboard removes the selection", u"", 0, 9, u"Width=640",
       Log{"replace ", "status 9 / 18", "focus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_.text = u"[Video]\r\nWidth=640";
    view_.clipboard = c.clipboard;
    view_.SelectEntryText(c.start, c.length);
    Clear();
    editor_.Run(CommandId::Paste);
    EXPECT_EQ(view_.text, c.text);
    EXPECT_EQ(view_.log, c.log);
    EXPECT_TRUE(view_.modified);
  }

  Clear();
  editor_.Run(CommandId::About);
  ASSERT_EQ(view_.shown.size(), 1u);
  EXPECT_EQ(view_.shown[0].text, kAboutText);
  EXPECT_EQ(view_.shown[0].icon, MsgIcon::Information);
  EXPECT_EQ(view_.shown[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(view_.shown[0].title, kAppTitle);
  EXPECT_EQ(view_.shown[0].open_files, 0);
  EXPECT_EQ(view_.log, (Log{Said(kAboutText)}));

  Clear();
  editor_.Run(CommandId::None);
  EXPECT_TRUE(view_.log.empty());
  EXPECT_EQ(editor_.entry_pos(), position);
  EXPECT_EQ(editor_.opened_len(), 18);
}

TEST_F(Commands, FontChooserAppliesTheChoiceInOrderAndCancelsQuietly) {
  Start();
  dialogs_.fonts = {std::nullopt, FontChoice{"Courier", 12.0f, true, false, true, true, 0x0000FF},
                    std::nullopt};
  editor_.OnFontClick();  // Cancel
  EXPECT_TRUE(view_.log.empty());
  EXPECT_EQ(dialog_.Flags, 65793);  // screen fonts, effects, only existing fonts
  EXPECT_TRUE(dialogs_.font_effects.back());
  editor_.OnFontClick();
  EXPECT_EQ(view_.log, (Log{"size 12", "name Courier", "color 255", "italic 0", "bold 1"}));
  editor_.OnFontClick();
  EXPECT_EQ(dialogs_.font_requests.back().name, "Courier");  // the previous choice is offered
}

// Undo for the window's users, from the entry box's menu: the last save of the open entry goes,
// after a question whose default is No, only while the archive holds what that save left; the
// entry is then read again.
TEST_F(Commands, TheBoxMenuUndoesTheLastSaveOfTheOpenEntry) {
  Start();
  Select(0);
  const std::string original = test::Digest(gob_);
  view_.Type(u"[Video]\r\nWidth=999");
  editor_.OnSaveClick();
  const std::string saved = test::Digest(gob_);
  ASSERT_NE(saved, original);

  Clear();
  view_.answers = {MsgAnswer::No};
  editor_.OnUndoLastSaveClick();
  ASSERT_EQ(view_.shown.size(), 1u);
  EXPECT_EQ(view_.shown[0].text.rfind("Undo Save of 'Video', 20", 0), 0u) << view_.shown[0].text;
  EXPECT_EQ(view_.shown[0].buttons, MsgButtons::YesNoDefaultNo);
  EXPECT_EQ(test::Digest(gob_), saved);

  Clear();
  view_.answers = {MsgAnswer::Yes};
  editor_.OnUndoLastSaveClick();
  ASSERT_EQ(view_.shown.size(), 2u);
  EXPECT_EQ(view_.shown[1].text.rfind("Undone: Save of 'Video'", 0), 0u) << view_.shown[1].text;
  EXPECT_EQ(test::Digest(gob_), original);
  EXPECT_EQ(ToUtf8(view_.text), "[Video]\r\nWidth=640");  // read again
  EXPECT_FALSE(editor_.HasUnsavedEdits());

  Clear();
  editor_.OnUndoLastSaveClick();
  ASSERT_EQ(view_.shown.size(), 1u);
  EXPECT_EQ(view_.shown[0].text, "No save of 'Video' is recorded that can be undone.");

  // Saved again, then changed by another program: the undo refuses and says what changed.
  view_.Type(u"[Video]\r\nWidth=111");
  editor_.OnSaveClick();
  test::PutBytes(gob_, 115, "22");
  const std::string changed = test::Digest(gob_);
  Clear();
  view_.answers = {MsgAnswer::Yes};
  editor_.OnUndoLastSaveClick();
  ASSERT_EQ(view_.shown.size(), 2u);
  EXPECT_EQ(view_.shown[1].text.rfind("Unable to undo because of\r\nWrite ", 0), 0u)
      << view_.shown[1].text;
  EXPECT_NE(view_.shown[1].text.find("have changed since it was made"), std::string::npos);
  EXPECT_EQ(view_.shown[1].icon, MsgIcon::Critical);
  EXPECT_FALSE(view_.wait);
  EXPECT_EQ(test::Digest(gob_), changed);
}

// The History… dialog lists the recent writes, newest first, and undoes the chosen one.
TEST_F(Commands, TheHistoryDialogUndoesTheChosenWrite) {
  struct Chooser : HistoryChooser {
    std::vector<HistoryRow> rows;
    std::optional<std::uint64_t> choice;
    std::optional<std::uint64_t> ChooseWriteToUndo(const std::vector<HistoryRow>& r) override {
      rows = r;
      return choice;
    }
  } chooser;
  Start();
  Select(0);
  view_.Type(u"[Video]\r\nWidth=999");
  editor_.OnSaveClick();
  Select(1);
  view_.Type(u"[Sound]\r\nVolume=9");
  editor_.OnSaveClick();

  Clear();
  editor_.OnHistoryClick(chooser);     // closed without a choice: nothing happens
  ASSERT_EQ(chooser.rows.size(), 2u);  // newest first
  EXPECT_EQ(chooser.rows[0].entry, "Sound");
  EXPECT_EQ(chooser.rows[1].entry, "Video");
  EXPECT_EQ(chooser.rows[1].command, "Save");
  EXPECT_TRUE(chooser.rows[1].can_undo);
  EXPECT_TRUE(view_.shown.empty());

  chooser.choice = chooser.rows[1].id;  // the Save of Video, while Sound is open
  view_.answers = {MsgAnswer::Yes};
  editor_.OnHistoryClick(chooser);
  EXPECT_EQ(test::GetBytes(gob_, 100, 18), "[Video]\r\nWidth=640");
  EXPECT_EQ(ToUtf8(view_.text), "[Sound]\r\nVolume=9");  // the open entry, read again
  editor_.OnHistoryClick(chooser);
  ASSERT_EQ(chooser.rows.size(), 3u);
  EXPECT_EQ(chooser.rows[0].command, "undo " + std::to_string(chooser.rows[2].id));
  EXPECT_EQ(chooser.rows[2].state, "undone");
  EXPECT_FALSE(chooser.rows[2].can_undo);
}

}  // namespace
}  // namespace fenwold
