/*
 * Builds the demo archive and its catalogue from one table, kEntries: the archive gets each text
 * at its offset, the catalogue each name with its position, so the two agree. MakeDemo first
 * checks the target names, then writes both files under temporary names through PendingFile and
 * renames them once both are complete. For each file the order is write, Finish, Commit; a
 * PendingFile destroyed without Commit removes its temporary file.
 */
#include "tool/demo.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "catalogue/catalogue.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/user_state.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace fenwold {
namespace {

// Placed so that the patch regions carry some entries whole (A at 0x187A000, B at 0x1870FFF,
// C at 0x21500000), two of them across the byte that neighbouring blocks share, while others lie
// outside every region and stay behind when a patch is moved.
constexpr std::array<DemoEntry, 9> kEntries = {{
    {"About", 0x800,
     "; Fenwold demo archive, made by fenwold-cfg make-demo.\r\n"
     "; Every entry in it is sample text: change anything you like.\r\n"
     "[Version]\r\n"
     "Game=Fenwold\r\n"
     "Build=2.00\r\n"
     "Copyright=© The Fenwold Config Editor authors\r\n"},
    {"Graphics", 0x187A000,
     "[Graphics]\r\n"
     "Resolution=1024x768\r\n"
     "ColourDepth=32\r\n"
     "Fullscreen=1\r\n"
     "VSync=1\r\n"
     "Gamma=1.10\r\n"
     "TextureDetail=High\r\n"
     "Shadows=Soft\r\n"
     "DrawDistance=850\r\n"
     "AntiAliasing=2x\r\n"},
    {"Sound", 0x1870FFF,
     "[Sound]\r\n"
     "Device=Default\r\n"
     "MasterVolume=80\r\n"
     "MusicVolume=65\r\n"
     "EffectsVolume=90\r\n"
     "SpeechVolume=100\r\n"
     "Channels=32\r\n"
     "SampleRate=44100\r\n"
     "Speakers=Stereo\r\n"
     "Subtitles=1\r\n"},
    {"Controls, Player 1", 0x187A7A0,
     "[Controls]\r\n"
     "MoveForward=W\r\n"
     "MoveBack=S\r\n"
     "StrafeLeft=A\r\n"
     "StrafeRight=D\r\n"
     "Jump=Space\r\n"
     "Crouch=Left Ctrl\r\n"
     "Use=E\r\n"
     "Attack=Mouse 1\r\n"
     "Block=Mouse 2\r\n"
     "Inventory=Tab\r\n"
     "Map=M\r\n"
     "QuickSave=F5\r\n"
     "QuickLoad=F9\r\n"
     "MouseSensitivity=0.45\r\n"
     "InvertMouse=0\r\n"},
    {"Controls, Player 2", 0x1881780,
     "[Gamepad]\r\n"
     "Device=Gamepad 1\r\n"
     "Move=Left Stick\r\n"
     "Look=Right Stick\r\n"
     "Jump=A\r\n"
     "Use=X\r\n"
     "Attack=Right Trigger\r\n"
     "Block=Left Trigger\r\n"
     "Vibration=1\r\n"},
    {"Game Options", 0x21500FC0,
     "[Game]\r\n"
     "Difficulty=Normal\r\n"
     "AutoSave=1\r\n"
     "AutoSaveInterval=10\r\n"
     "ShowTutorial=0\r\n"
     "Crosshair=1\r\n"
     "HUDScale=100\r\n"
     "Language=Français\r\n"},
    {"Language (Français)", 0x2152D000,
     "[Langue]\r\n"
     "Nom=Français\r\n"
     "MenuNouvellePartie=Nouvelle partie\r\n"
     "MenuCharger=Charger une partie\r\n"
     "MenuOptions=Options générales\r\n"
     "MenuQuitter=Quitter le jeu\r\n"
     "Titre=« Ça n’est qu’un début » — Édition spéciale\r\n"
     "Prix=9,99 €\r\n"},
    {"Network", 0x10000000,
     "[Network]\r\n"
     "PlayerName=Wanderer\r\n"
     "Port=27960\r\n"
     "MaxPlayers=8\r\n"
     "Connection=Broadband\r\n"
     "ServerBrowser=master.fenwold.example\r\n"
     "Chat=1\r\n"},
    {kLoneLineEndsEntry, 0x1000,
     "[Mods]\n"
     "; saved by a Linux editor: these lines end in a lone LF\n"
     "Enabled=1\n"
     "Load=BetterMaps,QuietNights\n"
     "Note=a stray carriage return\rhere\n"
     "Priority=5\r\n"},
}};

// A demo archive is all holes but for a few blocks; a real archive of the same length is not.
constexpr std::int64_t kMaxDemoAllocation = 16 << 20;

// Recognises a demo by its shape, without reading its contents: a regular file of exactly
// kDemoArchiveSize (559081472) bytes that occupies less than 16 MiB on disk. An archive of that
// length stored in full takes far more and does not match.
bool IsEarlierDemoArchive(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(PathFromUtf8(path), ec)) return false;
  const std::int64_t allocated = AllocatedBytes(path);
  // A negative count fails the test too, so such a file counts as foreign and is replaced only
  // with replace_any.
  return FileLength(path) == kDemoArchiveSize && allocated >= 0 && allocated < kMaxDemoAllocation;
}

// A file built under a temporary name beside its target, so that an interrupted run never
// leaves a half-made demo under the real name.
class PendingFile {
 public:
  // Members are initialised in the order of their declaration, and each needs the one before:
  // temp_ is built from target_, and file_ opens temp_. If opening throws, the destructor does not
  // run, so nothing is removed.
  explicit PendingFile(std::string target)
      : target_(std::move(target)),
        temp_(target_ + ".part-" + std::to_string(CurrentProcessId())),
        file_(std::make_unique<File>(temp_, File::Mode::CreateNew)) {}
  ~PendingFile() {
    // The File goes first because Windows may refuse to delete a file that is still open.
    file_.reset();
    if (!committed_) RemoveFile(temp_);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& temp_path() const { return temp_; }
  File& file() { return *file_; }

  // Must run before Commit, so that the target name is only given to contents already synced and
  // closed.
  void Finish() {
    file_->Sync();
    file_->Close();
  }
  void Commit() {
    RenameFile(temp_, target_);
    // Set only after the rename returned: if RenameFile throws, the destructor still removes the
    // temporary file.
    committed_ = true;
  }

 private:
  std::string target_;
  std::string temp_;
  std::unique_ptr<File> file_;
  bool committed_ = false;
};

// Gives one byte per character: the ç of Français is two bytes in UTF-8 (C3 A7) and one here (E7).
std::string ToCodePage(std::string_view utf8) { return EncodeCp1252(FromUtf8(utf8)); }

}  // namespace

std::span<const DemoEntry> DemoEntries() { return kEntries; }

std::string DemoCatalogue() {
  std::string bytes;
  for (const DemoEntry& entry : kEntries) {
    const std::string name = ToCodePage(entry.name);
    // An unquoted comma would end the name field early, as in Controls, Player 1. No name in the
    // table holds a quote, so none needs escaping.
    bytes += name.find(',') == std::string::npos ? name : '"' + name + '"';
    // Catalogue positions count from 1, table offsets from 0: About at 0x800 (2048) is listed as
    // 2049.
    bytes += ',' + std::to_string(entry.offset + 1) + "\r\n";
  }
  return bytes;
}

void MakeDemo(const std::string& folder, bool replace_any) {
  std::error_code ec;
  std::filesystem::create_directories(PathFromUtf8(folder), ec);
  if (ec) ThrowSystemError(ec, "creating the folder", folder);
  const std::string gob = JoinPath(folder, kArchiveFileName);
  const std::string list = JoinPath(folder, kCatalogueName);

  // In a new folder the archive test answers false, the loop finds neither file, and the work goes
  // on without replace_any.
  if (!replace_any && !IsEarlierDemoArchive(gob)) {
    for (const std::string& path : {gob, list}) {
      if (PathExists(path)) {
        throw Error(kErrPathAccess, "'" + path +
                                        "' already exists and is not from an earlier demo; "
                                        "make-demo replaces it only with --force. Nothing was "
                                        "written");
      }
    }
  }

  PendingFile archive(gob);
  // The length has to be set here, as no entry reaches the end: the highest starts 6144 bytes
  // before it.
  archive.file().SetLength(kDemoArchiveSize);
  for (const DemoEntry& entry : kEntries) {
    // The zero byte ends the entry; without it a reader would depend on what follows the text.
    const std::string bytes = ToCodePage(entry.text) + '\0';
    archive.file().WriteAt(entry.offset, bytes.data(), bytes.size());
  }
  archive.Finish();

  PendingFile catalogue(list);
  const std::string records = DemoCatalogue();
  catalogue.file().WriteAt(0, records.data(), records.size());
  catalogue.Finish();

  // Both files are finished by now, so a failure while building either one leaves the existing
  // pair untouched.
  archive.Commit();
  catalogue.Commit();
}

}  // namespace fenwold
