#pragma once
// The banner above the message list that says how the last command ended
// and where the device stands: an icon and the words, on a background tinted
// by the result (green, amber or red over the palette's base colour), the
// text in the palette's text colour, so that it reads under any style.

#include "ui/OutcomeWords.h"

#include <QFrame>

class QLabel;

class TResultBanner : public QFrame {
    Q_OBJECT
public:
    explicit TResultBanner(QWidget* parent);

    void Show(const TOutcomeWords& words);
    TOutcomeKind Kind() const { return FKind; }
    QString Text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyColours();

    QLabel* FIcon;
    QLabel* FText;
    TOutcomeKind FKind = TOutcomeKind::Success;
    bool FApplying = false;
};

// The tint of a result over `base`: a fifth of its colour, so that text in
// the palette's text colour stays readable on light and dark bases alike.
QColor OutcomeTint(TOutcomeKind kind, const QColor& base);
