#pragma once
// The heading of a history column in the window's language.

#include <QString>

QString HistoryTitle(const char* english);
