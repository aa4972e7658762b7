// The SVG picture: scaled in proportion and centred at any size, the places of its named
// elements, controls kept over them, and its click.
#include "platform/picture.h"
#include "tests/platform/widget_events.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
// 200 x 100 units; "b" sits in a moved group.
const char kDrawing[] =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
  <rect id="a" x="10" y="20" width="30" height="40" fill="#336699"/>
  <g transform="translate(100,0)"><rect id="b" x="0" y="50" width="50" height="50" fill="#993333"/></g>
</svg>)svg";

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("drawing.svg"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kDrawing);
    }
    QTemporaryDir dir;
    QString file;
};
} // namespace

TEST_F(PictureTest, ScalesInProportionAndPlacesItsElements) {
    TPicture p(file);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.DrawingSize(), QSizeF(200, 100));
    EXPECT_EQ(p.sizeHint(), QSize(200, 100));
    struct Case {
        QSize widget;
        QRectF drawing, a, b;
    } cases[] = {
        {{400, 400}, {0, 100, 400, 200}, {20, 140, 60, 80}, {200, 200, 100, 100}}, // as wide as the widget
        {{100, 200}, {0, 75, 100, 50}, {5, 85, 15, 20}, {50, 100, 25, 25}},
        {{800, 100}, {300, 0, 200, 100}, {310, 20, 30, 40}, {400, 50, 50, 50}}, // as high as the widget
    };
    for (const Case &c : cases) {
        p.resize(c.widget);
        EXPECT_EQ(p.DrawingRect(), c.drawing);
        EXPECT_EQ(p.ElementRect(QStringLiteral("a")), c.a);
        EXPECT_EQ(p.ElementRect(QStringLiteral("b")), c.b) << "the group's move counts";
    }
    EXPECT_FALSE(p.HasElement(QStringLiteral("c")));
    EXPECT_TRUE(p.ElementRect(QStringLiteral("c")).isEmpty());
}

TEST_F(PictureTest, AttachedControlsStayOverTheirElements) {
    TPicture p(file);
    auto *button = new QPushButton(&p);
    p.Attach(button, QStringLiteral("b"));
    p.resize(400, 400);
    p.show();
    EXPECT_EQ(button->geometry(), QRect(200, 200, 100, 100));
    p.resize(100, 200);
    EXPECT_EQ(button->geometry(), QRect(50, 100, 25, 25));
}

// However the picture comes by its size (shown with none of its own, laid out in a window, resized
// before or after the control is laid over it), the control sits over its element once shown.
TEST_F(PictureTest, AttachedControlsArePlacedHoweverThePictureGetsItsSize) {
    const std::vector<std::pair<const char *, std::function<QWidget *(TPicture *&, QWidget *&)>>> ways = {
        {"shown without a size",
         [this](TPicture *&p, QWidget *&b) {
             p = new TPicture(file);
             b = new QPushButton(p);
             p->Attach(b, QStringLiteral("b"));
             return p;
         }},
        {"laid out in a window",
         [this](TPicture *&p, QWidget *&b) {
             auto *window = new QWidget;
             auto *layout = new QVBoxLayout(window);
             p = new TPicture(file, window);
             b = new QPushButton(p);
             p->Attach(b, QStringLiteral("b"));
             layout->addWidget(p);
             window->resize(300, 250);
             return window;
         }},
        {"resized first",
         [this](TPicture *&p, QWidget *&b) {
             p = new TPicture(file);
             p->resize(400, 400);
             b = new QPushButton(p);
             p->Attach(b, QStringLiteral("b"));
             EXPECT_EQ(b->geometry(), QRect(200, 200, 100, 100)) << "placed at once";
             return p;
         }},
    };
    for (const auto &[way, make] : ways) {
        TPicture *p = nullptr;
        QWidget *b = nullptr;
        std::unique_ptr<QWidget> top(make(p, b));
        top->show();
        EXPECT_FALSE(p->size().isEmpty()) << way;
        EXPECT_EQ(b->geometry(), p->ElementRect(QStringLiteral("b")).toAlignedRect()) << way;
        EXPECT_TRUE(p->rect().contains(b->geometry())) << way;
    }
}

TEST_F(PictureTest, ClickAndAMissingDrawing) {
    TPicture p(file);
    p.resize(200, 100);
    int clicks = 0;
    QObject::connect(&p, &TPicture::Clicked, [&clicks] { ++clicks; });
    Click(p, QPointF(20, 20));
    EXPECT_EQ(clicks, 0) << "not clickable yet";
    p.SetClickable(true);
    Click(p, QPointF(20, 20));
    EXPECT_EQ(clicks, 1);

    TPicture none;
    EXPECT_FALSE(none.Load(dir.filePath(QStringLiteral("missing.svg"))));
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(none.DrawingRect().isEmpty());
    EXPECT_TRUE(none.ElementRect(QStringLiteral("a")).isEmpty());
    none.grab(); // draws nothing, and does not fail
}
