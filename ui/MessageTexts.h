#pragma once
// The English messages of the message list that have a translation: fixed
// texts are translated as they are; a text with a variable part is found by
// its pattern (MessagePatterns), and the pattern is translated.

#include <QString>
#include <string>
#include <vector>

// The patterns, in the order they are tried (the more special one first).
const std::vector<std::string>& MessagePatterns();

// One line of a message as the window shows it: the translation of the
// fixed text or of its pattern, otherwise the English text unchanged.
QString TranslatedMessage(const std::string& line);

// A message of several lines: each line translated, the line breaks ("\r"
// and "\n") kept where they are.
QString TranslatedLines(const std::string& text);
