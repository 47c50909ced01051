#include "ui/ResultBanner.h"

#include "ui/MessageTexts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace {

QColor KindColour(TOutcomeKind kind) {
    switch (kind) {
    case TOutcomeKind::Success:
        return QColor(0x2E, 0xA0, 0x43);
    case TOutcomeKind::Unchanged:
        return QColor(0x3B, 0x82, 0xF6);
    case TOutcomeKind::Canceled:
        return QColor(0xE0, 0xA0, 0x00);
    case TOutcomeKind::Failed:
        break;
    }
    return QColor(0xD0, 0x30, 0x30);
}

QStyle::StandardPixmap KindIcon(TOutcomeKind kind) {
    switch (kind) {
    case TOutcomeKind::Success:
        return QStyle::SP_DialogApplyButton;
    case TOutcomeKind::Unchanged:
        return QStyle::SP_MessageBoxInformation;
    case TOutcomeKind::Canceled:
        return QStyle::SP_MessageBoxWarning;
    case TOutcomeKind::Failed:
        break;
    }
    return QStyle::SP_MessageBoxCritical;
}

int Mix(int over, int base) {
    return (over + 4 * base) / 5;
}

} // namespace

QColor OutcomeTint(TOutcomeKind kind, const QColor& base) {
    const QColor over = KindColour(kind);
    return QColor(Mix(over.red(), base.red()), Mix(over.green(), base.green()),
                  Mix(over.blue(), base.blue()));
}

TResultBanner::TResultBanner(QWidget* parent)
    : QFrame(parent), FIcon(new QLabel(this)), FText(new QLabel(this)) {
    setObjectName(QStringLiteral("ResultBanner"));
    FText->setObjectName(QStringLiteral("ResultBannerText"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    FText->setWordWrap(true);
    FText->setTextFormat(Qt::PlainText);
    FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = FText->font();
    font.setBold(true);
    FText->setFont(font);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(FIcon, 0, Qt::AlignTop);
    row->addWidget(FText, 1);
    hide();
}

void TResultBanner::Show(const TOutcomeWords& words) {
    FKind = words.Kind;
    FText->setText(TranslatedMessage(words.Text));
    ApplyColours();
    show();
}

QString TResultBanner::Text() const {
    return FText->text();
}

void TResultBanner::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (!FApplying &&
        (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        ApplyColours();
}

void TResultBanner::ApplyColours() {
    FApplying = true;
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    FIcon->setPixmap(style()->standardIcon(KindIcon(FKind), nullptr, this).pixmap(size, size));
    // The colours of the surroundings (the window's palette, dark or light).
    const QPalette outer = parentWidget() != nullptr ? parentWidget()->palette() : QPalette();
    QPalette colours = outer;
    colours.setColor(QPalette::Window, OutcomeTint(FKind, outer.color(QPalette::Base)));
    colours.setColor(QPalette::WindowText, outer.color(QPalette::Text));
    setPalette(colours);
    FApplying = false;
}
