// The data grid's columns and title row, and the data-aware controls'
// empty start.
#include "platform/widgets/DBGrids.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include "platform/widgets/DBCtrls.h"
#include "platform/widgets/Forms.h"

namespace {

class DBGrid : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallClassicLook(); }
  void SetUp() override {
    grid_ = new TDBGrid(&form_);
    grid_->SetParent(&form_);
    grid_->SetBounds(0, 0, 400, 95);
    grid_->SetTitleFont(TFont{});
  }
  TForm form_{nullptr};
  TDBGrid* grid_ = nullptr;
};

TEST_F(DBGrid, ColumnsTakeTheirWidthsOrTheDefault) {
  grid_->SetColumns({{"description", "Description", 190}, {"amount", "Amount", -1}});
  EXPECT_EQ(grid_->ColumnWidth(0), 190);
  EXPECT_EQ(grid_->ColumnWidth(1), TDBGrid::kDefaultColumnWidth);
  grid_->SetColumns({{"payee", "Payee", 172}});  // replaces the columns
  ASSERT_EQ(grid_->Columns().size(), 1u);
  EXPECT_EQ(grid_->Columns()[0].FieldName, "payee");
  EXPECT_EQ(grid_->ColumnWidth(0), 172);
}

TEST_F(DBGrid, TheTitleRowShowsWholeTitlesInTheTitleFont) {
  grid_->SetColumns({{"payee", "Payee", 172}});
  const QFontMetrics metrics(TFont{}.ToQFont());
  EXPECT_GE(grid_->TitleHeight(), metrics.height() + 4);  // text, edges and grid line
  TFont big;
  big.Height = 20;
  grid_->SetTitleFont(big);
  EXPECT_GE(grid_->TitleHeight(), QFontMetrics(big.ToQFont()).height() + 4);
  grid_->SetTitleFont(TFont{});
  form_.show();
  // Ink of the title, descender of the "y" included, lies inside the title
  // cell, above its bottom edge.
  const QImage shot = grid_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int lowestInk = -1;
  for (int y = 0; y < grid_->TitleHeight() + 2; ++y)
    for (int x = 20; x < 150; ++x)
      if (qGray(shot.pixel(x, y)) < 64 && shot.pixel(x + 1, y) != shot.pixel(x, y)) lowestInk = y;
  ASSERT_GE(lowestInk, 0);
  // Two pixels of sunken frame and two of cell edge lie above the text.
  EXPECT_GE(lowestInk, 4 + metrics.ascent());  // the descender shows
}

TEST(DataAwareControls, StartUntickedAndEmpty) {
  TForm form(nullptr);
  auto* box = new TDBCheckBox(&form);
  box->SetParent(&form);
  box->SetCaption("Std Meal Deduction");
  auto* list = new TDBLookupComboBox(&form);
  list->SetParent(&form);
  EXPECT_FALSE(box->Checked());
  EXPECT_TRUE(box->TabStop());
  EXPECT_EQ(list->Text(), "");
  EXPECT_TRUE(list->TabStop());
}

}  // namespace
