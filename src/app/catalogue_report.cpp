/*
 * Joins the places into one text, a line each, between a heading and the advice on how to go on.
 */
#include "app/catalogue_report.h"

#include "text/text.h"
#include "wording/texts.h"

namespace fenwold {

std::string NoCatalogueReport(const std::vector<std::string>& places, const std::string& gob_path) {
  std::string report =
      std::string(kEditorName) + ": " + kNoCatalogueText + "; looked for it here, in this order:\n";
  for (const std::string& place : places) report += "  " + place + "\n";
  report += "Put List.txt in one of these places and start the editor again.\n";
  // Spaces alone count as no archive, so "  " gets this extra line and "/games/a.gob" does not.
  if (TrimSpaces(gob_path).empty()) {
    report +=
        "No archive is chosen yet, so its folder was not looked in; 'fenwold-cfg set-gob PATH' "
        "chooses one.\n";
  }
  return report;
}

}  // namespace fenwold
