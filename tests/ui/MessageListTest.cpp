/*
 * Paints message list items into an off-screen image and judges the delegate by the pixels it
 * leaves, so the colour and weight of each message kind are checked as they are drawn.
 * MessageTextColour is then called directly with a light and a dark palette and measured by
 * contrast ratio against the palette's base. The last test shows a real list and resizes it,
 * running the event loop before it looks at the geometry. All of it uses widgets, so a
 * QApplication must exist before the tests run.
 */
#include "ui/MessageList.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Pixel counts of one drawn item. Pixels that fit no class, such as the background and pale
// antialiased edges, are not counted.
struct TInk {
    int red = 0;   // clearly red pixels
    int blue = 0;  // clearly blue pixels
    int other = 0; // dark, neither red nor blue
    QColor corner;
};

// Draws one item of the kind and counts the colours of its text.
TInk Draw(TMessageKind kind, bool selected) {
    TMessageListBox list(nullptr);
    list.Append("WWWWW mmmmm", kind);
    TMessageListDelegate delegate;
    QStyleOptionViewItem option;
    // initFrom also sets rect and state from the widget, so both are assigned after it. It leaves
    // the item's font alone, hence the separate copy.
    option.initFrom(&list);
    option.font = list.font();
    option.rect = QRect(0, 0, 200, 20);
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    // A colour the delegate is not expected to leave: a grey corner afterwards means that it did
    // not paint its background. Grey is also too light to be counted as ink.
    image.fill(Qt::gray);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        delegate.paint(&painter, option, list.model()->index(0, 0));
    }
    TInk ink;
    // The last pixel of the 200 by 20 item, away from the text at the left, so it shows the
    // background.
    ink.corner = image.pixelColor(199, 19);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pure red (255, 0, 0) counts here, while its half-blended edge on white (255, 128,
            // 128) counts nowhere. A dark red such as (139, 0, 0) has lightness 69 and lands in
            // other.
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90) {
                ++ink.red;
            } else if (c.blue() > 180 && c.red() < 90 && c.green() < 90) {
                ++ink.blue;
            } else if (c.lightness() < 100) {
                ++ink.other;
            }
        }
    }
    return ink;
}

TEST(MessageListDelegateTest, KindsAreDrawnInTheirColour) {
    const struct {
        TMessageKind kind;
        bool red;
        bool blue;
    } cases[] = {
        {mkInfo, false, false}, {mkInfoBold, false, false}, {mkErrorBox, true, false},
        {mkError, true, false}, {mkWarning, false, true},
    };
    for (const auto& c : cases) {
        const TInk ink = Draw(c.kind, false);
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(ink.red > 0, c.red);
        EXPECT_EQ(ink.blue > 0, c.blue);
        // Coloured kinds must leave no dark pixels at all, so a text drawn partly in black fails
        // too.
        EXPECT_EQ(ink.other > 0, !c.red && !c.blue);
        EXPECT_EQ(ink.corner, QColor(Qt::white));
    }
}

// Each pair shares one colour and one text, so the difference in the count comes from the weight
// of the font.
TEST(MessageListDelegateTest, BoldKindsUseMoreInk) {
    const TInk plain = Draw(mkInfo, false);
    const TInk bold = Draw(mkInfoBold, false);
    EXPECT_GT(bold.other, plain.other);
    const TInk error = Draw(mkError, false);
    const TInk errorBox = Draw(mkErrorBox, false);
    EXPECT_GT(errorBox.red, error.red);
}

TEST(MessageListDelegateTest, SelectedItemHasTheHighlightBackground) {
    QListWidget list;
    const TInk ink = Draw(mkInfo, true);
    // The expected colour is taken from a fresh list's palette, so the test follows the style in
    // use instead of a fixed colour.
    EXPECT_EQ(ink.corner, list.palette().color(QPalette::Highlight));
}

} // namespace

namespace {

// Light and dark palettes as the Fusion style's standard one and a dark one.
QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    return dark;
}

QPalette LightPalette() {
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    return light;
}

// The contrast ratio of two colours by their relative luminance: 1 the same,
// 21 black on white.
double Luminance(const QColor& colour) {
    // Undoes the sRGB gamma of a channel from 0 to 1. The weights below add up to 1, so white
    // gives 1, black 0 and the dark base 0x2A2A2A about 0.023.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Lighter over darker, so the order of the arguments does not matter; the 0.05 keeps black
    // from dividing by zero. Pure blue (0.0722) reaches about 8.6 on white but only 1.7 on the
    // dark base, so one fixed blue cannot pass on both.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(MessageTextColour, EveryKindReadsOnLightAndDarkBases) {
    for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
        const QColor base = palette.color(QPalette::Base);
        for (TMessageKind kind : {mkInfo, mkInfoBold, mkErrorBox, mkError, mkWarning}) {
            EXPECT_GE(Contrast(MessageTextColour(kind, palette), base), 3.0)
                << "kind " << static_cast<int>(kind) << " on " << base.name().toStdString();
        }
    }
}

TEST(MessageTextColour, ErrorsStayRedAndWarningsBlue) {
    for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
        const QColor error = MessageTextColour(mkError, palette);
        const QColor warning = MessageTextColour(mkWarning, palette);
        // Keeps the hue while the contrast is met: a pink of (255, 128, 128) still passes by 127,
        // a paler (255, 160, 160) fails at 95.
        EXPECT_GT(error.red(), error.blue() + 100);
        EXPECT_GT(warning.blue(), warning.red() + 100);
    }
}

} // namespace

namespace {

bool LastLineVisible(const TMessageListBox& list) {
    // Item and viewport rectangles share the viewport's coordinates. A line cut off at the edge
    // counts as not visible, and the list must hold at least one item.
    const QRect last = list.visualItemRect(list.item(list.count() - 1));
    return list.viewport()->rect().contains(last);
}

} // namespace

// The banner above the list takes room from it: a list that showed its
// newest line keeps showing it; one the user scrolled up stays where it is.
TEST(MessageListFollow, TheNewestLineStaysInViewWhenTheListShrinks) {
    TMessageListBox list(nullptr);
    list.resize(300, 400);
    list.show();
    // Enough lines to overflow the 400 pixels, otherwise the last line would be visible without
    // any scrolling.
    for (int i = 0; i < 60; ++i)
        list.Append("line " + std::to_string(i), mkInfo);
    // Item views put off part of their layout to the event loop, so it runs before each look at
    // the geometry.
    QCoreApplication::processEvents();
    ASSERT_TRUE(LastLineVisible(list));

    list.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(LastLineVisible(list));

    list.scrollToTop();
    list.resize(300, 150);
    QCoreApplication::processEvents();
    EXPECT_FALSE(LastLineVisible(list)) << "a list scrolled up is left where the user put it";
}
