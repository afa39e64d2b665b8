// The Qt 温度曲线 window: opened by its key, its controls from the table, the plot painted from
// the model's commands (the curve in its colour), the PNG export a picture of the plot, the
// pause button's caption from the model, closing detaches it, and it closes with the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include "WindowFixture.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "ui_qt/QtCurveWindow.h"
#include "ui_qt/QtText.h"

namespace apptest {
namespace {

using namespace window::curve;

class CurveWindowTest : public WindowTest {
 protected:
  void StartWithModule() {
    library.AddPort(1);
    module = std::make_unique<sim::Tw17Model>(sim::ModuleConfig{}, 0);
    peer = std::make_unique<testsupport::SimModulePeer>(time, library, 1, *module);
    Start();
    window->SetText("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(window->oComm()->PortOpen());
  }
  // Pixels of that colour inside the plot's frame, below the statistics line (in the series'
  // colour too) and right of the value labels.
  int PixelsOf(const QImage& image, Colour colour) {
    int n = 0;
    const QRgb wanted = qRgb(colour.red, colour.green, colour.blue);
    for (int y = 8 + kTextHeight + 24; y < image.height() - kBottomMargin; ++y) {
      for (int x = kLeftMargin; x < image.width() - kRightMargin; ++x) {
        n += (image.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF);
      }
    }
    return n;
  }
  std::unique_ptr<sim::Tw17Model> module;
  std::unique_ptr<testsupport::SimModulePeer> peer;
};

TEST_F(CurveWindowTest, OpensByItsKeyWithTheTablesControlsAndPaintsTheCurve) {
  StartWithModule();
  ASSERT_TRUE(window->Model().KeyPressed("Ctrl+T", "Slaveaddr"));
  ui_qt::QtCurveWindow* curve = window->CurveWindow();
  ASSERT_NE(curve, nullptr);
  EXPECT_TRUE(curve->isVisible());
  EXPECT_EQ(curve->windowTitle(), ui_qt::Q(kCurveTitle));
  EXPECT_TRUE(window->Model().Curve()->Attached());

  const auto lists = curve->findChildren<QComboBox*>();
  ASSERT_EQ(lists.size(), 2);
  EXPECT_EQ(lists[0]->count(), static_cast<int>(std::size(kIntervals)));
  EXPECT_EQ(lists[0]->currentIndex(), kDefaultInterval);
  EXPECT_EQ(lists[1]->count(), static_cast<int>(std::size(kSpans)));
  QStringList captions;
  for (const QPushButton* b : curve->findChildren<QPushButton*>()) captions << b->text();
  EXPECT_EQ(captions, (QStringList{"暂停", "清除", "导出 CSV…", "导出 PNG…"}));
  ASSERT_EQ(curve->findChildren<QCheckBox*>().size(), 1);

  EXPECT_EQ(PixelsOf(curve->Picture(), kTemperatureColour), 0);
  lists[1]->activated(0);  // the last minute, as a user's pick reports it
  time.AdvanceBy(30000);
  ASSERT_GE(window->Model().Curve()->Temperature().Samples().size(), 29u);
  const QImage picture = curve->Picture();
  // Half a minute of a plot 680 columns wide: a line of about 340 pixels.
  EXPECT_GT(PixelsOf(picture, kTemperatureColour), 200) << "no curve painted";

  std::string why;
  const std::optional<std::string> png = curve->EncodePicture(why);
  ASSERT_TRUE(png) << why;
  EXPECT_TRUE(png->starts_with("\x89PNG"));
  const QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(png->data()),
                                          static_cast<int>(png->size()), "PNG");
  EXPECT_EQ(decoded.size(), picture.size());
  EXPECT_GT(PixelsOf(decoded, kTemperatureColour), 200);

  curve->findChildren<QPushButton*>()[0]->click();
  EXPECT_EQ(curve->findChildren<QPushButton*>()[0]->text(), QStringLiteral("继续"));
  lists[0]->activated(0);
  EXPECT_EQ(window->Model().Curve()->IntervalMs(), 500);

  curve->close();
  EXPECT_FALSE(window->Model().Curve()->Attached());
  window->Model().Command(window::MenuCommand::TemperatureCurve);
  EXPECT_TRUE(curve->isVisible());
  window->close();
  EXPECT_FALSE(curve->isVisible()) << "left open after the main window closed";
}

}  // namespace
}  // namespace apptest
