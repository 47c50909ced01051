#pragma once
// The translation contexts of the window. Every text the window shows goes
// through TUiText::tr; the messages of the message list are translated when
// they are shown (TranslatedMessage), by their English text.

#include <QCoreApplication>

struct TUiText {
    Q_DECLARE_TR_FUNCTIONS(TUiText)
};
