// Writes the manual pages of fenwold-cfg and fenwold-config-editor from the texts their --help
// prints, so that the two cannot drift apart: manpage OUTPUT_FOLDER [editor]
//
// A help text is read paragraph by paragraph (blank lines between them): "Usage:" lines become
// the synopsis, a line "Heading:" with indented lines under it becomes a section or a titled
// block kept as laid out, and any other paragraph becomes filled text.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor_help.h"
#include "tool/help.h"

#ifndef FENWOLD_VERSION
#define FENWOLD_VERSION "unknown"
#endif

namespace {

using Paragraph = std::vector<std::string>;

std::vector<Paragraph> Paragraphs(std::string_view text) {
  std::vector<Paragraph> paragraphs(1);
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      paragraphs.back().push_back(line);
    }
  }
  if (paragraphs.back().empty()) paragraphs.pop_back();
  return paragraphs;
}

// Text as roff reads it literally: backslashes and minus signs escaped, no line taken for a
// request.
std::string Escape(std::string_view line) {
  std::string out;
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out = "\\&";
  for (const char c : line) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsUsage(const Paragraph& p) { return p[0].rfind("Usage: ", 0) == 0; }

// "Options:" over indented lines.
bool IsHeadedBlock(const Paragraph& p) {
  if (p.size() < 2 || p[0].back() != ':' || p[0][0] == ' ') return false;
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i][0] != ' ') return false;
  }
  return true;
}

// Lines `from` on as laid out, without the indentation they all share.
void Verbatim(std::ostream& out, const Paragraph& p, std::size_t from) {
  std::size_t indent = std::string::npos;
  for (std::size_t i = from; i < p.size(); ++i) {
    indent = std::min(indent, p[i].find_first_not_of(' '));
  }
  out << ".nf\n";
  for (std::size_t i = from; i < p.size(); ++i) out << Escape(p[i].substr(indent)) << '\n';
  out << ".fi\n";
}

void Synopsis(std::ostream& out, const Paragraph& usage) {
  Paragraph lines = usage;
  lines[0] = lines[0].substr(std::string_view("Usage: ").size());
  Verbatim(out, lines, 0);
}

// The paragraphs after the usage. `top` makes each heading a section of its own; otherwise a
// heading is a bold line inside the current one.
void Body(std::ostream& out, const std::vector<Paragraph>& paragraphs, bool top) {
  bool first_prose = true;
  for (const Paragraph& p : paragraphs) {
    if (IsUsage(p)) continue;
    if (IsHeadedBlock(p)) {
      const std::string heading = p[0].substr(0, p[0].size() - 1);
      if (top) {
        out << ".SH " << Escape(Upper(heading)) << '\n';
      } else {
        out << ".PP\n.B " << Escape(heading) << '\n';
      }
      out << ".RS 2\n";
      Verbatim(out, p, 1);
      out << ".RE\n";
      continue;
    }
    if (top && first_prose) out << ".SH DESCRIPTION\n";
    first_prose = false;
    out << ".PP\n";
    for (const std::string& line : p) out << Escape(line) << '\n';
  }
}

void Header(std::ostream& out, std::string_view program, std::string_view summary) {
  out << ".\\\" Generated from the text of '" << program << " --help'; edit that instead.\n"
      << ".TH " << Upper(program) << " 1 \"\" \"" << program << ' ' << FENWOLD_VERSION
      << "\" \"Fenwold Config Editor\"\n"
      << ".SH NAME\n"
      << Escape(program) << " \\- " << Escape(summary) << '\n'
      << ".SH SYNOPSIS\n";
}

std::string ToolPage() {
  std::ostringstream out;
  Header(out, "fenwold-cfg", "view and edit the configuration entries of the Fenwold archive");
  const std::vector<Paragraph> tool = Paragraphs(fenwold::ToolHelp());
  Synopsis(out, tool.front());
  Body(out, tool, true);
  out << ".SH COMMANDS IN DETAIL\n";
  for (const std::string_view command : fenwold::HelpCommands()) {
    const std::vector<Paragraph> help = Paragraphs(fenwold::CommandHelp(command));
    out << ".SS " << Escape(command) << '\n';
    Synopsis(out, help.front());
    Body(out, help, false);
  }
  out << ".SH SEE ALSO\n.BR fenwold-config-editor (1)\n";
  return out.str();
}

std::string EditorPage() {
  std::ostringstream out;
  Header(out, "fenwold-config-editor", "edit the configuration entries of the Fenwold archive");
  const std::vector<Paragraph> editor = Paragraphs(fenwold::EditorHelp());
  Synopsis(out, editor.front());
  Body(out, editor, true);
  out << ".SH SEE ALSO\n.BR fenwold-cfg (1)\n";
  return out.str();
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) std::cerr << "manpage: cannot write " << path << '\n';
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "editor")) {
    std::cerr << "usage: manpage OUTPUT_FOLDER [editor]\n";
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = Write(folder + "/fenwold-cfg.1", ToolPage());
  if (argc == 3) ok = Write(folder + "/fenwold-config-editor.1", EditorPage()) && ok;
  return ok ? 0 : 1;
}
