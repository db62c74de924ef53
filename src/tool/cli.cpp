#include "tool/cli.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "ground/archive.h"
#include "ground/catalogue.h"
#include "ground/codepage.h"
#include "ground/error.h"
#include "ground/file.h"
#include "ground/text.h"
#include "ground/utf8.h"
#include "patch/patch_file.h"
#include "patch/regions.h"
#include "tool/demo.h"
#include "tool/help.h"

#ifndef FENWOLD_VERSION
#define FENWOLD_VERSION "unknown"
#endif

namespace fenwold {
namespace {

constexpr std::string_view kProgram = "fenwold-cfg";
constexpr const char* kNothingWritten = ". Nothing was written";

// A wrong call. The hint points to the help of `command`, or to the tool's when it is empty.
struct UsageError {
  std::string message;
  std::string_view command;
};

struct Session;
using Handler = void (*)(Session&);

struct CommandSpec {
  std::string_view name;
  std::vector<std::string_view> flags;
  std::vector<std::string_view> operands;  // names for the messages, in order
  std::size_t required;                    // how many of them must be given
  Handler run;
};

struct Call {
  std::optional<std::string> gob;
  std::optional<std::string> catalogue;
  const CommandSpec* command = nullptr;
  std::set<std::string, std::less<>> flags;
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
};

struct Session {
  const Call& call;
  std::istream& in;
  std::ostream& out;
  const CliEnvironment& env;

  bool Flag(std::string_view flag) const { return call.flags.contains(flag); }
  const std::string& Operand(std::size_t i) const { return call.operands[i]; }
  bool HasOperand(std::size_t i) const { return call.operands.size() > i; }

  // Untrimmed, as the editor takes it from the settings.
  std::string GobPath() const {
    return call.gob ? *call.gob : env.settings.Read(kSettingsApp, kSettingsSection, kSettingsKey);
  }
  std::string CatalogueFile() const {
    return call.catalogue ? *call.catalogue : CataloguePath(env.program_folder);
  }
};

void Emit(std::ostream& out, std::string_view bytes) {
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RequireCatalogue(const Session& s) {
  const std::string path = s.CatalogueFile();
  if (!IsOrdinaryFile(path)) {
    throw Error(kErrFileNotFound, "Unable to find LIST.TXT (there is no catalogue file '" + path +
                                      "'; give its path with --catalogue)");
  }
  return path;
}

std::int32_t LookUpEntry(const Session& s, const std::string& name) {
  const std::string catalogue = RequireCatalogue(s);
  const std::optional<std::int32_t> position = FindEntryPos(catalogue, name);
  if (!position) {
    throw Error(kErrInvalidCall,
                "The catalogue '" + catalogue + "' has no record named '" + name + "'");
  }
  return *position;
}

std::string ReadInput(Session& s, std::size_t file_operand) {
  if (s.HasOperand(file_operand) && s.Operand(file_operand) != "-") {
    return ReadWholeFile(s.Operand(file_operand));
  }
  std::string bytes{std::istreambuf_iterator<char>(s.in), std::istreambuf_iterator<char>()};
  if (s.in.bad()) throw Error(kErrDeviceIo, "Unable to read standard input");
  return bytes;
}

// The archive bytes for the input, with every refusal made before the archive is opened.
std::string EntryBytes(const std::string& input, bool raw) {
  if (const std::size_t zero = input.find('\0'); zero != std::string::npos) {
    throw Error(kErrInvalidCall, "The input holds a zero byte at byte offset " +
                                     std::to_string(zero) +
                                     "; an entry's text ends at its first zero byte, so it "
                                     "cannot hold one" +
                                     kNothingWritten);
  }
  if (raw) return input;
  std::u16string text;
  try {
    text = FromUtf8(input);
  } catch (const Error& e) {
    throw Error(e.number(),
                e.description() + " (give --raw to write bytes as they are)" + kNothingWritten);
  }
  return EncodeCp1252(text);
}

void RunList(Session& s) {
  for (const std::string& name : FillFileList(RequireCatalogue(s))) s.out << name << '\n';
}

void RunShow(Session& s) {
  const std::string gob = s.GobPath();
  CheckGOB(gob);
  const std::int32_t position = LookUpEntry(s, s.Operand(0));
  File archive(gob, File::Mode::Read);
  const std::string bytes = ReadEntry(archive, position);
  archive.Close();
  Emit(s.out, s.Flag("--raw") ? bytes : Cp1252ToUtf8(bytes));
}

void RunWrite(Session& s) {
  const std::string gob = s.GobPath();
  CheckGOB(gob);
  const std::string& name = s.Operand(0);
  const std::int32_t position = LookUpEntry(s, name);
  // All input is in hand before the archive is opened, so a slow pipe never holds it open.
  const std::string bytes = EntryBytes(ReadInput(s, 1), s.Flag("--raw"));

  File archive(gob, File::Mode::ReadWrite);
  const std::size_t current = ReadEntry(archive, position).size();
  if (bytes.size() != current && !s.Flag("--resize")) {
    throw Error(kErrInvalidCall,
                "The text is " + std::to_string(bytes.size()) + " characters long and the entry '" +
                    name + "' " + std::to_string(current) +
                    "; give --resize to write a different length" + kNothingWritten);
  }
  WriteEntry(archive, position, bytes);
  archive.Close();
  s.out << "Sucessfully saved\n";
}

void RunExport(Session& s) {
  const std::string gob = s.GobPath();
  CheckGOB(gob);
  const std::string& target = s.Operand(0);
  ExportPatch(gob, target);
  s.out << "Exported to " << target << '\n';
}

void RunImport(Session& s) {
  const std::string gob = s.GobPath();
  CheckGOB(gob);
  const std::string& patch = s.Operand(0);
  ImportPatch(patch, gob);
  s.out << "Imported " << patch << '\n';
}

void RunSetGob(Session& s) {
  std::string path = TrimSpaces(s.Operand(0));
  CheckGOB(path);
  // The editor gets full paths from its dialog; a relative one would break in another folder.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (!ec) path = absolute.string();
  s.env.settings.Write(kSettingsApp, kSettingsSection, kSettingsKey, path);
}

void RunMakeDemo(Session& s) {
  const std::string& folder = s.Operand(0);
  MakeDemo(folder, s.Flag("--force"));
  s.out << "Wrote " << (std::filesystem::path(folder) / kArchiveFileName).string() << " and "
        << (std::filesystem::path(folder) / kCatalogueName).string() << '\n';
}

void RunHelp(Session& s) {
  if (!s.HasOperand(0)) {
    Emit(s.out, ToolHelp());
    return;
  }
  const std::string_view text = CommandHelp(s.Operand(0));
  if (text.empty()) throw UsageError{"unknown command '" + s.Operand(0) + "'", {}};
  Emit(s.out, text);
}

const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"list", {}, {}, 0, RunList},
      {"show", {"--raw"}, {"NAME"}, 1, RunShow},
      {"write", {"--raw", "--resize"}, {"NAME", "FILE"}, 1, RunWrite},
      {"export", {}, {"PATCH"}, 1, RunExport},
      {"import", {}, {"PATCH"}, 1, RunImport},
      {"set-gob", {}, {"PATH"}, 1, RunSetGob},
      {"make-demo", {"--force"}, {"DIR"}, 1, RunMakeDemo},
      {"help", {}, {"COMMAND"}, 0, RunHelp},
  };
  return commands;
}

const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& command : Commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Options may come before or after the command; "--" ends them.
Call Parse(const std::vector<std::string>& args) {
  Call call;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (call.command) {
        call.operands.push_back(arg);
      } else if (!(call.command = FindCommand(arg))) {
        throw UsageError{"unknown command '" + arg + "'", {}};
      }
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::string_view hint = call.command ? call.command->name : std::string_view();
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (name == "--gob" || name == "--catalogue") {
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        throw UsageError{"option '" + name + "' needs a PATH", hint};
      }
      (name == "--gob" ? call.gob : call.catalogue) = std::move(value);
      continue;
    }
    const bool command_flag =
        call.command && std::find(call.command->flags.begin(), call.command->flags.end(), name) !=
                            call.command->flags.end();
    const bool known =
        command_flag || name == "-h" || name == "--help" || (name == "--version" && !call.command);
    if (!known) throw UsageError{"unknown option '" + arg + "'", hint};
    if (equals != std::string::npos) {
      throw UsageError{"option '" + name + "' takes no value", hint};
    }
    if (command_flag) {
      call.flags.insert(name);
    } else if (name == "--version") {
      call.version = true;
    } else {
      call.help = true;
    }
  }
  return call;
}

void Dispatch(const Call& call, Session& session) {
  if (call.help) {
    Emit(session.out, call.command ? CommandHelp(call.command->name) : ToolHelp());
    return;
  }
  if (call.version) {
    session.out << kProgram << ' ' << FENWOLD_VERSION << '\n';
    return;
  }
  if (!call.command) throw UsageError{"no command given", {}};
  const CommandSpec& command = *call.command;
  const std::size_t given = call.operands.size();
  if (given < command.required) {
    throw UsageError{
        std::string(command.name) + ": missing " + std::string(command.operands[given]),
        command.name};
  }
  if (given > command.operands.size()) {
    throw UsageError{std::string(command.name) + ": unexpected argument '" +
                         call.operands[command.operands.size()] + "'",
                     command.name};
  }
  command.run(session);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, const CliEnvironment& env) {
  try {
    const Call call = Parse(args);
    Session session{call, in, out, env};
    Dispatch(call, session);
    out.flush();
    // Without this a full disk or a closed pipe would pass for success.
    if (!out) throw Error(kErrDeviceIo, "Unable to write to standard output");
    return kExitSuccess;
  } catch (const UsageError& e) {
    err << kProgram << ": " << e.message << " (try '" << kProgram << (e.command.empty() ? "" : " ")
        << e.command << " --help')\n";
    return kExitUsage;
  } catch (const Error& e) {
    err << kProgram << ": " << e.description() << '\n';
    return kExitFailure;
  } catch (const std::exception& e) {
    err << kProgram << ": " << e.what() << '\n';
    return kExitFailure;
  }
}

}  // namespace fenwold
