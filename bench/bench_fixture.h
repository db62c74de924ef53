// The benchmarks' shared fixtures: one sparse archive long enough for the patch regions, holding
// entries of CRLF config text of 1 KB, 100 KB, 1 MB and 8 MB, and program folders whose
// "List.txt" has 1k, 10k, 100k or 1M records; each catalogue's last records name those entries,
// and its first record the 1 KB entry too.
// Plus the in-memory settings store and the dialog backend the editor window is built with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/view.h"
#include "support/fakes.h"

namespace fenwold {
class Editor;
}

namespace fenwold::bench {

inline constexpr int kRecordCounts[] = {1000, 10000, 100000, 1000000};
inline constexpr std::size_t kEntrySizes[] = {1000, 100000, 1000000, 8000000};
// The catalogue and entry of the window rows, and of the fixture's `last_name`.
inline constexpr int kCatalogueRecords = 100000;
inline constexpr std::size_t kEntryBytes = 1000000;

struct Fixture {
  int records = 0;
  std::string folder;     // the program folder
  std::string catalogue;  // folder/List.txt
  std::string archive;    // the shared sparse archive
  std::string last_name;  // the last record's: the 1 MB entry
  std::int32_t last_position = 0;
  // The list row of the last record that names the entry of that many bytes.
  int RowOfEntry(std::size_t bytes) const;
  // Row 0 names the 1 KB entry as well.
  static constexpr int kFirstRowEntryBytes = 1000;
};

struct Entry {
  std::string name;  // its record's name in every catalogue
  std::int32_t position = 0;
  std::string bytes;  // without the terminating zero
};

// Every fixture is made on first use of any of them, in a fresh temporary folder removed when
// the process ends. The catalogues are then left alone for longer than a lookup distrusts a
// recent file time, so that each benchmark sees them as a user's old List.txt.
const Fixture& FixtureOf(int records);
inline const Fixture& SharedFixture() { return FixtureOf(kCatalogueRecords); }
const Entry& EntryOf(std::size_t bytes);

// A private folder for XDG_CONFIG_HOME and the like, made once per process.
const std::string& PrivateConfigFolder();

// The least a view can do: the text kept as it comes, the list's names kept as they come (they
// share the catalogue's bytes), the selected row's name made on request.
class MemoryView : public EditorView {
 public:
  Editor* editor = nullptr;
  std::u16string text;
  CatalogueNames names;
  std::vector<std::string> extra;  // items beyond the catalogue's
  int index = -1;
  std::string status;
  int messages = 0;

  MsgAnswer Message(const std::string&, MsgIcon, MsgButtons, const std::string&) override;
  void SetWaitCursor(bool) override {}
  std::u16string EntryText() const override { return text; }
  std::int64_t EntryLength() const override { return static_cast<std::int64_t>(text.size()); }
  void SetEntryText(std::u16string t) override;
  void SelectEntryText(std::int64_t, std::int64_t) override {}
  std::u16string SelectedEntryText() const override { return {}; }
  void ReplaceEntrySelection(const std::u16string&) override {}
  void FocusEntryText() override {}
  bool EntryModified() const override { return false; }
  void ClearEntryModified() override {}
  std::u16string ClipboardText() const override { return {}; }
  void SetClipboardText(const std::u16string&) override {}
  void SetEntryFontSize(float) override {}
  void SetEntryFontName(const std::string&) override {}
  void SetEntryColor(std::uint32_t) override {}
  void SetEntryItalic(bool) override {}
  void SetEntryBold(bool) override {}
  void AddListItems(const CatalogueNames& added) override { names = added; }
  std::string ListText() const override;
  int ListIndex() const override { return index; }
  void SetListIndex(int i) override { index = i; }
  void SetSaveEnabled(bool) override {}
  void SetStatus(const std::string& s) override { status = s; }
  void SetGOBText(const std::string&) override {}
  std::optional<std::uint64_t> ChooseWriteToUndo(const std::vector<HistoryRow>&) override {
    return std::nullopt;
  }
  // Selects the row of the record with that name (the last of the same name).
  bool SelectName(const std::string& name);
};

// The peak resident set size of this process (VmHWM), in kibibytes; -1 when unknown.
long PeakRssKib();

// "1k", "100k", "1M" records; "1 KB" ... "8 MB" entries.
std::string RecordsLabel(int records);
std::string BytesLabel(std::size_t bytes);

}  // namespace fenwold::bench
