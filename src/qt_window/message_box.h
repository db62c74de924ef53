// The modal message boxes of the commands, as Qt message boxes.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "commands/view.h"

class QWidget;

namespace fenwold {

// Shows a modal box with the given icon, buttons (and default button) and title, and returns the
// answer. The text is UTF-8.
MsgAnswer ShowMessageBox(QWidget* parent, const std::string& text, MsgIcon icon, MsgButtons buttons,
                         const std::string& title);

// Answers every box instead of showing it, while set (an unattended run); an empty function
// restores the real boxes.
using MessageBoxAnswerer = std::function<MsgAnswer(const std::string& text, MsgIcon icon,
                                                   MsgButtons buttons, const std::string& title)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// The text as a box shows it: a lone carriage return, which Qt's labels would draw as a blank,
// becomes a CRLF, so that every line break of the message shows as one.
QString MessageDisplayText(const std::string& text);

}  // namespace fenwold
